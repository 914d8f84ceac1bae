// Play in the shipped city, headless, frame after frame as fast as one core runs them: the player
// runs laps of a loop through the streamed block on the avenue and through downtown (the
// 5,000-object piece), so both stream in and out again every lap (a lap is about 27 s of play).
// `--frames=N` plays N frames (default 3,600, a minute at 60 frames a second, so that a short run
// stays short); scripts/bench plays the hour, `--frames=216000` (goal: under 30 s). Reported: the
// wall time of the frames alone (the city's start left out), the time a frame took on average,
// the laps, the loads of downtown and the ads the player closed (the city shows one now and then,
// and the game stands still under it until it is closed), the heap's peak (every allocation of the program counted)
// and the process's peak resident memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/counting_heap.hpp"
#include "bench/shipped_city.hpp"

namespace {

long framesToPlay = 3600;

// The process's peak resident set (VmHWM), in bytes; 0 where the system does not say.
double peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
    }
    return 0.0;
}

void BM_PlayTheCity(benchmark::State& state) {
    double seconds = 0.0;
    std::size_t laps = 0;
    std::size_t downtownLoads = 0;
    std::size_t peakHeap = 0;
    std::size_t adsClosed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cityline::bench::ShippedCity city;
        if (!city.start()) {
            state.SkipWithError("the city did not load");
            return;
        }
        cityline::bench::Route route({{200, 0}, {240, 0}, {240, -20}, {330, -20}, {240, -20}, {240, 0}, {200, 0}, {200, -40}});
        city.place(200.0f, -40.0f, 0.0f);
        city.run(true);
        engine::World& world = city.world();
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        bool wasLoaded = false;
        for (long frame = 0; frame < framesToPlay; ++frame) {
            route.steer(city.player());
            adsClosed += city.closeAnyAd() ? 1 : 0;
            world.step();
            const bool loaded = world.isLoaded("Downtown");
            downtownLoads += loaded && !wasLoaded ? 1 : 0;
            wasLoaded = loaded;
            peakHeap = std::max(peakHeap, heapInUse.load(std::memory_order_relaxed));
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        laps = route.reached() / 8;
        state.PauseTiming();
        city.session.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(framesToPlay);
    state.counters["wall_s"] = seconds;
    state.counters["frame_us"] = seconds / static_cast<double>(framesToPlay) * 1e6;
    state.counters["laps"] = static_cast<double>(laps);
    state.counters["downtown_loads"] = static_cast<double>(downtownLoads);
    state.counters["ads_closed"] = static_cast<double>(adsClosed);
    state.counters["peak_heap_mb"] = static_cast<double>(peakHeap) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = peakResidentBytes() / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlayTheCity)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // `--frames=N` is this program's own; the rest are Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            framesToPlay = std::atol(argv[i] + 9);
            if (framesToPlay <= 0) {
                std::fprintf(stderr, "hour_bench: --frames must be a number of frames above 0\n");
                return 2;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
