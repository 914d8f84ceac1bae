// 100 character controllers walking through a city of 10,000 solid boxes on flat ground, one fixed
// step's moves (7 units a second for 0.02 s, with gravity pressing them down), through the
// engine's controllers, against Bullet's own btKinematicCharacterController making the same moves
// on the same boxes (its walk direction set, then one stepSimulation of the world, which runs every
// controller's step). Each walker keeps a heading of its own; both sides walk the same headings.

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/frame/world.hpp"
#include "platform/physics.hpp"

namespace {

// "w12": GCC 12 takes a literal + std::to_string for an overlapping copy (-Wrestrict) in an
// optimised build, so names are built by appending.
std::string named(char prefix, std::size_t i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

// Both sides build the city from these, so a change here alters the two benchmarks alike; the step
// of 0.02 s also has to agree with the engine's 50 frames a second below.
constexpr int kBoxes = 10000;
constexpr int kWalkers = 100;
constexpr float kCity = 1000.0f;
constexpr float kStep = 0.02f;
constexpr float kSpeed = 7.0f;

struct City {
    std::vector<glm::vec3> boxes;    // centres of 2 x 3 x 2 boxes standing on the ground
    std::vector<glm::vec3> walkers;  // where each capsule's centre starts
    // Unit vectors in the ground plane, matched to the walkers by index.
    std::vector<glm::vec3> headings;
};

// The seed is fixed, so each call draws the same city and both benchmarks walk the same one.
// Adding, removing or reordering a draw changes everything drawn after it.
City makeCity() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(0.0f, kCity);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    City city;
    for (int i = 0; i < kBoxes; ++i) city.boxes.push_back({across(random), 1.5f, across(random)});
    // Walkers start clear of every box.
    const auto clear = [&city](glm::vec3 p) {
        // A box reaches 1 from its centre and a capsule 0.5, so 2 on either axis leaves a gap of
        // at least 0.5: with a box at x = 100, a walker at x = 102 passes, its side at 101.5 and
        // the box's at 101.
        return std::none_of(city.boxes.begin(), city.boxes.end(), [p](glm::vec3 b) { return std::abs(b.x - p.x) < 2.0f && std::abs(b.z - p.z) < 2.0f; });
    };
    while (city.walkers.size() < static_cast<std::size_t>(kWalkers)) {
        // Half the capsule's height of 2 plus 0.02, so it starts just above the ground's top at y
        // = 0.
        const glm::vec3 at{across(random), 1.02f, across(random)};
        if (!clear(at)) continue;
        city.walkers.push_back(at);
        const float a = angle(random);
        city.headings.push_back({std::sin(a), 0.0f, std::cos(a)});
    }
    return city;
}

void appendPoint(std::string& text, glm::vec3 p) {
    text += std::to_string(p.x);
    text += ", ";
    text += std::to_string(p.y);
    text += ", ";
    text += std::to_string(p.z);
}

// The ground comes first, so every later object can open with a comma. Its top is at y = 0 and it
// spans -500 to 1500 on x and z; 2,000 steps of 0.14 carry a walker at most 280, so one that
// leaves the city still has ground under it.
std::string sceneOf(const City& city) {
    std::string text = R"({"objects": [{"name": "Ground", "position": [500, -0.5, 500], "components": [{"type": "BoxCollider", "size": [2000, 1, 2000]}]})";
    for (std::size_t i = 0; i < city.boxes.size(); ++i) {
        text += R"(, {"name": ")";
        text += named('b', i);
        text += R"(", "position": [)";
        appendPoint(text, city.boxes[i]);
        text += R"(], "components": [{"type": "BoxCollider", "size": [2, 3, 2]}]})";
    }
    for (std::size_t i = 0; i < city.walkers.size(); ++i) {
        text += R"(, {"name": ")";
        text += named('w', i);
        text += R"(", "position": [)";
        appendPoint(text, city.walkers[i]);
        text += R"(], "components": [{"type": "CharacterController", "radius": 0.5, "height": 2, "stepOffset": 0.3}]})";
    }
    return text + "]}";
}

void BM_EngineControllers(benchmark::State& state) {
    const City city = makeCity();
    platform::Registry registry;
    engine::EngineConfig config;
    config.fps = 50;
    engine::World world(registry, config);
    world.sceneLoader().addSource("City", sceneOf(city));
    if (!world.loadSceneNow("City")) state.SkipWithError("the city did not load");
    std::vector<platform::CharacterController*> walkers;
    // Looked up in the order of the names, so walkers[i] goes with headings[i].
    for (std::size_t i = 0; i < city.walkers.size(); ++i) walkers.push_back(world.find(named('w', i))->findComponent<platform::CharacterController>());
    world.step();  // the solid boxes join Bullet's world
    std::vector<float> fall(walkers.size(), 0.0f);
    for (auto _ : state) {
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            // On the ground a steady -1 presses the walker down; in the air each step adds -0.3,
            // down to -15 at most: -1, -1.3, -1.6 and so on.
            fall[i] = walkers[i]->isGrounded() ? -1.0f : std::max(-15.0f, fall[i] - 15.0f * kStep);
            const glm::vec3 velocity = city.headings[i] * kSpeed + glm::vec3{0.0f, fall[i], 0.0f};
            // The move is a displacement, not a velocity: 7 * 0.02 = 0.14 along the heading, and
            // 0.02 down while grounded.
            benchmark::DoNotOptimize(walkers[i]->move(velocity * kStep));
        }
    }
    // A walker under the ground went through it: the moves were not the same.
    for (std::size_t i = 0; i < walkers.size(); ++i) {
        if (walkers[i]->gameObject().position().y < 0.0f) state.SkipWithError("a walker fell through the ground");
    }
}

void BM_BulletKinematicCharacterControllers(benchmark::State& state) {
    const City city = makeCity();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    // Without this callback the ghost objects' own pair caches stay empty, and the controllers
    // find their contacts through those.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -15.0f, 0.0f));
    // Bullet then refreshes the bounds of active objects only, so the sleeping boxes cost nothing
    // there at each step.
    world.setForceUpdateAllAabbs(false);
    // Bullet takes half extents: these are the 2000 x 1 x 2000 ground and the 2 x 3 x 2 boxes of
    // the scene text.
    btBoxShape groundShape(btVector3(1000.0f, 0.5f, 1000.0f));
    btBoxShape boxShape(btVector3(1.0f, 1.5f, 1.0f));
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    auto addStatic = [&](btCollisionShape* shape, btVector3 at) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // The bounds are worked out on adding, so shape and transform are set before. The mask
        // leaves out other statics, so boxes that touch the ground or each other make no pairs.
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        object->setActivationState(ISLAND_SLEEPING);
        statics.push_back(std::move(object));
    };
    addStatic(&groundShape, btVector3(500.0f, -0.5f, 500.0f));
    for (const glm::vec3& b : city.boxes) addStatic(&boxShape, btVector3(b.x, b.y, b.z));
    // The second number is the distance between the centres of the end spheres: 1 + 2 * 0.5 gives
    // the full height of 2.
    btCapsuleShape capsule(0.5f, 1.0f);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> walkers;
    for (const glm::vec3& w : city.walkers) {
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setCollisionShape(&capsule);
        ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(w.x, w.y, w.z)));
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        auto walker = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.3f);
        // The controller falls by its own gravity; the world's acts on dynamic bodies, and there
        // are none here.
        walker->setGravity(btVector3(0.0f, -15.0f, 0.0f));
        walker->setMaxSlope(btRadians(45.0f));
        // Walkers meet the ground and the boxes but not one another, as the mask leaves out the
        // character group.
        world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        world.addAction(walker.get());
        ghosts.push_back(std::move(ghost));
        walkers.push_back(std::move(walker));
    }
    // An untimed first step, as on the engine's side. With 0 substeps Bullet advances by exactly
    // the time given, in one step, and carries no remainder over.
    world.stepSimulation(kStep, 0, kStep);
    for (auto _ : state) {
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            // Bullet takes the walk direction as the distance per step, 0.14 here, not as a speed.
            const glm::vec3 step = city.headings[i] * (kSpeed * kStep);
            walkers[i]->setWalkDirection(btVector3(step.x, step.y, step.z));
        }
        world.stepSimulation(kStep, 0, kStep);
    }
    // Bullet's controller stands sunk into the ground (its centre at about 0.46), but on it.
    for (const auto& ghost : ghosts) {
        if (ghost->getWorldTransform().getOrigin().y() < 0.0f) state.SkipWithError("a walker fell through the ground");
    }
    // The world holds plain pointers, and the walkers, ghosts and statics, declared after it, are
    // destroyed before it, so they are taken out first.
    for (auto& walker : walkers) world.removeAction(walker.get());
    for (auto& ghost : ghosts) world.removeCollisionObject(ghost.get());
    for (auto& object : statics) world.removeCollisionObject(object.get());
}

// The fixed count makes both sides walk the same 2,000 steps, 40 s of movement, and each
// repetition starts again from a newly built world.
BENCHMARK(BM_EngineControllers)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_BulletKinematicCharacterControllers)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
