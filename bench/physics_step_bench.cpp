// One frame with one fixed step of the engine's trigger physics on a city of static triggers with 1%
// of colliders moving, against the broadphase alone on the same boxes: what the engine adds on top
// of finding the pairs (keeping the broadphase up to date, exact tests, enter and exit, the frame).
// The movers drive through the 2 km city keeping a heading, turning and stopping (city_motion.hpp);
// both sides replay the same table of positions for the same fixed number of steps.
//
// Two cities: 2 m cubes over 2 km x 2 km (a few pairs a step), and the city of the frame benchmarks
// (city_layout.hpp: buildings of 2 to 20 m at the density of 100k on 2 km x 2 km, 1% cars), where a
// car meets about five buildings a step and the trigger layer above the broadphase has pairs to
// keep.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "city_layout.hpp"
#include "city_motion.hpp"
#include "run_registered.hpp"
#include "engine/physics/broadphase.hpp"
#include "engine/frame/world.hpp"

namespace {

constexpr float kWorld = 2000.0f;
constexpr int kRepetitions = 5;
constexpr std::uint64_t kMoveSeed = 0x5eed0003;

// Steps per repetition, the same for both sides.
int iterationsFor(int count) { return count <= 10000 ? 2000 : 300; }

struct City {
    std::vector<glm::vec3> statics;
    std::vector<glm::vec3> movers;
    bench::MotionTable motion;  // centres of the movers, kept 1 m inside the city
};

City makeCity(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, 2000.0f);
    City city;
    for (int i = 0; i < count; ++i) city.statics.push_back({across(random), 1.0f, across(random)});
    for (int i = 0; i < count / 100; ++i) city.movers.push_back({across(random), 1.0f, across(random)});
    for (glm::vec3& m : city.movers) m = glm::clamp(m, glm::vec3{1.0f}, glm::vec3{kWorld - 1.0f});
    const int steps = 2 + kRepetitions * iterationsFor(count);
    city.motion = bench::MotionTable(city.movers, glm::vec3{1.0f}, glm::vec3{kWorld - 1.0f}, steps, kMoveSeed);
    return city;
}

void appendPoint(std::string& text, glm::vec3 p) {
    for (int axis = 0; axis < 3; ++axis) {
        if (axis) text += ", ";
        text += std::to_string(p[axis]);
    }
}

std::string sceneOf(const City& city) {
    std::string text = R"({"objects": [)";
    for (std::size_t i = 0; i < city.statics.size(); ++i) {
        const auto& p = city.statics[i];
        if (i) text += ',';
        text += R"({"name": "s)";
        text += std::to_string(i);
        text += R"(", "position": [)";
        appendPoint(text, p);
        text += R"(], "components": [{"type": "BoxCollider", "size": [2, 2, 2], "trigger": true}]})";
    }
    for (std::size_t i = 0; i < city.movers.size(); ++i) {
        const auto& p = city.movers[i];
        text += R"(, {"name": "m)";
        text += std::to_string(i);
        text += R"(", "position": [)";
        appendPoint(text, p);
        text += R"(], "components": [{"type": "BoxCollider", "kinematic": true}]})";
    }
    return text + "]}";
}

void BM_EngineFrameWithOneFixedStep(benchmark::State& state) {
    const City city = makeCity(static_cast<int>(state.range(0)));
    platform::Registry registry;
    engine::EngineConfig config;
    config.fps = 50;  // one fixed step per frame
    engine::World world(registry, config);
    world.sceneLoader().addSource("City", sceneOf(city));
    if (!world.loadSceneNow("City")) state.SkipWithError("the city did not load");
    std::vector<platform::SceneObject*> movers;
    for (std::size_t i = 0; i < city.movers.size(); ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'm');
        movers.push_back(world.find(name));
    }
    world.step();
    std::size_t step = 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < movers.size(); ++i) movers[i]->setPosition(city.motion.at(step, i));
        ++step;
        world.step();
    }
}

void BM_BroadphaseAlone(benchmark::State& state) {
    const City city = makeCity(static_cast<int>(state.range(0)));
    engine::Broadphase broadphase;
    auto box = [](glm::vec3 center, float half) { return engine::Aabb{center - glm::vec3{half}, center + glm::vec3{half}}; };
    std::uint32_t user = 0;
    for (const auto& p : city.statics) broadphase.add(box(p, 1.0f), false, user++);
    std::vector<engine::Broadphase::ProxyId> movers;
    for (const auto& p : city.movers) movers.push_back(broadphase.add(box(p, 0.5f), true, user++));
    broadphase.findPairs();
    std::size_t step = 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < movers.size(); ++i) broadphase.update(movers[i], box(city.motion.at(step, i), 0.5f));
        ++step;
        const auto pairs = broadphase.findPairs();
        benchmark::DoNotOptimize(pairs.data());
    }
}

// The city's sizes: the same frame and the same broadphase on the buildings and cars of the frame
// benchmarks' city.
void BM_EngineFrameCitySizes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bench::CityLayout city = bench::makeCityLayout(count, 2 + kRepetitions * iterationsFor(count));
    platform::Registry registry;
    engine::EngineConfig config;
    config.fps = 50;  // one fixed step per frame
    engine::World world(registry, config);
    world.sceneLoader().addSource("City", bench::citySceneText(city, "", [](std::size_t) { return std::string(); }));
    if (!world.loadSceneNow("City")) state.SkipWithError("the city did not load");
    std::vector<platform::SceneObject*> cars;
    for (std::size_t i = 0; i < city.cars.size(); ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'c');
        cars.push_back(world.find(name));
    }
    world.step();
    std::size_t step = 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cars.size(); ++i) cars[i]->setPosition(city.motion.at(step, i));
        ++step;
        world.step();
    }
}

void BM_BroadphaseAloneCitySizes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bench::CityLayout city = bench::makeCityLayout(count, 2 + kRepetitions * iterationsFor(count));
    engine::Broadphase broadphase;
    std::uint32_t user = 0;
    for (const auto& b : city.buildings) broadphase.add(bench::boxAround(b.centre, b.size), false, user++);
    std::vector<engine::Broadphase::ProxyId> cars;
    for (const auto& c : city.cars) cars.push_back(broadphase.add(bench::boxAround(c, bench::kCarSize), true, user++));
    broadphase.findPairs();
    std::size_t step = 1;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cars.size(); ++i) broadphase.update(cars[i], bench::boxAround(city.motion.at(step, i), bench::kCarSize));
        ++step;
        const auto pairs = broadphase.findPairs();
        benchmark::DoNotOptimize(pairs.data());
    }
}

// Each size with its own fixed number of steps per repetition, for both sides.
void registerBenchmarks() {
    for (const int n : {10000, 100000}) {
        for (const auto& [name, function] : {std::pair{"BM_EngineFrameWithOneFixedStep", &BM_EngineFrameWithOneFixedStep},
                                             std::pair{"BM_BroadphaseAlone", &BM_BroadphaseAlone},
                                             std::pair{"BM_EngineFrameCitySizes", &BM_EngineFrameCitySizes},
                                             std::pair{"BM_BroadphaseAloneCitySizes", &BM_BroadphaseAloneCitySizes}}) {
            benchmark::RegisterBenchmark(name, function)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(iterationsFor(n))
                ->Repetitions(kRepetitions)
                ->DisplayAggregatesOnly(true);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, registerBenchmarks); }
