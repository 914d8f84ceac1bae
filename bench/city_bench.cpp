// One frame of the city (city_layout.hpp): every object a behaviour and a box collider, the
// buildings static triggers with a small per-frame hook, the cars (1%) kinematic boxes driven in
// their fixed-step hook from the table of positions, and hearing their trigger enters and exits. One
// fixed step per frame (50 frames a second), so a frame runs the cars' fixed-step hooks, the trigger
// step and its hooks, then every behaviour's frame hook.
//
// Against the sum of its parts, measured alone in the same run on the same city:
// - the hook pass: a bare loop of virtual calls over the same number of plain objects, stored
//   contiguously by class, the buildings' frame hook and the cars' fixed-step hook (which reads the
//   same table and keeps the position);
// - the broadphase step on the same boxes and motion: the cars' new boxes handed over, the pairs
//   found.
// At 10,000 and 100,000 objects, each with its own fixed number of frames per repetition, the same
// for every side. Each city side also reports the heap its objects hold per object, counted from
// before the load to after the first frame (so with the broadphase built) and to the end of the
// load. `--count-frames=F --count-size=N` runs F frames of the N-object city after its warm-up
// inside `countedFrames`, for `valgrind --tool=callgrind --toggle-collect='*countedFrames*'` to
// count instructions per object.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "city_layout.hpp"
#include "counting_heap.hpp"
#include "run_registered.hpp"
#include "engine/frame/world.hpp"
#include "platform/binder.hpp"


namespace {

constexpr int kRepetitions = 5;

// Frames per repetition, the same for every side.
int framesFor(int count) { return count <= 10000 ? 2000 : 300; }

// Frames the table of car positions holds: warm-up, the repetitions, and a few to spare.
int stepsFor(int count) { return 4 + kRepetitions * framesFor(count); }

// The step the cars drive to in this frame, and the table they read: one city at a time runs.
std::size_t currentStep = 0;
const bench::MotionTable* currentMotion = nullptr;

// Each class twice: the city's, and a twin of the same name for the warm-up load (see cityOf), so
// that the behaviours' class pools, which keep their blocks for the whole program, start empty for
// the city's count and its behaviours are counted with it.
template <int Twin>
class BuildingOf : public platform::Behaviour {
public:
    float angle = 0.0f;
    float speed = 1.0f;
    static void bind(platform::Binder<BuildingOf>& b) { b.field("speed", &BuildingOf::speed); }
    void onFrame() override { angle += speed * 0.016f; }
};

template <int Twin>
class CarOf : public platform::Behaviour {
public:
    std::int32_t index = 0;
    static inline std::size_t entered = 0;
    static inline std::size_t exited = 0;
    static void bind(platform::Binder<CarOf>& b) { b.field("index", &CarOf::index); }
    void onFixedStep() override { gameObject().setPosition(currentMotion->at(currentStep, static_cast<std::size_t>(index))); }
    void onTriggerEnter(platform::Collider&) override { ++entered; }
    void onTriggerExit(platform::Collider&) override { ++exited; }
};

using Car = CarOf<0>;

struct CityWorld {
    bench::CityLayout layout;
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    double bytesPerObject = 0.0;        // after the first frame
    double bytesPerObjectLoaded = 0.0;  // after the load, before the broadphase is built
    std::size_t step = 1;
};

// The N-object city, built once for the whole program: its heap is counted as it is built.
CityWorld* cityOf(int count) {
    static std::map<int, std::unique_ptr<CityWorld>> cities;
    auto& city = cities[count];
    if (city) return city->world ? city.get() : nullptr;
    city = std::make_unique<CityWorld>();
    city->layout = bench::makeCityLayout(count, stepsFor(count));
    city->registry.add<BuildingOf<0>>("Building");
    city->registry.add<CarOf<0>>("Car");
    engine::EngineConfig config;
    config.fps = 50;  // one fixed step per frame
    std::string text = bench::citySceneText(city->layout, R"({"type": "Building"})",
                                            [](std::size_t i) { return R"({"type": "Car", "index": )" + std::to_string(i) + "}"; });
    {
        // The scene reader keeps its parser's buffers from one load to the next on the thread (or
        // lets go of them after a large text): scratch of the program, not the city's. The same text
        // loaded once in a world of its own, gone before the count, leaves them as the counted load
        // finds them, so that neither a kept parser's growth nor its release is taken for the city's.
        // Its behaviours are the twins' (the same names, pools of their own): the city's pools stay
        // empty until the counted load, which thus counts its behaviours' blocks.
        platform::Registry twins;
        twins.add<BuildingOf<1>>("Building");
        twins.add<CarOf<1>>("Car");
        engine::World warm(twins, config);
        warm.sceneLoader().addSource("City", text);
        if (!warm.loadSceneNow("City")) return nullptr;
    }
    city->world = std::make_unique<engine::World>(city->registry, config);
    city->world->sceneLoader().addSource("City", std::move(text));
    currentMotion = &city->layout.motion;
    currentStep = 0;
    const std::size_t before = heapInUse.load();
    if (!city->world->loadSceneNow("City")) {
        city->world.reset();
        return nullptr;
    }
    city->bytesPerObjectLoaded = static_cast<double>(heapInUse.load() - before) / count;
    city->world->step();  // start-up hooks, the first fixed step: the broadphase is built
    city->bytesPerObject = static_cast<double>(heapInUse.load() - before) / count;
    return city.get();
}

void frame(CityWorld& city) {
    currentMotion = &city.layout.motion;
    currentStep = city.step++;
    city.world->step();
}

void BM_CityFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CityWorld* city = cityOf(count);
    if (!city) {
        state.SkipWithError("the city did not load");
        return;
    }
    const std::size_t enteredBefore = Car::entered;
    for (auto _ : state) frame(*city);
    state.counters["bytes_per_object"] = city->bytesPerObject;
    state.counters["bytes_per_object_loaded"] = city->bytesPerObjectLoaded;
    state.counters["enters_per_frame"] = static_cast<double>(Car::entered - enteredBefore) / static_cast<double>(state.iterations());
}

// The hook pass alone: the same hooks on plain objects, contiguous by class, through virtual calls.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void fixedStep() {}
    virtual void frame() {}
};

struct PlainBuilding final : PlainBase {
    float angle = 0.0f;
    float speed = 1.0f;
    void frame() override { angle += speed * 0.016f; }
};

struct PlainCar final : PlainBase {
    std::size_t index = 0;
    glm::vec3 position{0.0f};
    void fixedStep() override { position = currentMotion->at(currentStep, index); }
};

void BM_CityPartHooks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bench::CityLayout layout = bench::makeCityLayout(count, stepsFor(count));
    std::vector<PlainBuilding> buildings(layout.buildings.size());
    std::vector<PlainCar> cars(layout.cars.size());
    std::vector<PlainBase*> fixed, all;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        cars[i].index = i;
        fixed.push_back(&cars[i]);
    }
    for (auto& b : buildings) all.push_back(&b);
    for (auto& c : cars) all.push_back(&c);
    currentMotion = &layout.motion;
    std::size_t step = 1;
    for (auto _ : state) {
        currentStep = step++;
        for (PlainBase* object : fixed) object->fixedStep();
        for (PlainBase* object : all) object->frame();
        benchmark::ClobberMemory();
    }
}

// The broadphase alone on the same boxes and motion.
void BM_CityPartBroadphase(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bench::CityLayout layout = bench::makeCityLayout(count, stepsFor(count));
    engine::Broadphase broadphase;
    std::uint32_t user = 0;
    for (const auto& b : layout.buildings) broadphase.add(bench::boxAround(b.centre, b.size), false, user++);
    std::vector<engine::Broadphase::ProxyId> cars;
    for (const auto& c : layout.cars) cars.push_back(broadphase.add(bench::boxAround(c, bench::kCarSize), true, user++));
    broadphase.findPairs();
    std::size_t step = 1;
    std::size_t pairs = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < cars.size(); ++i) broadphase.update(cars[i], bench::boxAround(layout.motion.at(step, i), bench::kCarSize));
        ++step;
        const auto found = broadphase.findPairs();
        pairs += found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["pairs_per_step"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
}

void registerBenchmarks() {
    for (const int n : {10000, 100000}) {
        for (const auto& [name, function] : {std::pair{"BM_CityFrame", &BM_CityFrame}, std::pair{"BM_CityPartHooks", &BM_CityPartHooks},
                                             std::pair{"BM_CityPartBroadphase", &BM_CityPartBroadphase}}) {
            benchmark::RegisterBenchmark(name, function)
                ->Arg(n)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(framesFor(n))
                ->Repetitions(kRepetitions)
                ->DisplayAggregatesOnly(true);
        }
    }
}

// Out of line, so that callgrind counts exactly these frames (`--toggle-collect='*countedFrames*'`).
[[gnu::noinline]] void countedFrames(CityWorld& city, int frames) {
    for (int i = 0; i < frames; ++i) frame(city);
}

bool startsWith(const char* arg, const char* prefix, const char*& value) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(arg, prefix, n) != 0) return false;
    value = arg + n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int countFrames = -1;
    int countSize = 10000;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (startsWith(argv[i], "--count-frames=", value)) countFrames = std::atoi(value);
        if (startsWith(argv[i], "--count-size=", value)) countSize = std::atoi(value);
    }
    if (countFrames >= 0) {
        if (countSize <= 0 || countSize > 1000000) {
            std::fprintf(stderr, "city_bench: --count-size must be 1 to 1000000\n");
            return 2;
        }
        CityWorld* city = cityOf(countSize);
        if (!city) {
            std::fprintf(stderr, "city_bench: the city did not load\n");
            return 1;
        }
        for (int i = 0; i < 3; ++i) frame(*city);  // warm-up, not counted
        std::printf("counted %d frames of %d objects, %.0f bytes per object\n", countFrames, countSize, city->bytesPerObject);
        countedFrames(*city, countFrames);
        return 0;
    }
    return bench::runRegistered(argc, argv, registerBenchmarks);
}
