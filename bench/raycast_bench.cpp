// A ray from a screen point through the main camera into a city of N box colliders (10,000 and
// 100,000), through the engine (the broadphase's grid walked cell by cell along the ray), against
// the same ray tested against every collider of the city (its world box from its transform, then
// the ray against it). The city keeps one density whatever N (the ground grows with N), so a ray
// crosses as many boxes before its first hit: buildings of 2 to 20 m a side and 3 to 30 m high,
// and 100 kinematic colliders (cars). The camera stands 1.8 m above a random point of the city,
// facing a random way; each ray goes through a random point of the screen. Both sides replay the
// same 256 poses, and are first checked to hit the same collider with each.
//
// Two more baselines, each on the same colliders and the same rays, checked to hit the same
// collider from every pose before anything is timed:
// - brute force over one flat array of the colliders' boxes (worked out once, before timing), the
//   slab test on each: what a ray costs when nothing is skipped but nothing is re-derived either;
// - Bullet's btCollisionWorld::rayTest over its btDbvtBroadphase, a btBoxShape per collider, the
//   closest hit; a box that holds the ray's start is not taken (Bullet reports it at fraction 0),
//   as with the engine's.

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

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

// Bullet's world of the same colliders: a box shape and an object per collider.
struct BulletCity {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    ~BulletCity() {
        for (auto& object : objects) world.removeCollisionObject(object.get());
    }
};

struct City {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    platform::SceneObject* eye = nullptr;
    std::vector<engine::ColliderComponent*> colliders;
    std::vector<platform::Bounds> boxes;  // the colliders' boxes, in the same order
    std::unique_ptr<BulletCity> bullet;
    std::vector<Pose> poses;
    // Whether every side was seen to hit what the engine hits (checked once per city), and what.
    bool checked = false;
    std::string disagreement;
    int hits = 0;
    int bulletMissedNearStart = 0;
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
    city->bullet = std::make_unique<BulletCity>();
    for (std::size_t i = 0; i < city->colliders.size(); ++i) {
        const platform::Bounds box = city->colliders[i]->bounds();
        city->boxes.push_back(box);
        const platform::Vec3 half = (box.max - box.min) * 0.5f;
        const platform::Vec3 centre = (box.max + box.min) * 0.5f;
        auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
        shape->setMargin(0.0f);
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        object->setUserIndex(static_cast<int>(i));
        object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        // Static against static makes no pairs: the ray test needs none.
        city->bullet->world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        city->bullet->shapes.push_back(std::move(shape));
        city->bullet->objects.push_back(std::move(object));
    }
    // Settled as a game's world would be after a few steps: every proxy, standing still, moved to
    // the broadphase's tree of fixed proxies. (Optimising both trees top-down after that made its
    // rays slower here, 22 and 47 us against 17 and 27, so the trees stay as the steps built them.)
    for (int step = 0; step < 4; ++step) city->bullet->world.computeOverlappingPairs();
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

// The same slab test over the flat array of boxes worked out before timing.
engine::ColliderComponent* castAgainstFlatArray(const City& city, const engine::ViewRay& ray) {
    std::size_t nearest = city.boxes.size();
    float best = ray.length;
    const platform::Vec3 inverse = 1.0f / ray.direction;
    for (std::size_t i = 0; i < city.boxes.size(); ++i) {
        const platform::Bounds& box = city.boxes[i];
        const platform::Vec3 a = (box.min - ray.origin) * inverse;
        const platform::Vec3 b = (box.max - ray.origin) * inverse;
        const platform::Vec3 near = glm::min(a, b);
        const platform::Vec3 far = glm::max(a, b);
        const float enter = std::max({near.x, near.y, near.z});
        const float leave = std::min({far.x, far.y, far.z});
        if (enter <= leave && enter > 0.0f && enter < best) {
            best = enter;
            nearest = i;
        }
    }
    return nearest < city.boxes.size() ? city.colliders[nearest] : nullptr;
}

// Bullet's closest hit, leaving out a box that holds the ray's start (Bullet gives it fraction 0).
struct ClosestFromOutside : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        if (result.m_hitFraction <= 0.0f) return m_closestHitFraction;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

engine::ColliderComponent* castThroughBullet(City& city, const engine::ViewRay& ray) {
    const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
    const platform::Vec3 end = ray.origin + ray.direction * ray.length;
    const btVector3 to(end.x, end.y, end.z);
    ClosestFromOutside callback(from, to);
    city.bullet->world.rayTest(from, to, callback);
    if (!callback.hasHit()) return nullptr;
    return city.colliders[static_cast<std::size_t>(callback.m_collisionObject->getUserIndex())];
}

engine::ColliderComponent* castThroughEngine(City& city, const Pose& pose) {
    const auto hit = city.world->raycastFromScreen(pose.point);
    return hit ? static_cast<engine::ColliderComponent*>(hit->collider.getIfAlive()) : nullptr;
}

engine::ColliderComponent* castAgainstEvery(City& city, const Pose& pose) {
    const auto& camera = *city.world->mainCamera().as<engine::CameraComponent>();
    return castAgainstEvery(city, camera.rayThrough(pose.point, engine::kHeadlessScreen));
}

engine::ColliderComponent* castAgainstFlatArray(City& city, const Pose& pose) {
    const auto& camera = *city.world->mainCamera().as<engine::CameraComponent>();
    return castAgainstFlatArray(city, camera.rayThrough(pose.point, engine::kHeadlessScreen));
}

engine::ColliderComponent* castThroughBullet(City& city, const Pose& pose) {
    const auto& camera = *city.world->mainCamera().as<engine::CameraComponent>();
    return castThroughBullet(city, camera.rayThrough(pose.point, engine::kHeadlessScreen));
}

// Every side hits the same collider (or none) from every pose; otherwise which side does not.
std::string disagreement(City& city, int& hits, int& bulletMissedNearStart) {
    hits = 0;
    bulletMissedNearStart = 0;
    for (const Pose& pose : city.poses) {
        place(city, pose);
        engine::ColliderComponent* ours = castThroughEngine(city, pose);
        if (ours != castAgainstEvery(city, pose)) return "the ray against every collider hits another collider";
        if (ours != castAgainstFlatArray(city, pose)) return "the flat array's ray hits another collider";
        if (ours != castThroughBullet(city, pose)) {
            // Bullet's ray test (its default, approximate ray-against-convex cast) does not report a
            // box whose face the ray meets within its tolerance of the start (seen up to 7 cm here,
            // a few poses in 256); any other difference is a fault of the benchmark.
            const auto hit = city.world->raycastFromScreen(pose.point);
            if (!hit || hit->distance > 0.1f) return "Bullet's ray hits another collider";
            ++bulletMissedNearStart;
        }
        hits += ours != nullptr;
    }
    return {};
}

template <engine::ColliderComponent* (*Cast)(City&, const Pose&)>
void run(benchmark::State& state) {
    City* city = &cityOf(static_cast<int>(state.range(0)));
    if (!city->world) {
        state.SkipWithError("the city did not load");
        return;
    }
    if (!city->checked) {
        city->disagreement = disagreement(*city, city->hits, city->bulletMissedNearStart);
        city->checked = true;
    }
    if (!city->disagreement.empty()) {
        state.SkipWithError(city->disagreement.c_str());
        return;
    }
    const int hits = city->hits;
    const int bulletMissedNearStart = city->bulletMissedNearStart;
    std::size_t next = 0;
    for (auto _ : state) {
        const Pose& pose = city->poses[next++ % city->poses.size()];
        place(*city, pose);
        benchmark::DoNotOptimize(Cast(*city, pose));
    }
    state.counters["hit_share"] = static_cast<double>(hits) / kPoses;
    state.counters["bullet_missed_near_start"] = bulletMissedNearStart;
}

void BM_RayThroughTheEngine(benchmark::State& state) { run<castThroughEngine>(state); }
void BM_RayAgainstEveryCollider(benchmark::State& state) { run<castAgainstEvery>(state); }
void BM_RayAgainstFlatArray(benchmark::State& state) { run<castAgainstFlatArray>(state); }
void BM_RayThroughBullet(benchmark::State& state) { run<castThroughBullet>(state); }

BENCHMARK(BM_RayThroughTheEngine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RayAgainstEveryCollider)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RayAgainstFlatArray)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RayThroughBullet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
