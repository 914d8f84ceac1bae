#pragma once
// Between the platform's maths and Bullet's. Both rotate a vector by a unit quaternion the same
// way, so poses carry over as they are.

#include <btBulletDynamicsCommon.h>

#include "platform/math.hpp"

namespace engine {

inline btVector3 toBullet(platform::Vec3 v) { return {v.x, v.y, v.z}; }
inline platform::Vec3 fromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBullet(platform::Quat q) { return {q.x, q.y, q.z, q.w}; }
inline platform::Quat fromBullet(const btQuaternion& q) { return platform::Quat{q.w(), q.x(), q.y(), q.z()}; }
inline btTransform toBullet(platform::Vec3 position, platform::Quat rotation) { return btTransform(toBullet(rotation), toBullet(position)); }

}  // namespace engine
