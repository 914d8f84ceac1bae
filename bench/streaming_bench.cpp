// Downtown, the shipped city's piece of 5,001 objects (scenes/Downtown.json), streamed in while
// the shipped city runs, as the game streams it: the player runs east along the street at z -20
// into its streaming volume, whose AdditiveLoad asks for it in the background. The frames run at
// a phone's pace (one every 1/60 s, so that the piece's file is read beside them). Each frame
// from the one before the player enters the volume to the piece's completion is timed on its own:
// the longest (goal: under 4 ms) and the frames until the piece is complete (goal: at most 30)
// are reported beside the same city's frame with the player running and nothing loading,
// measured in the same run, and their ratio. The piece is due as many frames after it is asked
// for as the benchmark's argument says (1 is the engine's default).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/shipped_city.hpp"
#include "bench/streaming_pace.hpp"

namespace {

using cityline::bench::secondsOf;

// The city's frame with the player running on open ground, nothing streaming: the shortest of 200.
double plainFrameSeconds() {
    static const double seconds = [] {
        cityline::bench::ShippedCity city;
        if (!city.start()) return -1.0;
        city.place(100.0f, -80.0f, 90.0f);
        city.run(true);
        double best = 1e9;
        for (int i = 0; i < 200; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            city.session->frames(1);
            best = std::min(best, secondsOf(std::chrono::steady_clock::now() - begin));
        }
        return best;
    }();
    return seconds;
}

void BM_DowntownStreamsIntoTheCity(benchmark::State& state) {
    const int due = static_cast<int>(state.range(0));
    double longest = 0.0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cityline::bench::ShippedCity city;
        if (!city.start(due)) {
            state.SkipWithError("the city did not load");
            return;
        }
        // Running east, a frame short of the volume's west face (x 255): the streamer enters it in
        // the first frame timed.
        city.place(254.0f, -20.0f, 90.0f);
        city.run(true);
        city.session->frames(1);
        state.ResumeTiming();
        const auto streamed = cityline::bench::streamAtAPhonesPace([&] { city.session->frames(1); },
                                                                   [&] { return city.world().isLoaded("Downtown"); });
        longest = std::max(longest, streamed.longest);
        frames = streamed.frames;
        if (!streamed.complete) state.SkipWithError("downtown did not load within 120 frames");
        state.PauseTiming();
        city.session.reset();
        state.ResumeTiming();
    }
    cityline::bench::reportStreaming(state, longest, frames, plainFrameSeconds());
}
BENCHMARK(BM_DowntownStreamsIntoTheCity)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
