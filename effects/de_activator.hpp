#pragma once
// A trigger volume that hides an object whenever anything enters it.

#include "platform/binder.hpp"

namespace game {

class DeActivator : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> obj;

    static void bind(platform::Binder<DeActivator>& b);

    void onTriggerEnter(platform::Collider& other) override;
};

}  // namespace game
