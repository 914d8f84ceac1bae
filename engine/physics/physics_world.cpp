#include "engine/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/access.hpp"
#include "engine/core/trimmed.hpp"

namespace engine {
namespace {

using platform::Vec3;

// An oriented box in world space: half[i] is measured along axis[i], so the two must keep the same
// order (right, up, forward for x, y, z). The tests below expect unit axes and non-negative
// halves.
struct Box {
    Vec3 center;
    Vec3 axis[3];
    Vec3 half;
};

struct Sphere {
    Vec3 center;
    float radius;
};

// Half the absolute product of a scale and a size, lane by lane without a branch (glm::abs compares
// and jumps): a box's half extents, worked out for every mover at every step.
Vec3 halfExtents(Vec3 scale, Vec3 size) {
    return {std::fabs(scale.x * size.x) * 0.5f, std::fabs(scale.y * size.y) * 0.5f, std::fabs(scale.z * size.z) * 0.5f};
}

// The object's world pose: a root of its scene (most of a city) is its own, with no walk of the
// hierarchy.
platform::SceneObject::WorldPose poseOf(platform::SceneObject& object) {
    platform::SceneObject* up = Access::parent(object);
    if (up == nullptr || Access::isSceneRoot(*up)) return {object.localPosition(), object.localRotation(), object.localScale()};
    return object.worldPose();
}

// The box's axes are the columns of its object's rotation matrix, which also places its centre: one
// conversion of the rotation, not a rotation of each axis; and one walk of the hierarchy for the
// whole pose.
Box worldBox(const ColliderComponent& c) {
    const auto pose = poseOf(c.gameObject());
    const glm::mat3 axes = glm::mat3_cast(pose.rotation);
    return {pose.position + axes * (pose.scale * c.center), {axes[0], axes[1], axes[2]},
            halfExtents(pose.scale, c.size)};
}

Sphere worldSphere(const ColliderComponent& c) {
    const auto pose = poseOf(c.gameObject());
    const Vec3 scale = glm::abs(pose.scale);
    return {pose.transformPoint(c.center), std::abs(c.radius()) * std::max({scale.x, scale.y, scale.z})};
}

// Separating-axis test of two oriented boxes; touching counts as overlapping.
bool overlaps(const Box& a, const Box& b) {
    // When two edges are almost parallel their cross product is almost zero, and rounding alone
    // could then show a gap between overlapping boxes. The small addition to each radius prevents
    // that.
    constexpr float kEpsilon = 1e-6f;
    float r[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Axis j of b seen in a's frame; with t, the centre offset in that frame, it serves
            // all fifteen axes below.
            r[i][j] = glm::dot(a.axis[i], b.axis[j]);
            absR[i][j] = std::abs(r[i][j]) + kEpsilon;
        }
    }
    const Vec3 d = b.center - a.center;
    const float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
    // The three face axes of a. Aligned boxes with halves 0.5 and centres 1 apart give 1 against
    // just over 1, so touching does not separate them.
    for (int i = 0; i < 3; ++i) {
        const float rb = b.half[0] * absR[i][0] + b.half[1] * absR[i][1] + b.half[2] * absR[i][2];
        if (std::abs(t[i]) > a.half[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a.half[0] * absR[0][j] + a.half[1] * absR[1][j] + a.half[2] * absR[2][j];
        if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + b.half[j]) return false;
    }
    // The nine cross products of an axis of a with an axis of b. Each is perpendicular to both its
    // edges, so only the other two halves of each box count in its radius.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = a.half[i1] * absR[i2][j] + a.half[i2] * absR[i1][j];
            const float rb = b.half[j1] * absR[i][j2] + b.half[j2] * absR[i][j1];
            if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// Clamps the sphere's centre to the box along each axis to find the closest point. A centre inside
// the box is its own closest point, so the gap is zero and they overlap.
bool overlaps(const Box& box, const Sphere& sphere) {
    const Vec3 d = sphere.center - box.center;
    Vec3 closest = box.center;
    for (int i = 0; i < 3; ++i) {
        const float along = std::clamp(glm::dot(d, box.axis[i]), -box.half[i], box.half[i]);
        closest += along * box.axis[i];
    }
    const Vec3 gap = sphere.center - closest;
    return glm::dot(gap, gap) <= sphere.radius * sphere.radius;
}

bool overlaps(const Sphere& a, const Sphere& b) {
    const Vec3 gap = a.center - b.center;
    const float reach = a.radius + b.radius;
    return glm::dot(gap, gap) <= reach * reach;
}

// A box's own bounds on the world's axes: exactly the box when it is not turned.
platform::Bounds boundsOf(const Box& b) {
    const Vec3 extent = glm::abs(b.axis[0]) * b.half.x + glm::abs(b.axis[1]) * b.half.y + glm::abs(b.axis[2]) * b.half.z;
    return {b.center - extent, b.center + extent};
}

// Whether the box's axes are the world's, each exactly (up to sign): then its bounds on the world's
// axes are the box itself, and the broadphase's box test is the exact test.
bool onWorldAxes(const Box& b) {
    for (const Vec3& axis : b.axis) {
        const int zeros = (axis.x == 0.0f) + (axis.y == 0.0f) + (axis.z == 0.0f);
        if (zeros != 2) return false;
    }
    return true;
}

constexpr float kNoHit = std::numeric_limits<float>::infinity();

// Where a ray from `origin` along the unit `direction` enters the box, or kNoHit when it misses the
// box or starts inside it.
float rayEnters(const Box& box, Vec3 origin, Vec3 direction) {
    const Vec3 from = origin - box.center;
    // Starting at zero rejects a box behind the origin: its leave distance is negative, so enter
    // exceeds it.
    float enter = 0.0f;
    float leave = kNoHit;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float at = glm::dot(from, box.axis[i]);
        const float along = glm::dot(direction, box.axis[i]);
        const float half = box.half[i];
        inside = inside && std::abs(at) <= half;
        // A ray parallel to this pair of faces stays between them or never gets there; dividing by
        // zero could give NaN for an origin on a face.
        if (along == 0.0f) {
            if (std::abs(at) > half) return kNoHit;
            continue;
        }
        // For half 1, at -5 and along 1, near is 4 and far is 6: the ray is between these faces
        // from 4 to 6. The box is met where all three intervals overlap.
        float near = (-half - at) / along;
        float far = (half - at) / along;
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave) return kNoHit;
    }
    return inside ? kNoHit : enter;
}

// Solves t² + 2·along·t + outside = 0 for its smaller root, which needs a unit direction. From 5
// away, straight at a sphere of radius 1: outside 24, along -5, discriminant 1, so the distance is
// 4.
float rayEnters(const Sphere& sphere, Vec3 origin, Vec3 direction) {
    const Vec3 from = origin - sphere.center;
    const float outside = glm::dot(from, from) - sphere.radius * sphere.radius;
    const float along = glm::dot(from, direction);
    if (outside <= 0.0f || along > 0.0f) return kNoHit;  // starts inside, or heads away
    const float discriminant = along * along - outside;
    if (discriminant < 0.0f) return kNoHit;
    return -along - std::sqrt(discriminant);
}

Aabb toAabb(const platform::Bounds& bounds) { return {bounds.min, bounds.max}; }


}  // namespace

// A city holds one collider per building: on a 64-bit build it fits a 56-byte heap block (the next
// size up is 72).
static_assert(sizeof(void*) != 8 || sizeof(ColliderComponent) <= 56, "a collider fits a 56-byte heap block");

namespace {

// Every physics world that holds colliders, by the runtime of their objects; worlds may be made on
// several threads. Read only where a collider's trigger flag changes, which is rare.
std::mutex worldsLock;
std::vector<std::pair<const platform::Runtime*, PhysicsWorld*>>& worldsByRuntime() {
    static auto* worlds = new std::vector<std::pair<const platform::Runtime*, PhysicsWorld*>>;
    return *worlds;
}

}  // namespace

PhysicsWorld::~PhysicsWorld() {
    if (!runtime_) return;
    const std::lock_guard lock(worldsLock);
    std::erase_if(worldsByRuntime(), [this](const auto& entry) { return entry.second == this; });
}

PhysicsWorld* PhysicsWorld::of(const platform::Runtime& runtime) {
    const std::lock_guard lock(worldsLock);
    for (const auto& [owner, world] : worldsByRuntime()) {
        if (owner == &runtime) return world;
    }
    return nullptr;
}

void ColliderComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const ColliderComponent&>(original);
    shape = from.shape;
    center = from.center;
    size = from.size;
    trigger = from.trigger;
    kinematic = from.kinematic;
}

void ColliderComponent::setTrigger(bool isTrigger) {
    if (trigger == isTrigger) return;
    trigger = isTrigger;
    platform::SceneObject* object = Access::owner(*this);
    const platform::Runtime* runtime = object ? Access::runtime(*object) : nullptr;
    if (PhysicsWorld* world = runtime ? PhysicsWorld::of(*runtime) : nullptr) world->markDirty(*this);
}

Vec3 ColliderComponent::worldCenter() const { return gameObject().transformPoint(center); }

platform::Bounds ColliderComponent::bounds() const {
    if (shape == ColliderShape::Sphere) {
        const Sphere s = worldSphere(*this);
        return {s.center - Vec3{s.radius}, s.center + Vec3{s.radius}};
    }
    return boundsOf(worldBox(*this));
}

// The colliders.

void PhysicsWorld::add(ColliderComponent& collider) {
    if (freeIds_.empty()) {
        collider.id = static_cast<std::uint32_t>(byId_.size());
        byId_.push_back(&collider);
        entries_.emplace_back();
        flags_.emplace_back();
    } else {
        collider.id = freeIds_.back();
        freeIds_.pop_back();
        byId_[collider.id] = &collider;
    }
    entries_[collider.id] = Entry{kNoShape};
    flags_[collider.id] = 0;
    if (!runtime_) {
        runtime_ = Access::runtime(collider.gameObject());
        if (runtime_) {
            const std::lock_guard lock(worldsLock);
            worldsByRuntime().emplace_back(runtime_, this);
        }
    }
    markDirty(collider);
    ++live_;
}

void PhysicsWorld::keepChanges() {
    if (keepChanges_) return;
    keepChanges_ = true;
    for (std::uint32_t id = 0; id < byId_.size(); ++id) {
        if (byId_[id] != nullptr) {
            flags_[id] |= kChangeKept;
            changes_.push_back(id);
        }
    }
}

std::vector<std::uint32_t> PhysicsWorld::takeChanges() {
    for (const std::uint32_t id : changes_) {
        if (byId_[id] != nullptr) flags_[id] &= static_cast<std::uint8_t>(~kChangeKept);
    }
    std::vector<std::uint32_t> taken = std::exchange(changes_, {});
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    return taken;
}

void PhysicsWorld::markDirty(ColliderComponent& collider) {
    if (!holds(collider)) return;  // removed: its id may be another collider's by now
    std::uint8_t& flags = flags_[collider.id];
    // Kept once until taken, however often it changes in between (a paused game takes none).
    if (keepChanges_ && !(flags & kChangeKept)) {
        flags |= kChangeKept;
        changes_.push_back(collider.id);
    }
    if (flags & kDirty) return;
    flags |= kDirty;
    dirty_.push_back(collider.id);
}

void PhysicsWorld::moved(ColliderComponent& collider) {
    if (!holds(collider)) return;
    std::uint8_t& flags = flags_[collider.id];
    if (flags & kEveryStep) return;  // synced every step anyway
    // A carried collider's moves are its body's: nothing that mirrors the colliders needs them.
    if (collider.carried && (flags & kMover)) {
        if (!(flags & kDirty)) {
            flags |= kDirty;
            dirty_.push_back(collider.id);
        }
        return;
    }
    markDirty(collider);
}

void PhysicsWorld::remove(ColliderComponent& collider) {
    if (!holds(collider)) return;
    Entry& entry = entries_[collider.id];
    std::uint8_t& flags = flags_[collider.id];
    if (flags & kInBroadphase) {
        broadphase_.remove(collider.id);
        leftBroadphase_ = true;
    }
    dropShape(entry);
    flags = 0;
    // Its entries in the lists of movers, of dirty colliders and of pairs go at the next update, all
    // at once: a scene that unloads thousands of colliders pays once per list, not once per collider.
    // Until then its id is not handed out again, so no entry can name another collider.
    byId_[collider.id] = nullptr;
    releasedIds_.push_back(collider.id);
    if (keepChanges_) changes_.push_back(collider.id);
    --live_;
}

bool PhysicsWorld::takesPart(const ColliderComponent& collider) {
    return collider.enabled() && !collider.destroyed() && collider.gameObject().activeInHierarchy();
}

void PhysicsWorld::keepShape(Entry& entry, const Shape& shape) {
    if (entry.shape == kNoShape) {
        if (freeShapes_.empty()) {
            entry.shape = static_cast<std::uint32_t>(shapes_.size());
            shapes_.push_back(shape);
            return;
        }
        entry.shape = freeShapes_.back();
        freeShapes_.pop_back();
    }
    shapes_[entry.shape] = shape;
}

void PhysicsWorld::dropShape(Entry& entry) {
    if (entry.shape == kNoShape) return;
    freeShapes_.push_back(entry.shape);
    entry.shape = kNoShape;
}

PhysicsWorld::Shape PhysicsWorld::shapeOf(std::uint32_t id) const {
    if (const std::uint32_t shape = entries_[id].shape; shape != kNoShape) return shapes_[shape];
    // A box on the world's axes is its broadphase box.
    const Aabb& box = broadphase_.box(id);
    return {(box.min + box.max) * 0.5f, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, (box.max - box.min) * 0.5f, false};
}

void PhysicsWorld::sync(ColliderComponent& c) {
    Entry& entry = entries_[c.id];
    std::uint8_t& flags = flags_[c.id];
    if (!takesPart(c)) {
        if (flags & kInBroadphase) {
            broadphase_.remove(c.id);
            leftBroadphase_ = true;
        }
        dropShape(entry);
        flags &= kKept;
        return;
    }
    // The world shape from one walk of the hierarchy; the broadphase box from it.
    platform::Bounds bounds;
    std::uint8_t shapeFlags = 0;
    if (c.shape == ColliderShape::Sphere) {
        const Sphere s = worldSphere(c);
        bounds = {s.center - Vec3{s.radius}, s.center + Vec3{s.radius}};
        keepShape(entry, {s.center, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, Vec3{s.radius}, true});
        shapeFlags = kNeedsExact;
    } else if (const auto pose = poseOf(c.gameObject()); pose.rotation == platform::identityRotation()) {
        // Not turned (most of a city): the box is its own bounds, and no shape is kept.
        const Vec3 centre = pose.position + pose.scale * c.center;
        const Vec3 half = halfExtents(pose.scale, c.size);
        bounds = {centre - half, centre + half};
        dropShape(entry);
    } else {
        const glm::mat3 axes = glm::mat3_cast(pose.rotation);
        const Box b{pose.position + axes * (pose.scale * c.center), {axes[0], axes[1], axes[2]},
                    halfExtents(pose.scale, c.size)};
        bounds = boundsOf(b);
        if (onWorldAxes(b)) {
            dropShape(entry);
        } else {
            keepShape(entry, {b.center, {b.axis[0], b.axis[1], b.axis[2]}, b.half, false});
            shapeFlags = kNeedsExact;
        }
    }
    if (c.trigger) shapeFlags |= kTrigger;
    // Only a pair with a trigger counts: the broadphase need not report two solid colliders.
    if (flags & kInBroadphase) {
        broadphase_.update(c.id, toAabb(bounds));
        if ((flags ^ shapeFlags) & kTrigger) broadphase_.setSensor(c.id, c.trigger);
        // The kept candidates hold a copy of what a pair reads of its sides' flags.
        if ((flags ^ shapeFlags) & (kTrigger | kNeedsExact)) ++flagsEpoch_;
    } else {
        broadphase_.addAt(c.id, toAabb(bounds), (flags & kMover) != 0, c.id, c.trigger);
    }
    flags = static_cast<std::uint8_t>((flags & kKept) | shapeFlags | kInBroadphase);
}

// Most movers of a city: an unturned box on a root object, in the broadphase as such already. Its
// new box is worked out from its pose in place, with no shape to keep and no flag to change; any
// other case is sync's.
inline bool PhysicsWorld::syncUnturnedBox(ColliderComponent& c) {
    const std::uint8_t flags = flags_[c.id];
    if ((flags & (kInBroadphase | kNeedsExact)) != kInBroadphase || c.shape != ColliderShape::Box) return false;
    if (c.trigger != ((flags & kTrigger) != 0) || !takesPart(c)) return false;
    platform::SceneObject& object = c.gameObject();
    platform::SceneObject* up = Access::parent(object);
    if (up != nullptr && !Access::isSceneRoot(*up)) return false;
    const platform::Quat turn = object.localRotation();
    if (!(turn.x == 0.0f && turn.y == 0.0f && turn.z == 0.0f && turn.w == 1.0f)) return false;
    const Vec3 at = object.localPosition();
    const Vec3 scale = object.localScale();
    Aabb box;
    for (int axis = 0; axis < 3; ++axis) {
        const float centre = at[axis] + scale[axis] * c.center[axis];
        const float half = std::fabs(scale[axis] * c.size[axis]) * 0.5f;
        box.min[axis] = centre - half;
        box.max[axis] = centre + half;
    }
    broadphase_.update(c.id, box);
    return true;
}

void PhysicsWorld::update() {
    if (!releasedIds_.empty()) {
        std::erase_if(movers_, [this](const Mover& mover) { return byId_[mover.id] == nullptr; });
        freeIds_.insert(freeIds_.end(), releasedIds_.begin(), releasedIds_.end());
        releasedIds_.clear();
    }
    // What changed since the last update, then every mover. A removed collider's entry is skipped.
    for (const std::uint32_t id : std::exchange(dirty_, {})) {
        if (byId_[id] == nullptr) continue;
        ColliderComponent& c = *byId_[id];
        std::uint8_t& flags = flags_[id];
        flags &= static_cast<std::uint8_t>(~kDirty);
        if ((c.kinematic || c.carried) && !(flags & kMover)) {
            flags |= kMover;
            // A kinematic collider is moved by game code, which says nothing: it is synced every
            // step. A carried one moves with its body, whose pose the dynamics writes back to the
            // object only while the body is awake: it is synced when its object says it moved, so
            // a resting body costs the step nothing.
            if (c.kinematic) {
                flags |= kEveryStep;
                movers_.push_back({&c, id});
            }
            // A static that a body now carries leaves the grid for the movers' list.
            if (flags & kInBroadphase) broadphase_.setMoving(id, true);
        } else if (!c.kinematic && !c.carried && (flags & kMover)) {
            // No longer kinematic (a designer's edit) nor carried (its body went): a static again,
            // whose pairs with static triggers no longer count.
            if (flags & kEveryStep) std::erase_if(movers_, [id](const Mover& mover) { return mover.id == id; });
            flags &= static_cast<std::uint8_t>(~(kMover | kEveryStep));
            if (flags & kInBroadphase) broadphase_.setMoving(id, false);
        }
        if (!(flags & kEveryStep)) {
            // Its object and every object above it tell the engine when they move.
            watchMoves(c.gameObject());
            sync(c);
        }
    }
    for (const Mover& mover : movers_) {
        ColliderComponent& c = *mover.collider;
        if (!syncUnturnedBox(c)) sync(c);
    }
    // A scene's colliders come at its load, all at once: the tables by id give back what doubling
    // left spare (a check of three sizes when nothing was added).
    trimCapacity(byId_);
    trimCapacity(entries_);
    trimCapacity(flags_);
    // A pair ends silently when one of its colliders was removed or no longer takes part. Its id
    // may be handed out again after this update, so the pairs are looked through now.
    // The broadphase's list is not the world's to change: the pairs kept are copied out of it (in
    // place when they were already, by an update since the last step).
    if (leftBroadphase_) {
        leftBroadphase_ = false;
        if (last_.data() != lastKept_.data() || last_.size() != lastKept_.size()) lastKept_.assign(last_.begin(), last_.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < lastKept_.size(); ++i) {
            if (!(flags_[lastKept_[i].first] & kInBroadphase) || !(flags_[lastKept_[i].second] & kInBroadphase)) continue;
            lastKept_[kept] = lastKept_[i];
            lastStates_[kept++] = lastStates_[i];
        }
        lastKept_.resize(kept);
        lastStates_.resize(kept);
        last_ = lastKept_;
    }
}

bool PhysicsWorld::exactOverlap(std::uint32_t a, std::uint32_t b) const {
    const Shape sa = shapeOf(a);
    const Shape sb = shapeOf(b);
    auto box = [](const Shape& s) { return Box{s.center, {s.axis[0], s.axis[1], s.axis[2]}, s.half}; };
    auto sphere = [](const Shape& s) { return Sphere{s.center, s.half.x}; };
    if (!sa.sphere && !sb.sphere) return overlaps(box(sa), box(sb));
    if (sa.sphere && sb.sphere) return overlaps(sphere(sa), sphere(sb));
    if (!sa.sphere) return overlaps(box(sa), sphere(sb));
    return overlaps(box(sb), sphere(sa));
}

std::optional<PhysicsWorld::RayContact> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance) {
    update();
    const auto hit = broadphase_.castRay(origin, direction, maxDistance, [&](std::uint32_t id) {
        const Shape s = shapeOf(id);
        return s.sphere ? rayEnters(Sphere{s.center, s.half.x}, origin, direction)
                        : rayEnters(Box{s.center, {s.axis[0], s.axis[1], s.axis[2]}, s.half}, origin, direction);
    });
    if (!hit) return std::nullopt;
    return RayContact{byId_[hit->userData], origin + direction * hit->distance, hit->distance};
}

namespace {

// One comparison of the pair's eight bytes.
bool samePair(const Broadphase::Pair& a, const Broadphase::Pair& b) {
    static_assert(sizeof(Broadphase::Pair) == sizeof(std::uint64_t));
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The broadphase gives each pair as (lower id, higher id): the key's order, that of the events.
std::uint64_t keyOf(const Broadphase::Pair& pair) { return (static_cast<std::uint64_t>(pair.first) << 32) | pair.second; }

// How many pairs ahead on either side a step looks for where this step's and the last step's lists
// meet again: a pair or two that start or end for a mover, as most changes are.
constexpr std::size_t kLookAhead = 4;

// How many pairs from the start the two lists have alike.
std::size_t agreeing(const Broadphase::Pair* a, const Broadphase::Pair* b, std::size_t most) {
    std::size_t k = 0;
    while (k + 2 <= most && samePair(a[k], b[k]) && samePair(a[k + 1], b[k + 1])) k += 2;
    if (k < most && samePair(a[k], b[k])) ++k;
    return k;
}

// How many pairs from `pairs[at]` on have one collider in common with it (a mover's pairs, which
// the broadphase gives one after the other): at least the one.
std::size_t runOfOne(const Broadphase::Pair* pairs, std::size_t at, std::size_t count) {
    if (at + 1 >= count) return 1;
    const Broadphase::Pair& first = pairs[at];
    const Broadphase::Pair& second = pairs[at + 1];
    std::uint32_t shared = 0;
    if (first.first == second.first || first.first == second.second) {
        shared = first.first;
    } else if (first.second == second.first || first.second == second.second) {
        shared = first.second;
    } else {
        return 1;
    }
    std::size_t length = 2;
    while (at + length < count && (pairs[at + length].first == shared || pairs[at + length].second == shared)) ++length;
    return length;
}

}  // namespace

void PhysicsWorld::refreshCandidates() {
    for (std::size_t i = 0; i < last_.size(); ++i) {
        lastStates_[i].either = (flags_[last_[i].first] | flags_[last_[i].second]) & (kTrigger | kNeedsExact);
    }
    statesEpoch_ = flagsEpoch_;
}

void PhysicsWorld::recheck(const Pair& pair, State& state) {
    const State fresh = stateOf(pair, state.either);
    if (fresh.overlapping != state.overlapping) (fresh.overlapping ? started_ : ended_).push_back(keyOf(pair));
    state = fresh;
}

PhysicsWorld::State PhysicsWorld::stateOf(const Pair& pair, std::uint8_t either) const {
    // Two boxes on the world's axes overlap as their broadphase boxes do, which they do.
    const bool overlapping =
        (either & kTrigger) && (!(either & kNeedsExact) || exactOverlap(pair.first, pair.second));
    return {either, static_cast<std::uint8_t>(overlapping ? kTrigger : 0)};
}

void PhysicsWorld::diffCandidates(std::span<const Pair> found) {
    const Pair* const now = found.data();
    const Pair* const last = last_.data();
    const std::size_t nowCount = found.size();
    const std::size_t lastCount = last_.size();
    states_.resize(nowCount);
    State* const out = states_.data();
    const State* const lastState = lastStates_.data();
    unmatchedNew_.clear();
    unmatchedOld_.clear();
    // This step's pairs set aside get their state once the walk is done (below).
    auto setAsideNew = [&](std::size_t i) { unmatchedNew_.push_back({keyOf(now[i]), State{}, false, static_cast<std::uint32_t>(i)}); };
    std::size_t i = 0, j = 0;
    for (;;) {
        // As far as both lists agree: each pair keeps its state, unless it is not steady (an exact
        // test to make, or flags that changed since last step).
        const std::size_t agree = agreeing(now + i, last + j, std::min(nowCount - i, lastCount - j));
        std::copy_n(lastState + j, agree, out + i);
        if (!allSteady(out + i, agree)) {
            for (std::size_t k = i; k < i + agree; ++k) {
                if (out[k].either != out[k].overlapping) recheck(now[k], out[k]);
            }
        }
        i += agree;
        j += agree;
        if (i == nowCount || j == lastCount) break;
        // The lists part here: where do they meet again, a few pairs ahead on this step's side (pairs
        // that started) or on the last step's (pairs that ended)?
        std::size_t newAhead = 0, oldAhead = 0;
        for (std::size_t d = 1; d <= kLookAhead; ++d) {
            if (i + d < nowCount && samePair(now[i + d], last[j])) {
                newAhead = d;
                break;
            }
            if (j + d < lastCount && samePair(now[i], last[j + d])) {
                oldAhead = d;
                break;
            }
        }
        if (newAhead == 0 && oldAhead == 0) {
            // Further apart: a mover's pairs that came elsewhere in the list (the movers' order
            // changed), or that changed more. The pairs of one mover come one after the other, each
            // with it in: that run is set aside whole on the side where the lists meet again after
            // it, or on both sides.
            const std::size_t newRun = runOfOne(now, i, nowCount);
            const std::size_t oldRun = runOfOne(last, j, lastCount);
            if (j + oldRun < lastCount && samePair(now[i], last[j + oldRun])) {
                oldAhead = oldRun;
            } else if (i + newRun < nowCount && samePair(now[i + newRun], last[j])) {
                newAhead = newRun;
            } else {
                newAhead = newRun;
                oldAhead = oldRun;
            }
        }
        for (std::size_t k = 0; k < newAhead; ++k) setAsideNew(i++);
        for (std::size_t k = 0; k < oldAhead; ++k, ++j) unmatchedOld_.push_back({keyOf(last[j]), lastState[j], false, 0});
    }
    while (i < nowCount) setAsideNew(i++);
    for (; j < lastCount; ++j) unmatchedOld_.push_back({keyOf(last[j]), lastState[j], false, 0});
    // The flags of the pairs set aside, by id, are rarely in the nearest caches in a large city:
    // all are asked for at once, then read.
    for (const Unmatched& fresh : unmatchedNew_) {
        __builtin_prefetch(&flags_[fresh.key >> 32]);
        __builtin_prefetch(&flags_[static_cast<std::uint32_t>(fresh.key)]);
    }
    for (Unmatched& fresh : unmatchedNew_) {
        const Pair pair{static_cast<std::uint32_t>(fresh.key >> 32), static_cast<std::uint32_t>(fresh.key)};
        fresh.state = stateOf(pair, (flags_[pair.first] | flags_[pair.second]) & (kTrigger | kNeedsExact));
        out[fresh.at] = fresh.state;
    }
    // What was set aside on both sides, matched by key in a small open-addressed table of the last
    // step's: a pair on both sides is the same pair met elsewhere in the list; one only in this
    // step's has started, one only in the last step's has ended.
    if (!unmatchedOld_.empty()) {
        std::size_t capacity = 16;
        while (capacity < 2 * unmatchedOld_.size()) capacity *= 2;
        const std::size_t mask = capacity - 1;
        auto home = [mask](std::uint64_t key) { return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & mask; };
        unmatchedSlots_.assign(capacity, 0);
        for (std::size_t k = 0; k < unmatchedOld_.size(); ++k) {
            std::size_t at = home(unmatchedOld_[k].key);
            while (unmatchedSlots_[at] != 0) at = (at + 1) & mask;
            unmatchedSlots_[at] = static_cast<std::uint32_t>(k + 1);
        }
        for (const Unmatched& fresh : unmatchedNew_) {
            std::uint8_t was = 0;
            for (std::size_t at = home(fresh.key); unmatchedSlots_[at] != 0; at = (at + 1) & mask) {
                Unmatched& old = unmatchedOld_[unmatchedSlots_[at] - 1];
                if (old.key != fresh.key) continue;
                was = old.state.overlapping;
                old.matched = true;
                break;
            }
            if (was != fresh.state.overlapping) (fresh.state.overlapping ? started_ : ended_).push_back(fresh.key);
        }
        for (const Unmatched& old : unmatchedOld_) {
            if (!old.matched && old.state.overlapping) ended_.push_back(old.key);
        }
    } else {
        for (const Unmatched& fresh : unmatchedNew_) {
            if (fresh.state.overlapping) started_.push_back(fresh.key);
        }
    }
    // This step's candidates are the last from now on: the broadphase keeps them through the next
    // step's search.
    last_ = found;
    std::swap(lastStates_, states_);
}

void PhysicsWorld::step(std::vector<TriggerEvent>& exits, std::vector<TriggerEvent>& enters) {
    exits.clear();
    enters.clear();
    update();
    if (statesEpoch_ != flagsEpoch_) refreshCandidates();
    started_.clear();
    ended_.clear();
    diffCandidates(broadphase_.findPairs());
    // Only the pairs that start or end are sorted: the events come in the order of the pairs' ids.
    std::sort(started_.begin(), started_.end());
    std::sort(ended_.begin(), ended_.end());
    // The colliders of the events and their objects, which the events' handles and then the hooks'
    // delivery read, are rarely in the nearest caches in a large city: all are asked for at once,
    // so that their misses overlap.
    for (const auto* keys : {&ended_, &started_}) {
        for (const std::uint64_t key : *keys) {
            __builtin_prefetch(byId_[key >> 32]);
            __builtin_prefetch(byId_[static_cast<std::uint32_t>(key)]);
        }
    }
    for (const auto* keys : {&ended_, &started_}) {
        for (const std::uint64_t key : *keys) {
            __builtin_prefetch(&byId_[key >> 32]->gameObject());
            __builtin_prefetch(&byId_[static_cast<std::uint32_t>(key)]->gameObject());
        }
    }
    auto event = [this](std::uint64_t key) {
        return TriggerEvent{platform::Ref<platform::Collider>(byId_[key >> 32]),
                            platform::Ref<platform::Collider>(byId_[static_cast<std::uint32_t>(key)])};
    };
    for (const std::uint64_t key : ended_) exits.push_back(event(key));
    for (const std::uint64_t key : started_) enters.push_back(event(key));
}

}  // namespace engine
