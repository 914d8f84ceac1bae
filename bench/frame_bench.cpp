// One frame of 10,000 active behaviours of four classes, mixed in scene order, each with a small
// per-frame hook, against a bare loop of virtual calls over the same number of objects stored
// contiguously by class.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/world.hpp"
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

void BM_EngineFrame(benchmark::State& state) {
    platform::Registry registry;
    registry.add<Spinner<0>>("Spin0");
    registry.add<Spinner<1>>("Spin1");
    registry.add<Spinner<2>>("Spin2");
    registry.add<Spinner<3>>("Spin3");
    engine::World world(registry, {});
    world.sceneLoader().addSource("Mixed", mixedScene());
    if (!world.loadSceneNow("Mixed")) state.SkipWithError("scene did not load");
    world.step();  // start-up hooks
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_BaselineVirtualLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
