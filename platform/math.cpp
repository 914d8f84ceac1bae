#include "platform/math.hpp"

#include <cmath>

#include <glm/gtc/noise.hpp>

namespace platform {
namespace {

float wrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // fmod of a tiny negative angle can round up to exactly 360.
    if (wrapped >= 360.0f) wrapped -= 360.0f;
    return wrapped;
}

}  // namespace

// GLM's angleAxis turns counter-clockwise about the axis in a right-handed frame. The same
// quaternion applied to left-handed coordinates turns clockwise seen from the axis' tip, which is
// the left-handed convention, so GLM's rotation serves as it is.
Quat angleAxis(float degrees, Vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat fromEuler(Vec3 degrees) {
    // Applied right to left: z about forward, then x about right, then y about up.
    return angleAxis(degrees.y, kUp) * angleAxis(degrees.x, kRight) * angleAxis(degrees.z, kForward);
}

Vec3 toEuler(Quat q) {
    q = glm::normalize(q);
    // For R = Ry * Rx * Rz the matrix element m12 (row 1, column 2) is -sin(x).
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    const float sinX = 2.0f * (w * x - y * z);
    float ex, ey, ez;
    if (std::abs(sinX) >= 0.99999f) {
        // Looking straight up or down: y and z turn about the same axis; put it all in y.
        ex = std::copysign(90.0f, sinX);
        ey = glm::degrees(std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)));
        ez = 0.0f;
    } else {
        ex = glm::degrees(std::asin(sinX));
        ey = glm::degrees(std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)));
        ez = glm::degrees(std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)));
    }
    return {wrapDegrees(ex), wrapDegrees(ey), wrapDegrees(ez)};
}

Vec3 rotate(Quat rotation, Vec3 v) { return rotation * v; }

float perlinNoise(float x, float y) { return 0.5f + 0.5f * glm::perlin(Vec2{x, y}); }

}  // namespace platform
