// The desktop player's drawing of a city of 5,000 boxes (each a solid box collider with a renderer
// in one of a few materials, under one camera) at 1280 by 720, on whatever OpenGL the display
// offers (Mesa's software renderer under Xvfb in CI): reading the world into draw lists and drawing
// them, against one instanced draw call of the same boxes already in a list, on the same renderer,
// in the same run. A third case draws the same boxes one draw call each, to show what instancing
// saves. Each iteration ends with glFinish, so it measures the drawing, not its submission.
// Without a display it says so and measures nothing.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/session/session.hpp"
#include "player/scene_view.hpp"
#include "player/window.hpp"
#include "platform/registry.hpp"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSide = 70;  // 70 x 70 = 4,900 buildings, with the ground and the camera's rig: the city's 5,000

std::string cityScene() {
    std::string text = R"({ "materials": { "Stone": {"colour": [0.7, 0.7, 0.65, 1]}, "Brick": {"colour": [0.7, 0.3, 0.2, 1]},
                                           "Glass": {"colour": [0.3, 0.5, 0.8, 1]} },
                          "objects": [ { "name": "Camera", "tag": "MainCamera", "position": [175, 60, -40],
                                         "rotation": [35, 0, 0], "components": [ {"type": "Camera"} ] })";
    const char* materials[] = {"Stone", "Brick", "Glass"};
    for (int i = 0; i < kSide * kSide; ++i) {
        const int x = i % kSide, z = i / kSide;
        const int height = 2 + (x * 7 + z * 13) % 9;
        text += ",\n { \"name\": \"B" + std::to_string(i) + "\", \"position\": [" + std::to_string(x * 5) + ", " + std::to_string(height * 0.5) + ", " +
                std::to_string(z * 5) + "], \"components\": [ {\"type\": \"BoxCollider\", \"size\": [3, " + std::to_string(height) +
                ", 3]}, {\"type\": \"Renderer\", \"material\": \"" + materials[i % 3] + "\"} ] }";
    }
    return text + "] }";
}

struct Bench {
    platform::Registry registry;
    std::optional<player::Window> window;
    std::optional<engine::Session> session;
    std::optional<player::SceneRenderer> renderer;
};

Bench* bench = nullptr;

void BM_DrawCity(benchmark::State& state) {
    engine::World& world = bench->session->world();
    for (auto _ : state) {
        const player::SceneDraw scene = player::collectScene(world, kWidth, kHeight, false);
        bench->renderer->draw(scene, kWidth, kHeight);
        glFinish();
    }
    state.counters["boxes"] = static_cast<double>(player::collectScene(world, kWidth, kHeight, false).boxes.size());
}

void BM_BaselineOneInstancedCall(benchmark::State& state) {
    const player::SceneDraw scene = player::collectScene(bench->session->world(), kWidth, kHeight, false);
    for (auto _ : state) {
        bench->renderer->draw(scene, kWidth, kHeight);
        glFinish();
    }
}

void BM_DrawOneByOne(benchmark::State& state) {
    const player::SceneDraw scene = player::collectScene(bench->session->world(), kWidth, kHeight, false);
    for (auto _ : state) {
        bench->renderer->drawOneByOne(scene, kWidth, kHeight);
        glFinish();
    }
}

}  // namespace

BENCHMARK(BM_DrawCity)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BaselineOneInstancedCall)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DrawOneByOne)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Bench state;
    try {
        state.window.emplace("cityline draw bench", kWidth, kHeight);
    } catch (const std::exception& e) {
        std::printf("player_draw_bench: no window (%s); nothing measured (run it under xvfb-run)\n", e.what());
        return 0;
    }
    engine::EngineConfig config;
    state.session.emplace(state.registry, config);
    state.session->addScene("DrawCity", cityScene());
    if (!state.session->start("DrawCity")) {
        std::printf("player_draw_bench: the city did not load\n");
        return 1;
    }
    state.session->frames(1);
    state.renderer.emplace();
    bench = &state;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench = nullptr;
    state.renderer.reset();
    return 0;
}
