// Unloading a scene of N trigger boxes, each an object of its own at the scene's root, from 5,000 to
// 40,000: the teardown of a scene change (an empty scene replaces it). Twice: after a frame has put
// every collider in the broadphase, and before the first step, while every collider still waits in
// the physics world's list of colliders to look at. The cost per collider (time / N) is what should
// stay flat from 5k to 40k; scripts/bench prints the ratio of the 40k cost to the 5k cost.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "engine/core/temp_folder.hpp"
#include "engine/frame/world.hpp"
#include "run_registered.hpp"

namespace {

std::string cityText(int triggers) {
    std::string t = R"({"objects": [)";
    for (int i = 0; i < triggers; ++i) {
        if (i) t += ',';
        t += R"({"name": "t)" + std::to_string(i) + R"(", "position": [)" + std::to_string((i % 200) * 4) + ", 0, " +
             std::to_string((i / 200) * 4) + R"(], "components": [{"type": "BoxCollider", "size": [2, 2, 2], "trigger": true}]})";
    }
    return t + "]}";
}

// The scenes as files in a fresh temporary folder of this run, removed when the program ends:
// "City<N>" and "Empty". Two runs at once never share or overwrite each other's files.
const std::filesystem::path& sceneFolder() {
    static const engine::TempFolder folder("cityline-unload-bench");
    static const bool written = [] {
        const std::filesystem::path& dir = folder.path();
        for (const int n : {5000, 10000, 20000, 40000}) std::ofstream(dir / ("City" + std::to_string(n) + ".json"), std::ios::binary) << cityText(n);
        std::ofstream(dir / "Empty.json", std::ios::binary) << R"({"objects": []})";
        return true;
    }();
    (void)written;
    return folder.path();
}

void unload(benchmark::State& state, bool stepFirst) {
    const platform::Registry registry;
    engine::EngineConfig config;
    config.scenesDir = sceneFolder();
    engine::World world(registry, config);
    const std::string city = "City" + std::to_string(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!world.loadSceneNow(city)) state.SkipWithError("scene did not load");
        if (stepFirst) world.step();
        state.ResumeTiming();
        if (!world.loadSceneNow("Empty")) state.SkipWithError("scene did not load");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnloadAfterAFrame(benchmark::State& state) { unload(state, true); }
void BM_UnloadBeforeTheFirstStep(benchmark::State& state) { unload(state, false); }

// Each size unloads 200,000 triggers per repetition in all (40 unloads of 5k, 5 of 40k), so that the
// small sizes are not measured on a handful of short runs.
void registerBenchmarks() {
    for (const int n : {5000, 10000, 20000, 40000}) {
        for (const auto& [name, function] : {std::pair{"BM_UnloadAfterAFrame", &BM_UnloadAfterAFrame},
                                             std::pair{"BM_UnloadBeforeTheFirstStep", &BM_UnloadBeforeTheFirstStep}}) {
            benchmark::RegisterBenchmark(name, function)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(200000 / n)
                ->Repetitions(5)
                ->DisplayAggregatesOnly(true);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::runRegistered(argc, argv, registerBenchmarks); }
