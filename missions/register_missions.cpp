/*
 * Adds the mission behaviours to the registry under their class names; UI and MissionManager both
 * come from missions/ui.hpp, the others from a header each.
 */
#include "missions/register_missions.hpp"

#include "missions/bonus_lose.hpp"
#include "missions/finish.hpp"
#include "missions/timer.hpp"
#include "missions/ui.hpp"

namespace game {

void registerMissions(platform::Registry& registry) {
    registry.add<UI>("UI");
    registry.add<MissionManager>("MissionManager");
    registry.add<Timer>("Timer");
    registry.add<Finish>("Finish");
    registry.add<BonusLose>("BonusLose");
}

}  // namespace game
