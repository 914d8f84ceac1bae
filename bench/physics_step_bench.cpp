// One frame with one fixed step of the engine's trigger physics on a city of static triggers with 1%
// of colliders moving, against the broadphase alone on the same boxes: what the engine adds on top
// of finding the pairs (keeping the broadphase up to date, exact tests, enter and exit, the frame).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/physics/broadphase.hpp"
#include "engine/world.hpp"

namespace {

struct City {
    std::vector<glm::vec3> statics;
    std::vector<glm::vec3> movers;
};

City makeCity(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, 2000.0f);
    City city;
    for (int i = 0; i < count; ++i) city.statics.push_back({across(random), 1.0f, across(random)});
    for (int i = 0; i < count / 100; ++i) city.movers.push_back({across(random), 1.0f, across(random)});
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
    float offset = 0.0f;
    for (auto _ : state) {
        offset += 0.1f;
        for (std::size_t i = 0; i < movers.size(); ++i) movers[i]->setPosition(city.movers[i] + glm::vec3{offset, 0.0f, 0.0f});
        world.step();
    }
}
BENCHMARK(BM_EngineFrameWithOneFixedStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_BroadphaseAlone(benchmark::State& state) {
    const City city = makeCity(static_cast<int>(state.range(0)));
    engine::Broadphase broadphase;
    auto box = [](glm::vec3 center, float half) { return engine::Aabb{center - glm::vec3{half}, center + glm::vec3{half}}; };
    std::uint32_t user = 0;
    for (const auto& p : city.statics) broadphase.add(box(p, 1.0f), false, user++);
    std::vector<engine::Broadphase::ProxyId> movers;
    for (const auto& p : city.movers) movers.push_back(broadphase.add(box(p, 0.5f), true, user++));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    broadphase.findPairs(pairs);
    float offset = 0.0f;
    for (auto _ : state) {
        offset += 0.1f;
        for (std::size_t i = 0; i < movers.size(); ++i) broadphase.update(movers[i], box(city.movers[i] + glm::vec3{offset, 0.0f, 0.0f}, 0.5f));
        broadphase.findPairs(pairs);
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_BroadphaseAlone)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
