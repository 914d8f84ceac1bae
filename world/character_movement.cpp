#include "world/character_movement.hpp"

namespace game {
namespace {

// The engine's key codes of the two keys read by code.
constexpr int kSpace = 32;
constexpr int kLeftShift = 304;

}  // namespace

// Nothing of it is set in scenes; the table lets a scenario read the vertical speed.
void CharacterMovement::bind(platform::Binder<CharacterMovement>& b) { b.field("moveDirection", &CharacterMovement::moveDirection); }

void CharacterMovement::onStart() { controller = gameObject().getComponent<platform::CharacterController>(); }

void CharacterMovement::onFrame() {
    const float frameTime = time().frameTime();
    platform::SceneObject& self = gameObject();
    // The fall speed grows until it reaches `gravity`; it is never reset on landing.
    if (moveDirection.y > -gravity) moveDirection.y -= gravity * frameTime;
    controller->move(moveDirection * frameTime);
    const platform::Vec3 strafe = self.transformDirection({-1.0f, 0.0f, 0.0f});
    const bool running = input().keyHeld(kLeftShift);
    if (controller->isGrounded()) {
        if (input().keyPressed(kSpace)) {
            moveDirection.y = speed;
            return;
        }
        platform::Vec3 walk{0.0f};
        if (input().keyHeld("w")) {
            walk = self.forward() * speed;
        } else if (input().keyHeld("s")) {
            walk = self.forward() * -speed;
        } else if (input().keyHeld("a")) {
            walk = strafe * speed;
        } else if (input().keyHeld("d")) {
            walk = strafe * -speed;
        } else {
            return;
        }
        if (running) walk *= 2.0f;
        controller->simpleMove(walk);
    } else if (input().keyHeld("w")) {
        platform::Vec3 ahead = self.transformDirection(platform::kForward) * frameTime * speed;
        if (running) ahead *= 2.0f;
        controller->move(ahead);
    }
}

}  // namespace game
