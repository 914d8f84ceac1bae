#pragma once
// Vectors and rotations of the game world, on GLM.
//
// Convention: left-handed, y up, z forward, x right. A rotation built from Euler angles (x, y, z) in
// degrees turns z degrees about the forward axis first, then x about the right axis, then y about the
// up axis. Euler angles read back from a rotation lie each in [0, 360).

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};

inline Quat identityRotation() { return Quat{1.0f, 0.0f, 0.0f, 0.0f}; }

// A rotation of `degrees` about `axis`, turning clockwise when seen from the axis' tip, as a
// left-handed world expects.
Quat angleAxis(float degrees, Vec3 axis);

// The rotation of the convention above from Euler angles in degrees.
Quat fromEuler(Vec3 degrees);

// Euler angles in degrees, each in [0, 360), that fromEuler turns back into `rotation`.
Vec3 toEuler(Quat rotation);

// `v` turned by `rotation`.
Vec3 rotate(Quat rotation, Vec3 v);

// Two-dimensional Perlin noise at (x, y): a smooth value of about 0 to 1 (GLM's gradient noise,
// which lies in about -1 to 1, halved and raised by one half). It is 0.5 at every whole-numbered
// point.
float perlinNoise(float x, float y);

}  // namespace platform
