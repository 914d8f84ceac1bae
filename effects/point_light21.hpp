#pragma once
// A character that waits, its animator off, until anything enters the trigger volume: then the
// animator starts and the character eases round to a yaw of 185 degrees, and is held there.

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace game {

class PointLight21 : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> toActivate;
    platform::Ref<platform::SceneObject> character;

    static constexpr float kTargetYaw = 185.0f;

    static void bind(platform::Binder<PointLight21>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
    void onFrame() override;

private:
    platform::Ref<platform::Animator> anim;
    bool triggerIn = false;
    float rotY = 0.0f;
};

}  // namespace game
