#include "missions/register_missions.hpp"

#include "missions/timer.hpp"
#include "missions/ui.hpp"

namespace game {

void registerMissions(platform::Registry& registry) {
    registry.add<UI>("UI");
    registry.add<MissionManager>("MissionManager");
    registry.add<Timer>("Timer");
}

}  // namespace game
