#pragma once
// The dynamics system's Bullet objects, shared by its files: the world, the mirror of the solid
// colliders, and what each body and controller has in the world.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/dynamics/dynamics_system.hpp"
#include "platform/physics.hpp"

namespace engine {

// A body: its compound shape of its colliders' shapes, and the rigid body.
struct BulletBody {
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> body;
};

// A controller: the capsule its sweeps move, and the kinematic object bodies meet while it takes part.
struct BulletCapsule {
    std::unique_ptr<btCapsuleShape> shape;
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
};

struct DynamicsSystem::Bullet {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
};

// The solid colliders no body carries, by the collider world's id: a static (or, for a kinematic
// collider, a kinematic) object each. Only solids have an entry: a city of triggers (most of the
// collider world's ids) costs the mirror nothing.
struct DynamicsSystem::Mirror {
    struct Solid {
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;
        bool kinematic = false;
    };
    std::unordered_map<std::uint32_t, Solid> byId;
    std::vector<std::uint32_t> kinematic;  // ids whose objects follow their colliders every step
    std::size_t count = 0;
    PhysicsWorld* colliders = nullptr;
};

// Collision groups: statics and kinematic shapes never meet each other.
inline constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
inline constexpr int kStaticMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
inline constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
inline constexpr int kKinematicMask = btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter | btBroadphaseProxy::KinematicFilter);

}  // namespace engine
