// 1,000 props at rest on the ground and 50 knocked over (flying off at 8 units a second, knocked
// again every second): one engine frame with one fixed step, against Bullet's own stepSimulation
// on the same bodies and ground alone. What the engine adds: the mirror of the ground, the poses
// written back to the moving props' objects, their colliders kept up to date as movers of the
// trigger grid, and the frame around it.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/frame/world.hpp"
#include "platform/physics.hpp"

namespace {

// "p12": GCC 12 takes a literal + std::to_string for an overlapping copy (-Wrestrict) in an
// optimised build, so names are built by appending.
std::string named(char prefix, std::size_t i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

constexpr int kProps = 1000;
constexpr int kKnocked = 50;
constexpr float kStep = 0.02f;
constexpr int kKnockEvery = 50;  // steps

std::vector<glm::vec3> propsAt() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-200.0f, 200.0f);
    std::vector<glm::vec3> at;
    for (int i = 0; i < kProps + kKnocked; ++i) at.push_back({across(random), 0.5f, across(random)});
    return at;
}

glm::vec3 knock(std::size_t i) { return {i % 2 ? 8.0f : -8.0f, 4.0f, i % 3 ? 8.0f : -8.0f}; }

void BM_EngineProps(benchmark::State& state) {
    const std::vector<glm::vec3> at = propsAt();
    std::string text = R"({"objects": [{"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [1000, 1, 1000]}]})";
    for (std::size_t i = 0; i < at.size(); ++i) {
        text += R"(, {"name": ")";
        text += named('p', i);
        text += R"(", "position": [)";
        text += std::to_string(at[i].x);
        text += ", 0.5, ";
        text += std::to_string(at[i].z);
        text += R"(], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 90}]})";
    }
    text += "]}";
    platform::Registry registry;
    engine::EngineConfig config;
    config.fps = 50;
    engine::World world(registry, config);
    world.sceneLoader().addSource("Props", text);
    if (!world.loadSceneNow("Props")) state.SkipWithError("the props did not load");
    std::vector<platform::Rigidbody*> knocked;
    for (int i = kProps; i < kProps + kKnocked; ++i) knocked.push_back(world.find(named('p', static_cast<std::size_t>(i)))->findComponent<platform::Rigidbody>());
    for (int i = 0; i < 150; ++i) world.step();  // the props come to rest
    int step = 0;
    for (auto _ : state) {
        if (step++ % kKnockEvery == 0) {
            for (std::size_t i = 0; i < knocked.size(); ++i) knocked[i]->setVelocity(knock(i));
        }
        world.step();
    }
}

void BM_BulletStepAlone(benchmark::State& state) {
    const std::vector<glm::vec3> at = propsAt();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world.setForceUpdateAllAabbs(false);
    btBoxShape groundShape(btVector3(500.0f, 0.5f, 500.0f));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
    ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    // Asleep, as the engine keeps its statics, so that resting props and the ground are not tested.
    ground.setActivationState(ISLAND_SLEEPING);
    // The shape the engine gives a body: a compound of its colliders' shapes, here one box.
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btCompoundShape propShape;
    propShape.addChildShape(btTransform::getIdentity(), &box);
    btVector3 inertia;
    propShape.calculateLocalInertia(90.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> props;
    for (const glm::vec3& p : at) {
        btRigidBody::btRigidBodyConstructionInfo info(90.0f, nullptr, &propShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        info.m_friction = 0.5f;
        info.m_angularDamping = 0.05f;
        props.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(props.back().get());
    }
    for (int i = 0; i < 150; ++i) world.stepSimulation(kStep, 0, kStep);
    int step = 0;
    for (auto _ : state) {
        if (step++ % kKnockEvery == 0) {
            for (int i = 0; i < kKnocked; ++i) {
                btRigidBody& body = *props[static_cast<std::size_t>(kProps + i)];
                const glm::vec3 v = knock(static_cast<std::size_t>(i));
                body.setLinearVelocity(btVector3(v.x, v.y, v.z));
                body.activate(true);
            }
        }
        world.stepSimulation(kStep, 0, kStep);
    }
    for (auto& body : props) world.removeRigidBody(body.get());
    world.removeCollisionObject(&ground);
}

BENCHMARK(BM_EngineProps)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_BulletStepAlone)->Unit(benchmark::kMicrosecond)->Iterations(1000)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
