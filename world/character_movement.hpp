#pragma once
// Keyboard walking, running, strafing and jumping for an object with a character controller:
// "w", "s", "a", "d" (the first held wins), LeftShift doubles the pace, Space jumps; in the air
// only "w" moves it. Its own gravity pulls it down up to a falling speed of `gravity`.

#include "platform/binder.hpp"
#include "platform/physics.hpp"

namespace game {

class CharacterMovement : public platform::Behaviour {
public:
    static void bind(platform::Binder<CharacterMovement>& b);

    void onStart() override;
    void onFrame() override;

private:
    float speed = 7.0f;
    float gravity = 15.0f;
    platform::Ref<platform::CharacterController> controller;
    platform::Vec3 moveDirection{0.0f};
};

}  // namespace game
