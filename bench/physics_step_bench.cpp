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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// One side of a benchmark: the city loaded and stepped once, then `step()` per iteration.
class EngineSide {
public:
    // The world loads `scene` and finds the movers named `prefix` followed by their index.
    EngineSide(const std::string& scene, char prefix, std::size_t movers, const bench::MotionTable& motion) : motion_(motion) {
        config_.fps = 50;  // one fixed step per frame
        world_ = std::make_unique<engine::World>(registry_, config_);
        world_->sceneLoader().addSource("City", scene);
        loaded_ = world_->loadSceneNow("City");
        for (std::size_t i = 0; loaded_ && i < movers; ++i) {
            std::string name = std::to_string(i);
            name.insert(name.begin(), prefix);
            movers_.push_back(world_->find(name));
        }
        if (loaded_) world_->step();
    }
    bool loaded() const { return loaded_; }
    void step() {
        for (std::size_t i = 0; i < movers_.size(); ++i) movers_[i]->setPosition(motion_.at(step_, i));
        ++step_;
        world_->step();
    }

private:
    const bench::MotionTable& motion_;
    platform::Registry registry_;
    engine::EngineConfig config_;
    std::unique_ptr<engine::World> world_;
    std::vector<platform::SceneObject*> movers_;
    std::size_t step_ = 1;
    bool loaded_ = false;
};

class BroadphaseSide {
public:
    // The statics as given, then the movers, each a box of `moverSize` centred where the table says.
    BroadphaseSide(const std::vector<engine::Aabb>& statics, const std::vector<glm::vec3>& movers, glm::vec3 moverSize,
                   const bench::MotionTable& motion)
        : motion_(motion), moverSize_(moverSize) {
        std::uint32_t user = 0;
        for (const auto& box : statics) broadphase_.add(box, false, user++);
        for (const auto& p : movers) movers_.push_back(broadphase_.add(bench::boxAround(p, moverSize_), true, user++));
        broadphase_.findPairs();
    }
    std::size_t step() {
        for (std::size_t i = 0; i < movers_.size(); ++i) broadphase_.update(movers_[i], bench::boxAround(motion_.at(step_, i), moverSize_));
        ++step_;
        const auto pairs = broadphase_.findPairs();
        benchmark::DoNotOptimize(pairs.data());
        return pairs.size();
    }

private:
    const bench::MotionTable& motion_;
    glm::vec3 moverSize_;
    engine::Broadphase broadphase_;
    std::vector<engine::Broadphase::ProxyId> movers_;
    std::size_t step_ = 1;
};

std::vector<engine::Aabb> cubesOf(const City& city) {
    std::vector<engine::Aabb> boxes;
    for (const auto& p : city.statics) boxes.push_back(bench::boxAround(p, glm::vec3{2.0f}));
    return boxes;
}

std::vector<engine::Aabb> buildingsOf(const bench::CityLayout& city) {
    std::vector<engine::Aabb> boxes;
    for (const auto& b : city.buildings) boxes.push_back(bench::boxAround(b.centre, b.size));
    return boxes;
}

// The city's sizes: the buildings and cars of the frame benchmarks' city (no behaviours).
bench::CityLayout cityLayoutFor(int count) { return bench::makeCityLayout(count, 2 + kRepetitions * iterationsFor(count)); }

std::string citySizesScene(const bench::CityLayout& city) {
    return bench::citySceneText(city, "", [](std::size_t) { return std::string(); });
}

template <typename Side>
void run(benchmark::State& state, Side& side) {
    for (auto _ : state) side.step();
}

void BM_EngineFrameWithOneFixedStep(benchmark::State& state) {
    const City city = makeCity(static_cast<int>(state.range(0)));
    EngineSide side(sceneOf(city), 'm', city.movers.size(), city.motion);
    if (!side.loaded()) state.SkipWithError("the city did not load");
    run(state, side);
}

void BM_BroadphaseAlone(benchmark::State& state) {
    const City city = makeCity(static_cast<int>(state.range(0)));
    BroadphaseSide side(cubesOf(city), city.movers, glm::vec3{1.0f}, city.motion);
    run(state, side);
}

void BM_EngineFrameCitySizes(benchmark::State& state) {
    const bench::CityLayout city = cityLayoutFor(static_cast<int>(state.range(0)));
    EngineSide side(citySizesScene(city), 'c', city.cars.size(), city.motion);
    if (!side.loaded()) state.SkipWithError("the city did not load");
    run(state, side);
}

void BM_BroadphaseAloneCitySizes(benchmark::State& state) {
    const bench::CityLayout city = cityLayoutFor(static_cast<int>(state.range(0)));
    BroadphaseSide side(buildingsOf(city), city.cars, bench::kCarSize, city.motion);
    run(state, side);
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

// Out of line, so that callgrind counts exactly these steps (`--toggle-collect='*countedSteps*'`).
template <typename Side>
[[gnu::noinline]] void countedSteps(Side& side, int steps) {
    for (int i = 0; i < steps; ++i) side.step();
}

template <typename Side>
int count(Side& side, int steps, int warmUp) {
    for (int i = 0; i < warmUp; ++i) side.step();
    countedSteps(side, steps);
    std::printf("counted %d steps\n", steps);
    return 0;
}

bool startsWith(const char* arg, const char* prefix, const char*& value) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0) return false;
    value = arg + n;
    return true;
}

// `--count-steps=S --count-size=N [--count-city=cubes|city] [--count-side=engine|broadphase]` runs S
// steps of one side after a warm-up of three, for callgrind.
int countMain(int steps, int size, bool cubes, bool engineSide) {
    constexpr int kWarmUp = 3;
    if (size <= 0 || size > 1000000 || steps < 0 || steps + kWarmUp > kRepetitions * iterationsFor(size)) {
        std::fprintf(stderr, "physics_step_bench: --count-size must be 1 to 1000000, --count-steps at most %d\n",
                     kRepetitions * iterationsFor(size) - kWarmUp);
        return 2;
    }
    if (cubes) {
        const City city = makeCity(size);
        if (!engineSide) {
            BroadphaseSide side(cubesOf(city), city.movers, glm::vec3{1.0f}, city.motion);
            return count(side, steps, kWarmUp);
        }
        EngineSide side(sceneOf(city), 'm', city.movers.size(), city.motion);
        return side.loaded() ? count(side, steps, kWarmUp) : 1;
    }
    const bench::CityLayout city = cityLayoutFor(size);
    if (!engineSide) {
        BroadphaseSide side(buildingsOf(city), city.cars, bench::kCarSize, city.motion);
        return count(side, steps, kWarmUp);
    }
    EngineSide side(citySizesScene(city), 'c', city.cars.size(), city.motion);
    return side.loaded() ? count(side, steps, kWarmUp) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int countSteps = -1;
    int countSize = 10000;
    bool cubes = false;
    bool engineSide = true;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (startsWith(argv[i], "--count-steps=", value)) countSteps = std::atoi(value);
        if (startsWith(argv[i], "--count-size=", value)) countSize = std::atoi(value);
        if (startsWith(argv[i], "--count-city=", value)) cubes = std::strcmp(value, "cubes") == 0;
        if (startsWith(argv[i], "--count-side=", value)) engineSide = std::strcmp(value, "broadphase") != 0;
    }
    if (countSteps >= 0) return countMain(countSteps, countSize, cubes, engineSide);
    return bench::runRegistered(argc, argv, registerBenchmarks);
}
