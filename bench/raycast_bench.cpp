// A ray from a screen point through the main camera into a city of N box colliders (10,000 and
// 100,000), through the engine (the broadphase's grid walked cell by cell along the ray), against
// the same ray tested against every collider of the city (its world box from its transform, then
// the ray against it). The city keeps one density whatever N (the ground grows with N), so a ray
// crosses as many boxes before its first hit: buildings of 2 to 20 m a side and 3 to 30 m high,
// and 100 kinematic colliders (cars). The camera stands 1.8 m above a random point of the city,
// facing a random way; each ray goes through a random point of the screen. Both sides replay the
// same 256 poses, and are first checked to hit the same collider with each.

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/physics_world.hpp"
#include "engine/render/camera.hpp"
#include "engine/frame/world.hpp"

namespace {

constexpr int kPoses = 256;
constexpr int kMovers = 100;
// The 100,000-box city is 2 km a side.
constexpr double kBoxesPerSquareMetre = 100000.0 / (2000.0 * 2000.0);

struct Pose {
    platform::Vec3 position;
    platform::Quat rotation;
    platform::Vec2 point;
};

struct City {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    platform::SceneObject* eye = nullptr;
    std::vector<engine::ColliderComponent*> colliders;
    std::vector<Pose> poses;
};

std::string number(float value) { return std::to_string(value); }

std::unique_ptr<City> makeCity(int count) {
    auto city = std::make_unique<City>();
    const auto side = static_cast<float>(std::sqrt(count / kBoxesPerSquareMetre));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(0.0f, side);
    std::uniform_real_distribution<float> width(2.0f, 20.0f);
    std::uniform_real_distribution<float> height(3.0f, 30.0f);
    std::string text = R"({"objects": [{"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]})";
    for (int i = 0; i < count; ++i) {
        const bool car = i < kMovers;
        const float h = car ? 1.5f : height(random);
        text += R"(, {"name": "b)" + std::to_string(i) + R"(", "position": [)" + number(across(random)) + ", " + number(h * 0.5f) + ", " +
                number(across(random)) + R"(], "components": [{"type": "BoxCollider", "size": [)";
        text += car ? std::string("2, 1.5, 4], \"kinematic\": true") : number(width(random)) + ", " + number(h) + ", " + number(width(random)) + "]";
        text += "}]}";
    }
    text += "]}";
    engine::EngineConfig config;
    city->world = std::make_unique<engine::World>(city->registry, config);
    city->world->sceneLoader().addSource("City", text);
    if (!city->world->loadSceneNow("City")) return nullptr;
    city->world->step();
    city->eye = city->world->find("Eye");
    for (const auto& ref : platform::findAll<platform::Collider>(*city->world)) {
        city->colliders.push_back(static_cast<engine::ColliderComponent*>(ref.getIfAlive()));
    }
    std::uniform_real_distribution<float> turn(0.0f, 360.0f);
    std::uniform_real_distribution<float> screenX(0.0f, engine::kHeadlessScreen.x);
    std::uniform_real_distribution<float> screenY(0.0f, engine::kHeadlessScreen.y);
    for (int i = 0; i < kPoses; ++i) {
        const platform::Vec3 at{across(random), 1.8f, across(random)};
        const platform::Quat rotation = platform::fromEuler({0.0f, turn(random), 0.0f});
        city->poses.push_back({at, rotation, {screenX(random), screenY(random)}});
    }
    return city;
}

City& cityOf(int count) {
    static std::map<int, std::unique_ptr<City>> cities;
    auto& city = cities[count];
    if (!city) city = makeCity(count);
    return *city;
}

void place(City& city, const Pose& pose) {
    city.eye->setPosition(pose.position);
    city.eye->setRotation(pose.rotation);
}

// Every collider tested: its box from its transform, then where the ray enters it (the boxes are not
// turned, so the box is the collider's shape); one that holds the ray's start is not hit, as with
// the engine's.
engine::ColliderComponent* castAgainstEvery(const City& city, const engine::ViewRay& ray) {
    engine::ColliderComponent* nearest = nullptr;
    float best = ray.length;
    for (engine::ColliderComponent* collider : city.colliders) {
        if (!collider->activeAndEnabled()) continue;
        const platform::Bounds box = collider->bounds();
        float enter = -std::numeric_limits<float>::infinity();
        float leave = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis) {
            const float inverse = 1.0f / ray.direction[axis];
            float near = (box.min[axis] - ray.origin[axis]) * inverse;
            float far = (box.max[axis] - ray.origin[axis]) * inverse;
            if (near > far) std::swap(near, far);
            enter = std::max(enter, near);
            leave = std::min(leave, far);
        }
        if (enter <= leave && enter > 0.0f && enter < best) {
            best = enter;
            nearest = collider;
        }
    }
    return nearest;
}

engine::ColliderComponent* castThroughEngine(City& city, const Pose& pose) {
    const auto hit = city.world->raycastFromScreen(pose.point);
    return hit ? static_cast<engine::ColliderComponent*>(hit->collider.getIfAlive()) : nullptr;
}

engine::ColliderComponent* castAgainstEvery(City& city, const Pose& pose) {
    const auto& camera = *city.world->mainCamera().as<engine::CameraComponent>();
    return castAgainstEvery(city, camera.rayThrough(pose.point, engine::kHeadlessScreen));
}

// Both sides hit the same collider (or none) from every pose.
bool agree(City& city, int& hits) {
    hits = 0;
    for (const Pose& pose : city.poses) {
        place(city, pose);
        engine::ColliderComponent* ours = castThroughEngine(city, pose);
        if (ours != castAgainstEvery(city, pose)) return false;
        hits += ours != nullptr;
    }
    return true;
}

template <engine::ColliderComponent* (*Cast)(City&, const Pose&)>
void run(benchmark::State& state) {
    City* city = &cityOf(static_cast<int>(state.range(0)));
    int hits = 0;
    if (!city->world) {
        state.SkipWithError("the city did not load");
        return;
    }
    if (!agree(*city, hits)) {
        state.SkipWithError("the two sides hit different colliders");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const Pose& pose = city->poses[next++ % city->poses.size()];
        place(*city, pose);
        benchmark::DoNotOptimize(Cast(*city, pose));
    }
    state.counters["hit_share"] = static_cast<double>(hits) / kPoses;
}

void BM_RayThroughTheEngine(benchmark::State& state) { run<castThroughEngine>(state); }
void BM_RayAgainstEveryCollider(benchmark::State& state) { run<castAgainstEvery>(state); }

BENCHMARK(BM_RayThroughTheEngine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RayAgainstEveryCollider)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
