#pragma once
// Makes its object wander smoothly about the world position it started at, as a shaking camera
// does: a slow, wide wave and a fast, narrow one on world x and on world y, each from a noise source
// of its own. World z stays where it started.

#include <memory>

#include "effects/noise.hpp"
#include "platform/binder.hpp"

namespace game {

class CameraShake : public platform::Behaviour {
public:
    float bigRadius = 3.0f;
    float bigSpeed = 0.5f;
    float smallRadius = 0.5f;
    float smallSpeed = 2.0f;

    static void bind(platform::Binder<CameraShake>& b);

    void onStart() override;
    void onFrame() override;

private:
    platform::Ref<platform::SceneObject> myTransform;
    platform::Vec3 initPos{0.0f};
    std::unique_ptr<Noise> noiseBigX;
    std::unique_ptr<Noise> noiseBigY;
    std::unique_ptr<Noise> noiseSmallX;
    std::unique_ptr<Noise> noiseSmallY;
};

}  // namespace game
