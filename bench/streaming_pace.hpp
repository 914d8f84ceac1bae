#pragma once
// Frames at a phone's pace while a piece streams in: each frame is timed on its own and the next
// starts 1/60 s after the one before (the piece's file is read on a thread beside them meanwhile),
// until the piece is complete or 120 frames have gone; and the counters the streaming benchmarks
// report of it, beside the same city's frame with nothing loading.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace cityline::bench {

inline constexpr auto kPhoneFrame = std::chrono::microseconds(16667);
inline constexpr int kMostStreamingFrames = 120;

inline double secondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Streamed {
    double longest = 0.0;  // seconds, the longest frame
    int frames = 0;        // until complete
    bool complete = false;
};

template <typename Step, typename Complete>
Streamed streamAtAPhonesPace(Step step, Complete complete) {
    Streamed got;
    auto tick = std::chrono::steady_clock::now();
    while (!complete() && got.frames < kMostStreamingFrames) {
        const auto begin = std::chrono::steady_clock::now();
        step();
        got.longest = std::max(got.longest, secondsOf(std::chrono::steady_clock::now() - begin));
        ++got.frames;
        tick += kPhoneFrame;
        std::this_thread::sleep_until(tick);
    }
    got.complete = complete();
    return got;
}

// `longest` is the longest frame of every iteration, `frames` the last one's count.
inline void reportStreaming(benchmark::State& state, double longest, int frames, double plain) {
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["frames_to_complete"] = frames;
    state.counters["plain_frame_ms"] = plain * 1e3;
    state.counters["longest_over_plain"] = plain > 0.0 ? longest / plain : 0.0;
}

}  // namespace cityline::bench
