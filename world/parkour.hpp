#pragma once
// A parkour volume: the player passing through it while it is armed shows the second camera view
// and runs the game at time scale `tim` for 1.3 seconds of game time, then re-arms.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class parkour : public platform::Behaviour {
public:
    std::int32_t darpasss = 0;
    // The scene check takes only a time scale above 0: at 0 the end of the slow motion, a delayed
    // call counted in game time, would never come. A volume that gives none keeps time as it is.
    float tim = 1.0f;
    platform::Ref<platform::SceneObject> VirtualCamera;

    static void bind(platform::Binder<parkour>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;

private:
    void Smbp();
};

}  // namespace game
