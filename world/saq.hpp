#pragma once
// A trigger volume that turns the main camera about its own vertical axis by `i` degrees each time
// an object tagged "camera" passes into it.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class Saq : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> Maincamera;
    std::int32_t i = 0;

    static void bind(platform::Binder<Saq>& b);

    void onTriggerEnter(platform::Collider& other) override;
};

}  // namespace game
