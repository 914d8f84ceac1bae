/*
 * Samples four noise sources each frame and adds their scaled sum to a position captured once at
 * start. Because the offset is never added to the current position, the wandering cannot drift
 * away.
 */
#include "effects/camera_shake.hpp"

namespace game {

void CameraShake::bind(platform::Binder<CameraShake>& b) {
    b.field("bigRadius", &CameraShake::bigRadius)
        .field("bigSpeed", &CameraShake::bigSpeed)
        .field("smallRadius", &CameraShake::smallRadius)
        .field("smallSpeed", &CameraShake::smallSpeed)
        .field("initPos", &CameraShake::initPos);
}

void CameraShake::onStart() {
    myTransform = platform::Ref<platform::SceneObject>(&gameObject());
    // Replaces any value bound to initPos with the object's actual starting position.
    initPos = myTransform->position();
    // Each source draws its two seed values as it is made, in this order.
    noiseBigX = std::make_unique<Noise>(runtime(), bigSpeed);
    noiseBigY = std::make_unique<Noise>(runtime(), bigSpeed);
    noiseSmallX = std::make_unique<Noise>(runtime(), smallSpeed);
    noiseSmallY = std::make_unique<Noise>(runtime(), smallSpeed);
}

void CameraShake::onFrame() {
    const float a = noiseBigX->Update();
    const float b = noiseSmallX->Update();
    const float c = noiseBigY->Update();
    const float d = noiseSmallY->Update();
    // With the default radii, a = 1 and b = -1 put x at 3 - 0.5 = 2.5 from its start.
    myTransform->setPosition({initPos.x + (a * bigRadius + b * smallRadius), initPos.y + (c * bigRadius + d * smallRadius), initPos.z});
}

}  // namespace game
