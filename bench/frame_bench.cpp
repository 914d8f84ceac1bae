// One frame of 10,000 active behaviours of four classes, mixed in scene order, each with a small
// per-frame hook, against a bare loop of virtual calls over the same number of objects stored
// contiguously by class. The engine's side also reports the heap the loaded scene holds per object
// (an object with one behaviour): every allocation of this program is counted, the behaviours'
// pools included; and the heap blocks a frame asks for.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "counting_heap.hpp"
#include "engine/frame/world.hpp"
#include "platform/binder.hpp"


namespace {

constexpr int kBehaviours = 10000;

template <int N>
class Spinner : public platform::Behaviour {
public:
    float angle = 0.0f;
    float speed = 1.0f + N;
    static void bind(platform::Binder<Spinner>& b) { b.field("speed", &Spinner::speed); }
    void onFrame() override { angle += speed * 0.016f; }
};

std::string mixedScene() {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < kBehaviours; ++i) {
        if (i) text += ',';
        text += R"({"name": "o)" + std::to_string(i) + R"(", "components": [{"type": "Spin)" + std::to_string(i % 4) + R"("}]})";
    }
    return text + "]}";
}

// A world whose classes Spin0 to Spin3 are Spinner<First> to Spinner<First + 3>.
template <int First>
struct MixedWorld {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    MixedWorld() {
        registry.add<Spinner<First>>("Spin0");
        registry.add<Spinner<First + 1>>("Spin1");
        registry.add<Spinner<First + 2>>("Spin2");
        registry.add<Spinner<First + 3>>("Spin3");
        world = std::make_unique<engine::World>(registry, engine::EngineConfig{});
        world->sceneLoader().addSource("Mixed", mixedScene());
    }
    bool load() {
        if (!world->loadSceneNow("Mixed")) return false;
        world->step();  // start-up hooks
        return true;
    }
};

// The heap a loaded scene holds per object. Behaviours sit in per-class pools that keep their
// memory for the whole program, so this loads the scene once with classes of its own, whose pools
// start empty: the pools' blocks are counted with the rest.
double bytesPerObject() {
    static const double bytes = [] {
        MixedWorld<100> mixed;
        const std::size_t before = heapInUse.load();
        if (!mixed.load()) return -1.0;
        return static_cast<double>(heapInUse.load() - before) / kBehaviours;
    }();
    return bytes;
}

void BM_EngineFrame(benchmark::State& state) {
    MixedWorld<0> mixed;
    if (!mixed.load()) state.SkipWithError("scene did not load");
    const std::size_t allocatedBefore = allocations.load();
    for (auto _ : state) mixed.world->step();
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.load() - allocatedBefore) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["bytes_per_object"] = bytesPerObject();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

struct Base {
    virtual ~Base() = default;
    virtual void update() = 0;
};
template <int N>
struct Plain final : Base {
    float angle = 0.0f;
    float speed = 1.0f + N;
    void update() override { angle += speed * 0.016f; }
};

void BM_BaselineVirtualLoop(benchmark::State& state) {
    std::vector<Plain<0>> a(kBehaviours / 4);
    std::vector<Plain<1>> b(kBehaviours / 4);
    std::vector<Plain<2>> c(kBehaviours / 4);
    std::vector<Plain<3>> d(kBehaviours / 4);
    std::vector<Base*> all;
    for (auto& x : a) all.push_back(&x);
    for (auto& x : b) all.push_back(&x);
    for (auto& x : c) all.push_back(&x);
    for (auto& x : d) all.push_back(&x);
    for (auto _ : state) {
        for (Base* object : all) object->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_BaselineVirtualLoop)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
