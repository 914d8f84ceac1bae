/*
 * Works in two phases split by `triggerIn`: start-up stops the animator and records the
 * character's yaw, and the first entry sets the flag that lets every later frame ease `rotY` and
 * write it back.
 */
#include "effects/point_light21.hpp"

#include <algorithm>

namespace game {

void PointLight21::bind(platform::Binder<PointLight21>& b) {
    b.field("toActivate", &PointLight21::toActivate)
        .field("character", &PointLight21::character)
        .field("triggerIn", &PointLight21::triggerIn)
        .field("rotY", &PointLight21::rotY);
}

void PointLight21::onStart() {
    anim = toActivate->getComponent<platform::Animator>();
    anim->setEnabled(false);
    rotY = character->eulerAngles().y;
}

void PointLight21::onTriggerEnter(platform::Collider&) {
    anim->setEnabled(true);
    triggerIn = true;
}

// Each frame closes a share of the gap equal to twice the frame time: at 0.02 s that is 4%, so a
// yaw of 85 goes to 89, then to 92.84.
void PointLight21::onFrame() {
    if (!triggerIn) return;
    // Plain numbers, not angles: the turn never crosses 0/360.
    rotY += (kTargetYaw - rotY) * std::clamp(2.0f * time().frameTime(), 0.0f, 1.0f);
    // Pitch and roll are read back each frame, so only the yaw is overridden.
    const platform::Vec3 euler = character->eulerAngles();
    character->setEulerAngles({euler.x, rotY, euler.z});
}

}  // namespace game
