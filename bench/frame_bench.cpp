// One frame of 10,000 active behaviours of four classes, mixed in scene order, each with a small
// per-frame hook, against a bare loop of virtual calls over the same number of objects stored
// contiguously by class. The engine's side also reports the heap the loaded scene holds per object
// (an object with one behaviour): every allocation of this program is counted.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/world.hpp"
#include "platform/binder.hpp"

namespace {

// Heap bytes in use, as the allocator hands them out (malloc_usable_size: what a block really takes).
std::atomic<std::size_t> heapInUse{0};

void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    heapInUse.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void release(void* block) noexcept {
    if (!block) return;
    heapInUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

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

void BM_EngineFrame(benchmark::State& state) {
    platform::Registry registry;
    registry.add<Spinner<0>>("Spin0");
    registry.add<Spinner<1>>("Spin1");
    registry.add<Spinner<2>>("Spin2");
    registry.add<Spinner<3>>("Spin3");
    engine::World world(registry, {});
    world.sceneLoader().addSource("Mixed", mixedScene());
    const std::size_t before = heapInUse.load();
    if (!world.loadSceneNow("Mixed")) state.SkipWithError("scene did not load");
    world.step();  // start-up hooks
    const std::size_t loaded = heapInUse.load();
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["bytes_per_object"] = static_cast<double>(loaded - before) / kBehaviours;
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
