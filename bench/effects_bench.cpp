// One frame of 1,000 shaking cameras and 1,000 scrolling water surfaces, the game's own behaviours
// on the engine, against a frame of 2,000 behaviours that only read the frame time and write a
// position (1,000) or a texture offset (1,000), on the same engine, in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/register_effects.hpp"
#include "engine/frame/world.hpp"
#include "platform/binder.hpp"
#include "platform/math.hpp"
#include "platform/renderer.hpp"

namespace {

constexpr int kEach = 1000;

// Reads the frame time and writes its object's position.
class PositionWriter : public platform::Behaviour {
public:
    static void bind(platform::Binder<PositionWriter>&) {}
    void onFrame() override {
        travelled += time().frameTime();
        gameObject().setPosition({travelled, 0.0f, 0.0f});
    }

private:
    float travelled = 0.0f;
};

// Reads the frame time and writes the main texture's offset of its renderer's material.
class OffsetWriter : public platform::Behaviour {
public:
    static void bind(platform::Binder<OffsetWriter>&) {}
    void onStart() override { material = gameObject().getComponent<platform::Renderer>()->material(); }
    void onFrame() override {
        scrolled += time().frameTime();
        material->setTextureOffset(platform::Material::kMainTexture, {scrolled / 10.0f, scrolled});
    }

private:
    float scrolled = 0.0f;
    std::shared_ptr<platform::Material> material;
};

std::string scene(const char* mover, const char* scroller) {
    std::string text = R"({"materials": {"Sea": {"shader": "WaterFX/Surface/Water"}}, "objects": [
        {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]})";
    for (int i = 0; i < kEach; ++i) {
        text += R"(, {"name": "m)" + std::to_string(i) + R"(", "components": [{"type": ")" + mover + R"("}]})";
        text += R"(, {"name": "s)" + std::to_string(i) + R"(", "components": [{"type": "Renderer", "material": "Sea"}, {"type": ")" +
                scroller + R"("}]})";
    }
    return text + "]}";
}

struct EffectsWorld {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    EffectsWorld(const char* mover, const char* scroller) {
        game::registerEffects(registry);
        registry.add<PositionWriter>("PositionWriter");
        registry.add<OffsetWriter>("OffsetWriter");
        world = std::make_unique<engine::World>(registry, engine::EngineConfig{});
        world->sceneLoader().addSource("Effects", scene(mover, scroller));
    }
    bool load() {
        if (!world->loadSceneNow("Effects")) return false;
        world->step();  // start-up hooks, and the surfaces' own materials
        return true;
    }
};

void run(benchmark::State& state, const char* mover, const char* scroller) {
    EffectsWorld effects(mover, scroller);
    if (!effects.load()) state.SkipWithError("scene did not load");
    for (auto _ : state) effects.world->step();
    state.SetItemsProcessed(state.iterations() * 2 * kEach);
}

void BM_ShakeAndScroll(benchmark::State& state) { run(state, "CameraShake", "WaterScroller"); }
BENCHMARK(BM_ShakeAndScroll)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

// Each half on its own, the other half the baseline's writers: where the time goes.
void BM_ShakeOnly(benchmark::State& state) { run(state, "CameraShake", "OffsetWriter"); }
BENCHMARK(BM_ShakeOnly)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_ScrollOnly(benchmark::State& state) { run(state, "PositionWriter", "WaterScroller"); }
BENCHMARK(BM_ScrollOnly)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_BaselineWriters(benchmark::State& state) { run(state, "PositionWriter", "OffsetWriter"); }
BENCHMARK(BM_BaselineWriters)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

// The noise alone, no engine: the 4,000 samples the shakers draw in a frame (four sources each,
// every point moved along its diagonal by the frame time first, as a source does). Whatever the
// engine does around them, a frame of shakers costs at least this.
void BM_NoiseAlone(benchmark::State& state) {
    constexpr int kSources = 4 * kEach;
    constexpr float kFrameTime = 1.0f / 60.0f;
    std::vector<platform::Vec2> seeds(kSources);
    for (int i = 0; i < kSources; ++i) seeds[i] = {0.25f * static_cast<float>(i % 97), 0.5f * static_cast<float>(i % 89)};
    const float speed = 0.5f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (platform::Vec2& seed : seeds) {
            seed += platform::Vec2{speed * kFrameTime, speed * kFrameTime};
            sum += 2.0f * platform::perlinNoise(seed.x, seed.y) - 1.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
BENCHMARK(BM_NoiseAlone)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
