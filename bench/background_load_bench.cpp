// A streamed piece of the city, 5,000 objects each with a behaviour and a box collider, loaded in
// the background while a city of 10,000 behaviours runs, at a phone's pace (a frame every 1/60 s,
// the piece due two frames after it is asked for, so that its file is read off the frame's thread
// meanwhile). Each frame from the ask to the piece's completion is timed on its own: the longest
// (goal: under 4 ms) and the frames the piece took (goal: at most 30) are reported, beside the
// same city's frame without a load, measured in the same run, and their ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/streaming_pace.hpp"
#include "engine/frame/world.hpp"
#include "platform/binder.hpp"

namespace {

constexpr int kCityBehaviours = 10000;
constexpr int kPieceObjects = 5000;

class Walker : public platform::Behaviour {
public:
    float distance = 0.0f;
    float speed = 1.0f;
    static void bind(platform::Binder<Walker>& b) { b.field("speed", &Walker::speed); }
    void onFrame() override { distance += speed * 0.016f; }
};

class Prop : public platform::Behaviour {
public:
    int hits = 0;
    static void bind(platform::Binder<Prop>& b) { b.field("hits", &Prop::hits); }
    void onEnable() override { ++hits; }
};

std::string city() {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < kCityBehaviours; ++i) {
        if (i) text += ',';
        text += R"({"name": "w)" + std::to_string(i) + R"(", "components": [{"type": "Walker"}]})";
    }
    return text + "]}";
}

// Blocks of a street in rows of 50: each a prop with a solid box collider.
std::string piece() {
    std::string text = R"({"objects": [)";
    for (int row = 0; row < kPieceObjects / 50; ++row) {
        if (row) text += ',';
        text += R"({"name": "row)" + std::to_string(row) + R"(", "position": [0, 0, )" + std::to_string(row * 10) + R"(], "children": [)";
        for (int i = 0; i < 49; ++i) {
            if (i) text += ',';
            text += R"({"name": "b)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i * 10) +
                    R"(, 0, 0], "components": [{"type": "Prop"}, {"type": "BoxCollider", "size": [8, 12, 8]}]})";
        }
        text += "]}";
    }
    return text + "]}";
}

struct StreamingCity {
    platform::Registry registry;
    std::unique_ptr<engine::World> world;
    StreamingCity() {
        registry.add<Walker>("Walker");
        registry.add<Prop>("Prop");
        engine::EngineConfig config;
        config.backgroundFrames = 2;
        world = std::make_unique<engine::World>(registry, config);
        world->sceneLoader().addSource("City", city());
        world->sceneLoader().addSource("Piece", piece());
    }
    bool start() {
        if (!world->loadSceneNow("City")) return false;
        world->step();
        return true;
    }
};

using cityline::bench::secondsOf;

// The city's frame alone, for the ratio.
double plainFrameSeconds() {
    static const double seconds = [] {
        StreamingCity city;
        if (!city.start()) return -1.0;
        double best = 1e9;
        for (int i = 0; i < 200; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            city.world->step();
            best = std::min(best, secondsOf(std::chrono::steady_clock::now() - begin));
        }
        return best;
    }();
    return seconds;
}

void BM_FrameWhileAPieceStreams(benchmark::State& state) {
    double longest = 0.0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StreamingCity city;
        if (!city.start()) {
            state.SkipWithError("the city did not load");
            return;
        }
        state.ResumeTiming();
        city.world->loadSceneAdditive("Piece");
        const auto streamed = cityline::bench::streamAtAPhonesPace([&] { city.world->step(); }, [&] { return city.world->isLoaded("Piece"); });
        longest = std::max(longest, streamed.longest);
        frames = streamed.frames;
        if (!streamed.complete) state.SkipWithError("the piece did not load within 120 frames");
        state.PauseTiming();
        city.world.reset();
        state.ResumeTiming();
    }
    cityline::bench::reportStreaming(state, longest, frames, plainFrameSeconds());
}
BENCHMARK(BM_FrameWhileAPieceStreams)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
