/*
 * Each Update moves `seed` before it samples, so the output is one continuous curve and two calls
 * in a frame advance it twice.
 */
#include "effects/noise.hpp"

namespace game {

Noise::Noise(platform::Runtime& runtime, float sourceSpeed) : speed(sourceSpeed), runtime_(&runtime) {
    seed.x = runtime.random().value();
    seed.y = runtime.random().value();
}

float Noise::Update() {
    const float step = speed * runtime_->time().frameTime();
    seed += platform::Vec2{step, step};
    // The raw noise is about 0 to 1: 0.5 becomes 0 and 0.75 becomes 0.5.
    return 2.0f * platform::perlinNoise(seed.x, seed.y) - 1.0f;
}

}  // namespace game
