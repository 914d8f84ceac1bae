// The `cityline` command: boots the engine, loads a scene and runs it for a number of frames,
// printing the log.

#include <CLI/CLI.hpp>

#include <iostream>

#include "engine/session.hpp"
#include "game/register_game.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Cityline: plays the game's scenes headlessly"};
    std::string scenes = "scenes";
    std::string scene = game::kFirstScene;
    std::string saveDir;
    int frames = 120;
    int fps = 60;
    app.add_option("--scenes", scenes, "folder of scene files")->capture_default_str();
    app.add_option("--scene", scene, "scene to load")->capture_default_str();
    app.add_option("--frames", frames, "frames to run")->capture_default_str();
    app.add_option("--fps", fps, "frames per second")->capture_default_str();
    app.add_option("--save-dir", saveDir, "save folder (default: a fresh temporary folder)");
    app.set_version_flag("--version", CITYLINE_VERSION);
    CLI11_PARSE(app, argc, argv);

    platform::Registry registry;
    game::registerAll(registry);
    engine::Session session(registry, {scenes, saveDir, scene, fps, 1});
    session.setLogSink([](const engine::LogLine& line) { std::cerr << engine::formatLogLine(line) << '\n'; });
    if (!session.start()) return 2;
    session.frames(frames);
    session.world().quit();
    std::cout << "ran " << frames << " frames of " << scene << '\n';
    return 0;
}
