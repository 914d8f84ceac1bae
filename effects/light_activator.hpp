#pragma once
// A light hidden at start-up and shown whenever anything enters the trigger volume.

#include "platform/binder.hpp"

namespace game {

class LightActivator : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> toActivate;

    static void bind(platform::Binder<LightActivator>& b);

    void onStart() override;
    void onTriggerEnter(platform::Collider& other) override;
};

}  // namespace game
