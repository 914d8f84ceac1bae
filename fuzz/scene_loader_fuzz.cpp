// Scene files as an attacker writes them, loaded mid-run over a running scene.
// Invariants: a refused file leaves one error line that names the file, says why in clean text of
// bounded size and keeps the running scene; a loaded one replaces the scene and logged no load error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/frame/world.hpp"
#include "fuzz_check.hpp"
#include "fuzz_game.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cityline::fuzz::require;
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::EngineConfig config;
    config.scenesDir = "/nonexistent-scenes";
    engine::World world(cityline::fuzz::gameRegistry(), config);
    world.sceneLoader().addSource("Base", R"({"objects": [{"name": "Keep"}]})");
    require(world.loadSceneNow("Base"), "the base scene loads");
    world.sceneLoader().addSource("Fuzz", text);

    // What the loader says on its own, and what the running game does with the same file.
    std::string error;
    const bool readable = world.sceneLoader().read("Fuzz", error) != nullptr;
    require(readable == error.empty(), "a scene is refused exactly when there is an error", error);

    const std::size_t linesBefore = world.engineLog().lines().size();
    world.loadScene("Fuzz");
    world.step();
    const auto& lines = world.engineLog().lines();
    if (readable) {
        require(world.currentScene() == "Fuzz", "a readable scene replaces the running one");
        for (std::size_t i = linesBefore; i < lines.size(); ++i) {
            require(lines[i].text.rfind("Fuzz.json", 0) != 0, "a loaded scene logged a load error", lines[i].text);
        }
        world.step();
        world.step();
    } else {
        require(error.rfind("Fuzz.json: ", 0) == 0 && error.size() > 11, "a refusal names the file and says why", error);
        require(cityline::fuzz::validUtf8(error), "a refusal is clean text", error);
        // Names, keys and values are cut to about 40 bytes; a path has at most 256 names.
        require(error.size() < 64 * 1024, "a refusal is bounded in size", error.substr(0, 1000));
        require(world.currentScene() == "Base" && world.find("Keep") != nullptr, "a refused scene keeps the running one");
        require(lines.size() == linesBefore + 1 && lines.back().text == error, "a refusal is one error line", error);
    }
    return 0;
}
