#pragma once
// A smooth noise source: a point that slides along the diagonal of the Perlin noise plane with
// scaled game time, from a random start, and reads the noise where it is.

#include "platform/math.hpp"
#include "platform/runtime.hpp"

namespace game {

class Noise {
public:
    // Draws the start point (x, then y, each uniform in 0 to 1) from the runtime's random generator.
    Noise(platform::Runtime& runtime, float sourceSpeed);

    // Moves the point by `speed` times the frame time on both axes and returns the noise there,
    // stretched to about -1 to 1.
    float Update();

    platform::Vec2 seed{0.0f};
    float speed = 0.0f;

private:
    platform::Runtime* runtime_;
};

}  // namespace game
