// The character controller's move, on sweeps of its capsule through Bullet's collision world
// (GJK casts of it, btGjkConvexCast, against the shapes Bullet's broadphase holds near each sweep),
// so that no move, however long, passes through a collider.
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

#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/dynamics/bullet_convert.hpp"
#include "engine/dynamics/bullet_world.hpp"

namespace engine {

using platform::Vec3;

namespace {

constexpr float kSkin = 0.01f;
constexpr float kTiny = 1e-5f;
// A hit whose normal points down more steeply than this is a ceiling.
constexpr float kCeiling = -0.5f;

// What the broadphase holds in a box.
class Gather final : public btBroadphaseAabbCallback {
public:
    explicit Gather(std::vector<const btCollisionObject*>& found) : found_(found) {}
    bool process(const btBroadphaseProxy* proxy) override {
        found_.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }

private:
    std::vector<const btCollisionObject*>& found_;
};

struct Hit {
    bool hit = false;
    float distance = 0.0f;  // along the sweep, to the contact
    Vec3 normal{0.0f};
};

struct Sweeper {
    const BulletCapsule& capsule;
    float walkable;  // the cosine of the slope limit
    // What Bullet's broadphase holds within the move's reach, gathered once for all its sweeps, in
    // a list the thread keeps from move to move (a move makes no other move).
    std::vector<const btCollisionObject*>& nearby;

    Sweeper(btCollisionWorld& world, const BulletCapsule& shape, float walkableCosine, Vec3 at, float reach)
        : capsule(shape), walkable(walkableCosine), nearby(scratch()) {
        nearby.clear();
        btVector3 min, max;
        capsule.shape->getAabb(btTransform(btQuaternion::getIdentity(), toBullet(at)), min, max);
        const btVector3 grow(reach, reach, reach);
        Gather gather{nearby};
        world.getBroadphase()->aabbTest(min - grow, max + grow, gather);
    }

    static std::vector<const btCollisionObject*>& scratch() {
        thread_local std::vector<const btCollisionObject*> kept;
        return kept;
    }

    // The first hit of the capsule swept from `from` to `to`, leaving out its own object and what it
    // touches or leaves (a normal that does not face the motion). Each shape near the sweep is cast
    // against by GJK (btGjkConvexCast), which, unlike the world's own sweep, never turns to the
    // penetration solver at a contact: a walker is in contact with the ground at every step.
    Hit sweep(Vec3 from, Vec3 to) const {
        const Vec3 delta = to - from;
        const float length = glm::length(delta);
        if (length < kTiny) return {};
        const btTransform start(btQuaternion::getIdentity(), toBullet(from));
        const btTransform end(btQuaternion::getIdentity(), toBullet(to));
        const btVector3 direction = toBullet(delta / length);
        // Only the shapes whose boxes the swept capsule's box meets can be hit.
        btVector3 low, high, lowEnd, highEnd;
        capsule.shape->getAabb(start, low, high);
        capsule.shape->getAabb(end, lowEnd, highEnd);
        low.setMin(lowEnd);
        high.setMax(highEnd);
        low -= btVector3(kSkin, kSkin, kSkin);
        high += btVector3(kSkin, kSkin, kSkin);
        Hit best;
        float bestFraction = 1.0f;
        const bool upright = delta.x == 0.0f && delta.z == 0.0f;
        const auto castAgainst = [&](const btConvexShape& shape, const btTransform& pose) {
            if (upright && shape.getShapeType() == BOX_SHAPE_PROXYTYPE && pose.getBasis() == btMatrix3x3::getIdentity()) {
                if (const auto face = uprightFaceHit(static_cast<const btBoxShape&>(shape), pose.getOrigin(), from, delta.y)) {
                    if (*face < bestFraction * length) {
                        bestFraction = *face / length;
                        best = {true, *face, Vec3{0.0f, delta.y < 0.0f ? 1.0f : -1.0f, 0.0f}};
                    }
                    return;
                }
            }
            btVoronoiSimplexSolver simplex;
            btGjkConvexCast cast(capsule.shape.get(), &shape, &simplex);
            btConvexCast::CastResult result;
            result.m_fraction = bestFraction;
            if (!cast.calcTimeOfImpact(start, end, pose, pose, result)) return;
            if (result.m_normal.length2() < 1e-8f || result.m_fraction >= bestFraction) return;
            const btVector3 normal = result.m_normal.normalized();
            if (normal.dot(direction) > -1e-4f) return;
            bestFraction = result.m_fraction;
            best = {true, result.m_fraction * length, fromBullet(normal)};
        };
        for (const btCollisionObject* object : nearby) {
            if (object == capsule.object.get()) continue;
            const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
            if (proxy && !TestAabbAgainstAabb2(low, high, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
            const btCollisionShape* shape = object->getCollisionShape();
            if (shape->isCompound()) {
                const auto* compound = static_cast<const btCompoundShape*>(shape);
                for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                    const btCollisionShape* child = compound->getChildShape(i);
                    if (child->isConvex()) castAgainst(*static_cast<const btConvexShape*>(child), object->getWorldTransform() * compound->getChildTransform(i));
                }
            } else if (shape->isConvex()) {
                castAgainst(*static_cast<const btConvexShape*>(shape), object->getWorldTransform());
            }
        }
        return best;
    }

    // An upright sweep (by `rise` along y) of the capsule from `from` against an unturned box whose
    // flat top or bottom face lies under or over the capsule's axis: the capsule's end meets that
    // face first, at a distance worked out exactly, with no GJK cast. Empty when the face is not
    // flat there (the box's rounded margin, or beside it) or the capsule already reaches into it;
    // a miss is a distance past the sweep's length.
    std::optional<float> uprightFaceHit(const btBoxShape& box, const btVector3& centre, Vec3 from, float rise) const {
        const btVector3 flat = box.getHalfExtentsWithoutMargin();
        if (std::abs(from.x - centre.x()) > flat.x() || std::abs(from.z - centre.z()) > flat.z()) return std::nullopt;
        const float halfY = box.getHalfExtentsWithMargin().y();
        const float reach = capsule.shape->getHalfHeight() + capsule.shape->getRadius();
        const float gap = rise < 0.0f ? (from.y - reach) - (centre.y() + halfY) : (centre.y() - halfY) - (from.y + reach);
        if (gap < 0.0f) return std::nullopt;
        return gap <= std::abs(rise) ? gap : kNoFaceHit;
    }
    static constexpr float kNoFaceHit = 3.4e38f;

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
    const float stepOffset = std::max(0.0f, controller.stepOffset_);
    // Every sweep of the move stays within its length and two step offsets of the start.
    const float reach = glm::length(motion) + 2.0f * stepOffset + 2.0f * kSkin;
    const Sweeper sweeper(bullet_->world, *controller.bullet_, std::cos(glm::radians(limit)) - 1e-4f, start, reach);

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
