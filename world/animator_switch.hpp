#pragma once
// A water zone: the player's character entering it swims (the swimming state machine, at the
// water's swimming height, silent, no jump button, the follow camera higher, faster on foot), and
// leaving it walks again. A vehicle entering it sets the vehicle kit's get-out flag, which puts its
// driver out as soon as the kit's guard timer allows; a vehicle leaving it clears the flag.

#include <memory>

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/physics.hpp"
#include "platform/vehicle_kit.hpp"

namespace game {

class Animator_switch : public platform::Behaviour {
public:
    std::shared_ptr<const platform::AnimatorController> General;
    std::shared_ptr<const platform::AnimatorController> Swimming;
    platform::Ref<platform::SceneObject> Player;
    platform::Ref<platform::SceneObject> Jump_button;
    platform::Ref<platform::FollowCamera> Main_camera;
    bool havasar = false;

    static void bind(platform::Binder<Animator_switch>& b);

    void onFrame() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;

    void GetCar();
    void offParticle();

private:
    // The on-land settings, with the on-foot character's move-speed multiplier given.
    void walkAgain(float moveSpeedMultiplier);
    void setCameraHeight(float height);
};

}  // namespace game
