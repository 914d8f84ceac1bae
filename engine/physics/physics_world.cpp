#include "engine/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/access.hpp"

namespace engine {
namespace {

using platform::Vec3;

struct Box {
    Vec3 center;
    Vec3 axis[3];
    Vec3 half;
};

struct Sphere {
    Vec3 center;
    float radius;
};

// The box's axes are the columns of its object's rotation matrix, which also places its centre: one
// conversion of the rotation, not a rotation of each axis; and one walk of the hierarchy for the
// whole pose.
Box worldBox(const ColliderComponent& c) {
    const auto pose = c.gameObject().worldPose();
    const glm::mat3 axes = glm::mat3_cast(pose.rotation);
    return {pose.position + axes * (pose.scale * c.center), {axes[0], axes[1], axes[2]},
            glm::abs(pose.scale) * glm::abs(c.size) * 0.5f};
}

Sphere worldSphere(const ColliderComponent& c) {
    const auto pose = c.gameObject().worldPose();
    const Vec3 scale = glm::abs(pose.scale);
    return {pose.transformPoint(c.center), std::abs(c.radius) * std::max({scale.x, scale.y, scale.z})};
}

// Separating-axis test of two oriented boxes; touching counts as overlapping.
bool overlaps(const Box& a, const Box& b) {
    constexpr float kEpsilon = 1e-6f;
    float r[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(a.axis[i], b.axis[j]);
            absR[i][j] = std::abs(r[i][j]) + kEpsilon;
        }
    }
    const Vec3 d = b.center - a.center;
    const float t[3] = {glm::dot(d, a.axis[0]), glm::dot(d, a.axis[1]), glm::dot(d, a.axis[2])};
    for (int i = 0; i < 3; ++i) {
        const float rb = b.half[0] * absR[i][0] + b.half[1] * absR[i][1] + b.half[2] * absR[i][2];
        if (std::abs(t[i]) > a.half[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a.half[0] * absR[0][j] + a.half[1] * absR[1][j] + a.half[2] * absR[2][j];
        if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + b.half[j]) return false;
    }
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

bool exactOverlap(const ColliderComponent& a, const ColliderComponent& b) {
    if (a.shape == ColliderShape::Box && b.shape == ColliderShape::Box) return overlaps(worldBox(a), worldBox(b));
    if (a.shape == ColliderShape::Sphere && b.shape == ColliderShape::Sphere) return overlaps(worldSphere(a), worldSphere(b));
    if (a.shape == ColliderShape::Box) return overlaps(worldBox(a), worldSphere(b));
    return overlaps(worldBox(b), worldSphere(a));
}

constexpr float kNoHit = std::numeric_limits<float>::infinity();

// Where a ray from `origin` along the unit `direction` enters the box, or kNoHit when it misses the
// box or starts inside it.
float rayEnters(const Box& box, Vec3 origin, Vec3 direction) {
    const Vec3 from = origin - box.center;
    float enter = 0.0f;
    float leave = kNoHit;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float at = glm::dot(from, box.axis[i]);
        const float along = glm::dot(direction, box.axis[i]);
        const float half = box.half[i];
        inside = inside && std::abs(at) <= half;
        if (along == 0.0f) {
            if (std::abs(at) > half) return kNoHit;
            continue;
        }
        float near = (-half - at) / along;
        float far = (half - at) / along;
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave) return kNoHit;
    }
    return inside ? kNoHit : enter;
}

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

void ColliderComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const ColliderComponent&>(original);
    shape = from.shape;
    center = from.center;
    size = from.size;
    radius = from.radius;
    trigger = from.trigger;
    kinematic = from.kinematic;
}

Vec3 ColliderComponent::worldCenter() const { return gameObject().transformPoint(center); }

platform::Bounds ColliderComponent::bounds() const {
    if (shape == ColliderShape::Sphere) {
        const Sphere s = worldSphere(*this);
        return {s.center - Vec3{s.radius}, s.center + Vec3{s.radius}};
    }
    const Box b = worldBox(*this);
    const Vec3 extent = glm::abs(b.axis[0]) * b.half.x + glm::abs(b.axis[1]) * b.half.y + glm::abs(b.axis[2]) * b.half.z;
    return {b.center - extent, b.center + extent};
}

void PhysicsWorld::add(ColliderComponent& collider) {
    if (freeIds_.empty()) {
        collider.id = static_cast<std::uint32_t>(byId_.size());
        byId_.push_back(&collider);
    } else {
        collider.id = freeIds_.back();
        freeIds_.pop_back();
        byId_[collider.id] = &collider;
    }
    collider.inBroadphase = false;
    collider.mover = false;
    collider.dirty = false;
    markDirty(collider);
    ++live_;
}

void PhysicsWorld::keepChanges() {
    if (keepChanges_) return;
    keepChanges_ = true;
    for (std::uint32_t id = 0; id < byId_.size(); ++id) {
        if (byId_[id] != nullptr) changes_.push_back(id);
    }
}

void PhysicsWorld::markDirty(ColliderComponent& collider) {
    if (keepChanges_) changes_.push_back(collider.id);
    if (collider.dirty) return;
    collider.dirty = true;
    dirty_.push_back(collider.id);
}

void PhysicsWorld::remove(ColliderComponent& collider) {
    if (collider.id >= byId_.size() || byId_[collider.id] != &collider) return;
    if (collider.inBroadphase) broadphase_.remove(collider.proxy);
    collider.inBroadphase = false;
    // Its entries in the lists of movers, of dirty colliders and of pairs go at the next update, all
    // at once: a scene that unloads thousands of colliders pays once per list, not once per collider.
    // Until then its id is not handed out again, so no entry can name another collider.
    byId_[collider.id] = nullptr;
    releasedIds_.push_back(collider.id);
    if (keepChanges_) changes_.push_back(collider.id);
    --live_;
}

bool PhysicsWorld::takesPart(const ColliderComponent& collider) { return collider.activeAndEnabled(); }

void PhysicsWorld::sync(ColliderComponent& c) {
    if (!takesPart(c)) {
        if (c.inBroadphase) {
            broadphase_.remove(c.proxy);
            c.inBroadphase = false;
        }
        return;
    }
    if (c.inBroadphase) {
        broadphase_.update(c.proxy, toAabb(c.bounds()));
    } else {
        c.proxy = broadphase_.add(toAabb(c.bounds()), c.mover, c.id);
        c.inBroadphase = true;
    }
}

void PhysicsWorld::update() {
    if (!releasedIds_.empty()) {
        std::erase_if(movers_, [this](std::uint32_t id) { return byId_[id] == nullptr; });
        freeIds_.insert(freeIds_.end(), releasedIds_.begin(), releasedIds_.end());
        releasedIds_.clear();
    }
    // What changed since the last update, then every mover. A removed collider's entry is skipped.
    for (const std::uint32_t id : std::exchange(dirty_, {})) {
        if (byId_[id] == nullptr) continue;
        ColliderComponent& c = *byId_[id];
        c.dirty = false;
        if ((c.kinematic || c.carried) && !c.mover) {
            c.mover = true;
            movers_.push_back(id);
            // A static that a body now carries leaves the grid for the movers' list.
            if (c.inBroadphase) broadphase_.setMoving(c.proxy, true);
        }
        if (!c.mover) {
            // Its object and every object above it tell the engine when they move.
            watchMoves(c.gameObject());
            sync(c);
        }
    }
    for (const std::uint32_t id : movers_) sync(*byId_[id]);
    // A pair ends silently when one of its colliders was removed or no longer takes part.
    std::erase_if(pairs_, [this](const auto& pair) { return !inBroadphase(pair.first) || !inBroadphase(pair.second); });
}

bool PhysicsWorld::inBroadphase(std::uint32_t id) const { return byId_[id] != nullptr && byId_[id]->inBroadphase; }

std::optional<PhysicsWorld::RayContact> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance) {
    update();
    const auto hit = broadphase_.castRay(origin, direction, maxDistance, [&](std::uint32_t id) {
        const ColliderComponent& c = *byId_[id];
        return c.shape == ColliderShape::Box ? rayEnters(worldBox(c), origin, direction) : rayEnters(worldSphere(c), origin, direction);
    });
    if (!hit) return std::nullopt;
    return RayContact{byId_[hit->userData], origin + direction * hit->distance, hit->distance};
}

void PhysicsWorld::step(std::vector<TriggerEvent>& exits, std::vector<TriggerEvent>& enters) {
    exits.clear();
    enters.clear();
    update();
    current_.clear();
    for (const auto& [first, second] : broadphase_.findPairs()) {
        const ColliderComponent& a = *byId_[first];
        const ColliderComponent& b = *byId_[second];
        if (!a.trigger && !b.trigger) continue;
        if (exactOverlap(a, b)) current_.emplace_back(std::min(first, second), std::max(first, second));
    }
    std::sort(current_.begin(), current_.end());

    auto event = [this](const std::pair<std::uint32_t, std::uint32_t>& pair) {
        return TriggerEvent{platform::Ref<platform::Collider>(byId_[pair.first]), platform::Ref<platform::Collider>(byId_[pair.second])};
    };
    std::size_t i = 0, j = 0;
    while (i < pairs_.size() || j < current_.size()) {
        if (j == current_.size() || (i < pairs_.size() && pairs_[i] < current_[j])) {
            exits.push_back(event(pairs_[i++]));
        } else if (i == pairs_.size() || current_[j] < pairs_[i]) {
            enters.push_back(event(current_[j++]));
        } else {
            ++i;
            ++j;
        }
    }
    pairs_.swap(current_);
}

}  // namespace engine
