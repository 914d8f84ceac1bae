// The `cityline` command: plays scenario scripts of the game headlessly. `cityline run FILE...`
// plays the files in order; `cityline` alone plays the built-in demo, scenarios/demo.scn.
//
// Exit status: 0 when every expectation held, 1 when one failed, 2 when a script (or the command
// line) cannot be run.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/game_hooks.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"

int main(int argc, char** argv) {
    CLI::App app{"cityline: plays scenario scripts of the game headlessly; alone, it plays the built-in demo"};
    app.fallthrough();
    std::string data = CITYLINE_DATA_DIR;
    std::string saveDir;
    std::string logFile;
    int fps = 60;
    std::uint64_t seed = 1;
    bool quiet = false;
    app.add_option("--data", data, "folder that holds scenes/ and scenarios/")->type_name("DIR")->capture_default_str();
    app.add_option("--save-dir", saveDir, "save folder, kept (default: a fresh temporary folder per scenario, removed after it)")
        ->type_name("DIR");
    app.add_option("--log", logFile, "write the game's log to FILE instead of standard error")->type_name("FILE");
    app.add_option("--fps", fps, "frame rate of the headless stepping")->type_name("N")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--seed", seed, "the engine's random seed")->type_name("N")->capture_default_str();
    app.add_flag("--quiet", quiet, "no narration of the steps");
    app.set_version_flag("--version", CITYLINE_VERSION);
    app.footer("Exit status: 0 when every expectation held, 1 when one failed, 2 when a script cannot run.");
    std::vector<std::string> files;
    CLI::App* run = app.add_subcommand("run", "play scenario files in order");
    run->add_option("FILE", files, "scenario files")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    std::ofstream logStream;
    if (!logFile.empty()) {
        logStream.open(logFile);
        if (!logStream) {
            std::cerr << logFile << ": expected a log file that can be written\n";
            return 2;
        }
    }

    const std::filesystem::path dataDir = data;
    engine::scenario::RunnerOptions options;
    options.scenesDir = dataDir / "scenes";
    options.saveDir = saveDir;
    options.firstScene = game::kFirstScene;
    options.fps = fps;
    options.seed = seed;
    options.narrate = !quiet;
    options.log = logFile.empty() ? &std::cerr : &logStream;

    platform::Registry registry;
    game::registerAll(registry);
    engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), app::gameHooks(), options);

    std::vector<std::filesystem::path> scenarios(files.begin(), files.end());
    if (!run->parsed()) scenarios = {dataDir / "scenarios" / "demo.scn"};
    return runner.runFiles(scenarios);
}
