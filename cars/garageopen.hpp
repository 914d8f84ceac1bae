#pragma once
// A garage door: opens ("Anim") when the player enters its trigger volume and closes ("Anim2")
// when the player leaves it.

#include "platform/binder.hpp"
#include "platform/components.hpp"
#include "platform/physics.hpp"

namespace game {

class Garageopen : public platform::Behaviour {
public:
    platform::Ref<platform::Animator> anim;

    static void bind(platform::Binder<Garageopen>& b);

    void onTriggerEnter(platform::Collider& other) override;
    void onTriggerExit(platform::Collider& other) override;
};

}  // namespace game
