// The character controller's move, on sweeps of its capsule through Bullet's collision world
// (btCollisionWorld::convexSweepTest), so that no move, however long, passes through a collider.
//
// A move is three sweeps, as a walking body climbs:
// 1. up, by the motion's upward part and, when the capsule stands on ground and moves sideways, by
//    its step offset; a ceiling stops it there;
// 2. sideways, sliding along what it meets (up to four hits): a slope no steeper than the slope
//    limit is climbed along its surface, anything steeper counts as an upright wall;
// 3. down, by what step 1 rose for the step, the motion's downward part and, for a capsule that
//    stood on ground and does not move up, the step offset again, so that it keeps to ground
//    going down steps and slopes; it lands on what it meets (grounded when that is walkable; a
//    steeper surface is slid down with what was left of the fall). When nothing lies within that
//    reach, it goes down by the motion alone.
// A move that climbed a step and did not end on walkable ground is done again without the step,
// so that the step offset never helps the capsule up a slope steeper than the limit.
//
// The capsule keeps a skin of 1 cm from what it meets, so the next sweep starts clear of it.

#include <algorithm>
#include <cmath>

#include "engine/dynamics/bullet_convert.hpp"
#include "engine/dynamics/bullet_world.hpp"

namespace engine {

using platform::Vec3;

namespace {

constexpr float kSkin = 0.01f;
constexpr float kTiny = 1e-5f;
// A hit whose normal points down more steeply than this is a ceiling.
constexpr float kCeiling = -0.5f;

// The nearest hit along a sweep, leaving out the capsule's own object and what it touches or
// leaves (a normal that does not face the motion).
class NearestHit final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    NearestHit(const btCollisionObject* self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), self_(self), direction_((to - from).normalized()) {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        if (result.m_hitCollisionObject == self_) return 1.0f;
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.dot(direction_) > -1e-4f) return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btCollisionObject* self_;
    btVector3 direction_;
};

struct Hit {
    bool hit = false;
    float distance = 0.0f;  // along the sweep, to the contact
    Vec3 normal{0.0f};
};

struct Sweeper {
    btCollisionWorld& world;
    const BulletCapsule& capsule;
    float walkable;  // the cosine of the slope limit

    Hit sweep(Vec3 from, Vec3 to) const {
        const Vec3 delta = to - from;
        const float length = glm::length(delta);
        if (length < kTiny) return {};
        const btVector3 start = toBullet(from);
        const btVector3 end = toBullet(to);
        NearestHit nearest(capsule.object.get(), start, end);
        world.convexSweepTest(capsule.shape.get(), btTransform(btQuaternion::getIdentity(), start), btTransform(btQuaternion::getIdentity(), end),
                              nearest, 0.0f);
        if (!nearest.hasHit()) return {};
        return {true, nearest.m_closestHitFraction * length, glm::normalize(fromBullet(nearest.m_hitNormalWorld))};
    }

    // How far to go of a sweep that hit at `distance`, to stay a skin away from the surface.
    static float advance(const Hit& hit, Vec3 direction) {
        const float facing = std::max(0.1f, -glm::dot(direction, hit.normal));
        return std::max(0.0f, hit.distance - kSkin / facing);
    }

    int flagOf(Vec3 normal) const {
        if (normal.y < kCeiling) return platform::kCollidedAbove;
        if (normal.y >= walkable) return platform::kCollidedBelow;
        return platform::kCollidedSides;
    }

    // Moves from `at` by `motion`, sliding along what it meets; `sideways` treats steep surfaces as
    // upright walls (the sideways pass), else every surface is slid along as it lies.
    Vec3 slide(Vec3 at, Vec3 motion, bool sideways, int& flags) const {
        Vec3 remaining = motion;
        Vec3 firstPlane{0.0f};
        bool hadPlane = false;
        for (int i = 0; i < 4; ++i) {
            const float length = glm::length(remaining);
            if (length < kTiny) break;
            const Vec3 direction = remaining / length;
            const Hit hit = sweep(at, at + remaining);
            if (!hit.hit) {
                at += remaining;
                break;
            }
            const float went = advance(hit, direction);
            at += direction * went;
            flags |= flagOf(hit.normal);
            Vec3 plane = hit.normal;
            if (sideways && plane.y < walkable) {
                const Vec3 flat{plane.x, 0.0f, plane.z};
                if (glm::length(flat) > kTiny) plane = glm::normalize(flat);
            }
            const Vec3 left = remaining - direction * went;
            remaining = left - plane * glm::dot(left, plane);
            // In a crease of two surfaces, only along the crease.
            if (hadPlane && glm::dot(remaining, firstPlane) < 0.0f) {
                const Vec3 crease = glm::cross(firstPlane, plane);
                const float creaseLength = glm::length(crease);
                remaining = creaseLength > kTiny ? crease / creaseLength * glm::dot(left, crease / creaseLength) : Vec3{0.0f};
            }
            if (sideways) remaining.y = std::max(0.0f, remaining.y);  // climbs a walkable slope, never digs
            if (glm::dot(remaining, motion) <= 0.0f) break;
            firstPlane = plane;
            hadPlane = true;
        }
        return at;
    }
};

struct Outcome {
    Vec3 at{0.0f};
    int flags = platform::kCollidedNone;
    bool grounded = false;
    bool stepped = false;
};

Outcome attempt(const Sweeper& s, Vec3 start, Vec3 motion, bool wasGrounded, float stepOffset, bool mayStep) {
    Outcome out;
    Vec3 at = start;
    const Vec3 sideways{motion.x, 0.0f, motion.z};
    const float up = std::max(0.0f, motion.y);
    const float down = std::max(0.0f, -motion.y);
    const float stepUp = mayStep && wasGrounded && glm::length(sideways) > kTiny ? stepOffset : 0.0f;
    out.stepped = stepUp > 0.0f;

    // 1. Up.
    float stepTaken = 0.0f;
    if (const float rise = up + stepUp; rise > 0.0f) {
        const Hit hit = s.sweep(at, at + Vec3{0.0f, rise, 0.0f});
        const float rose = hit.hit ? Sweeper::advance(hit, Vec3{0.0f, 1.0f, 0.0f}) : rise;
        if (hit.hit && rose < up) out.flags |= platform::kCollidedAbove;
        stepTaken = std::max(0.0f, rose - up);
        at.y += rose;
    }
    // 2. Sideways.
    at = s.slide(at, sideways, true, out.flags);
    // 3. Down.
    const float snap = wasGrounded && motion.y <= 0.0f ? stepOffset : 0.0f;
    const float fall = stepTaken + down;
    if (const float reach = fall + snap; reach > 0.0f) {
        const Hit hit = s.sweep(at, at - Vec3{0.0f, reach, 0.0f});
        if (!hit.hit) {
            at.y -= fall;
        } else {
            const float went = Sweeper::advance(hit, Vec3{0.0f, -1.0f, 0.0f});
            at.y -= went;
            if (hit.normal.y >= s.walkable) {
                out.grounded = true;
                out.flags |= platform::kCollidedBelow;
            } else {
                out.flags |= platform::kCollidedSides;
                if (const float left = fall - went; left > 0.0f) at = s.slide(at, Vec3{0.0f, -left, 0.0f}, false, out.flags);
            }
        }
    }
    out.at = at;
    return out;
}

}  // namespace

int DynamicsSystem::moveController(CharacterControllerComponent& controller, Vec3 motion) {
    if (!takesPart(controller) || !controller.bullet_) return platform::kCollidedNone;
    if (!std::isfinite(motion.x) || !std::isfinite(motion.y) || !std::isfinite(motion.z)) return platform::kCollidedNone;
    platform::SceneObject& object = controller.gameObject();
    const auto pose = object.worldPose();
    const Vec3 offset = platform::rotate(pose.rotation, controller.center);
    const Vec3 start = pose.position + offset;
    const float limit = std::clamp(controller.slopeLimit_, 0.0f, 90.0f);
    const Sweeper sweeper{bullet_->world, *controller.bullet_, std::cos(glm::radians(limit)) - 1e-4f};
    const float stepOffset = std::max(0.0f, controller.stepOffset_);

    Outcome out = attempt(sweeper, start, motion, controller.grounded_, stepOffset, true);
    if (out.stepped && !out.grounded) out = attempt(sweeper, start, motion, controller.grounded_, stepOffset, false);

    writing_ = true;
    object.setPosition(out.at - offset);
    writing_ = false;
    placeCapsule(controller);
    const float dt = frameTime();
    controller.velocity_ = dt > 0.0f ? (out.at - start) / dt : Vec3{0.0f};
    controller.grounded_ = out.grounded;
    return out.flags;
}

}  // namespace engine
