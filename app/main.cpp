// The `cityline` command: plays scenario scripts of the game headlessly. `cityline run FILE...`
// plays the files in order; `cityline` alone plays the built-in demo, scenarios/demo.scn.
//
// Exit status: 0 when every expectation held, 1 when one failed, 2 when a script (or the command
// line) cannot be run, 128 + the signal's number when interrupted (130 for Ctrl-C).

#include <CLI/CLI.hpp>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"

namespace {

namespace fs = std::filesystem;
using engine::scenario::Word;

// The signal that asked the command to stop, 0 while none has. Set by the signal watcher, read by
// the runner between steps and frames.
std::atomic<int> stopSignal{0};

// Ctrl-C, SIGTERM, SIGHUP (a closed terminal) and every other signal that would end the command
// and that it can catch stop the run between frames, so that the temporary save folder goes as
// after any run. They are blocked in every thread (threads started later inherit the mask) and
// taken by one watcher thread with sigwait: no thread's work is interrupted, and the stop never
// waits for whichever thread the signal happened to reach. After the first, the watcher lets the
// default action through, so a second Ctrl-C ends the command at once. A write to a closed pipe
// raises SIGPIPE in the writing thread, where it stays blocked: the write fails instead, and the
// command says so.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL};

void catchStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int signal = 0;
        if (sigwait(&stops, &signal) != 0) return;
        stopSignal.store(signal, std::memory_order_relaxed);
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        for (;;) pause();
    }).detach();
}

// "SIGHUP" for SIGHUP.
std::string signalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// Whether what was written to `stream` reached its file; says on standard error why not.
bool wroteAll(std::ostream& stream, std::string_view what) {
    errno = 0;
    stream.flush();
    if (stream) return true;
    const int error = errno;
    std::cerr << "cityline: " << what << " could not be written"
              << (error != 0 ? ": " + std::generic_category().message(error) : std::string()) << '\n';
    return false;
}

std::string reason(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "permission denied";
    if (ec == std::errc::read_only_file_system) return "a read-only file system";
    std::string message = ec.message();
    if (!message.empty()) message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    return message;
}

// A name as messages show it: quoted, control bytes as \xNN, so that it cannot break its line.
std::string quoted(const std::string& text) {
    std::string shown = "'";
    char escaped[5];
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown + "'";
}

// The options as the user gave them, checked after parsing so that each wrong one gets one line
// in the words the scripts use ("--fps: expected a frame rate from 1 to 1000, got 'abc'").
struct Given {
    std::string data = CITYLINE_DATA_DIR;
    std::optional<std::string> saveDir;
    std::optional<std::string> logFile;
    std::string fps = std::to_string(engine::EngineConfig::kDefaultFps);
    std::string seed = std::to_string(engine::EngineConfig::kDefaultSeed);
    bool quiet = false;
};

// Checks every option, filling the engine's configuration; prints one line for each that is wrong.
bool checkOptions(const Given& given, engine::EngineConfig& config) {
    bool good = true;
    auto wrong = [&](std::string_view option, const std::string& message) {
        std::cerr << option << ": " << message << '\n';
        good = false;
    };
    std::string error;
    if (const auto fps = engine::scenario::readFrameRate(Word{given.fps, false}, error)) {
        config.fps = *fps;
    } else {
        wrong("--fps", error);
    }
    if (const auto seed = engine::scenario::readSeed(Word{given.seed, false}, error)) {
        config.seed = *seed;
    } else {
        wrong("--seed", error);
    }
    std::error_code ec;
    if (given.data.empty()) {
        wrong("--data", "expected a folder holding scenes/, got ''");
    } else if (!fs::is_directory(fs::path(given.data) / "scenes", ec)) {
        wrong("--data", "expected a folder holding scenes/, got " + quoted(given.data) +
                            (fs::is_directory(given.data, ec) ? ", which has no scenes/" : ", which is no folder"));
    }
    config.scenesDir = fs::path(given.data) / "scenes";
    if (given.saveDir && given.saveDir->empty()) wrong("--save-dir", "expected a folder, got ''");
    if (given.saveDir && !given.saveDir->empty()) {
        // A folder that is there must be writable; one that is not yet is made by the run, inside
        // the nearest folder above it that is there, which must be writable. Nothing is made here,
        // so that a refused command line leaves no trace.
        const fs::path dir = *given.saveDir;
        fs::path there = dir;
        while (!fs::exists(there, ec) && there.has_relative_path()) there = there.parent_path();
        if (there.empty()) there = ".";
        const std::string made = there == dir ? std::string() : " (it would be made in '" + there.string() + "')";
        if (there == dir && !fs::is_directory(dir, ec)) {
            wrong("--save-dir", "expected a folder, got " + quoted(*given.saveDir) + ", which is a file");
        } else if (!fs::is_directory(there, ec)) {
            wrong("--save-dir", "expected a folder that can be made, got " + quoted(*given.saveDir) + ": '" + there.string() + "' is a file");
        } else if (access(there.c_str(), W_OK | X_OK) != 0) {
            wrong("--save-dir", "expected a folder that can be written, got " + quoted(*given.saveDir) + ": " +
                                    reason(std::error_code(errno, std::generic_category())) + made);
        }
        config.saveDir = dir;
    }
    if (given.logFile && given.logFile->empty()) wrong("--log", "expected a file name, got ''");
    return good;
}

// Opens (and empties) the log file; only once the scripts are known to run, so that a script that
// cannot run leaves the last log as it was.
bool openLog(const std::string& file, std::ofstream& stream) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        std::cerr << "--log: expected a file that can be written, got " << quoted(file) << ", which is a folder\n";
        return false;
    }
    errno = 0;
    stream.open(file, std::ios::trunc);
    if (stream) return true;
    const int error = errno;
    std::cerr << "--log: expected a file that can be written, got " << quoted(file) << ": "
              << (error != 0 ? reason(std::error_code(error, std::generic_category())) : std::string("it cannot be opened")) << '\n';
    return false;
}

// `cityline run --help` shows the options that come before `run` too.
std::string globalOptionsHelp(const CLI::App& app) {
    std::string text = "Options of the command (before or after `run`):\n";
    for (const CLI::Option* option : app.get_options()) {
        if (option == app.get_help_ptr()) continue;
        std::string name = option->get_name(false, true);
        if (!option->get_type_name().empty() && option->get_type_size() != 0) name += " " + option->get_type_name();
        name.resize(std::max<std::size_t>(name.size() + 2, 24), ' ');
        text += "  " + name + option->get_description() + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"cityline: plays scenario scripts of the game headlessly; alone, it plays the built-in demo"};
    app.fallthrough();
    Given given;
    std::string saveDir;
    std::string logFile;
    app.add_option("--data", given.data, "folder that holds scenes/ and scenarios/")->type_name("DIR")->capture_default_str();
    CLI::Option* save = app.add_option("--save-dir", saveDir, "save folder, kept (default: a fresh temporary folder per scenario, removed after it)")
        ->type_name("DIR");
    CLI::Option* log = app.add_option("--log", logFile, "write the game's log to FILE instead of standard error")->type_name("FILE");
    app.add_option("--fps", given.fps, "frame rate the device manages, 1 to 1000 (the game's request caps the stepping)")->type_name("N")->capture_default_str();
    app.add_option("--seed", given.seed, "the engine's random seed, 0 to 2^64-1")->type_name("N")->capture_default_str();
    app.add_flag("--quiet", given.quiet, "no narration and no log lines: only print output and failures");
    app.set_version_flag("--version", CITYLINE_VERSION);
    app.footer("Exit status: 0 when every expectation held, 1 when one failed, 2 when a script cannot run, 130 when interrupted.");
    std::vector<std::string> files;
    CLI::App* run = app.add_subcommand("run", "play scenario files in order");
    run->add_option("FILE", files, "scenario files")->required();
    run->footer(globalOptionsHelp(app));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line: what was wrong. --help says the rest.
        std::cerr << e.what() << '\n';
        return engine::scenario::kCannotRun;
    }
    if (save->count() > 0) given.saveDir = saveDir;
    if (log->count() > 0) given.logFile = logFile;

    engine::scenario::RunnerOptions options;
    if (!checkOptions(given, options.engine)) return engine::scenario::kCannotRun;
    options.engine.firstScene = game::kFirstScene;
    options.narrate = !given.quiet;
    options.interrupted = [] { return stopSignal.load(std::memory_order_relaxed) != 0; };

    platform::Registry registry;
    game::registerAll(registry);
    engine::registerKits(registry);
    engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), {}, options);

    std::vector<fs::path> scenarios(files.begin(), files.end());
    if (!run->parsed()) scenarios = {fs::path(given.data) / "scenarios" / "demo.scn"};
    catchStopSignals();
    std::vector<engine::scenario::Script> scripts;
    if (const int status = runner.check(scenarios, scripts); status != engine::scenario::kAllHeld) return status;

    std::ofstream logStream;
    if (given.logFile && !openLog(*given.logFile, logStream)) return engine::scenario::kCannotRun;
    // Without --log the log goes to standard error, unless --quiet asks for failures alone.
    runner.setLog(given.logFile ? &logStream : given.quiet ? nullptr : &std::cerr);
    int status = runner.play(scripts);
    // Output or a log that did not reach its file is a run that did not do what it was asked.
    const bool outputWritten = wroteAll(std::cout, "the output");
    const bool logWritten = !given.logFile || wroteAll(logStream, "the log file " + ::quoted(*given.logFile));
    if (status == engine::scenario::kInterrupted) {
        const int signal = stopSignal.load(std::memory_order_relaxed);
        std::cerr << "cityline: interrupted by " << signalName(signal)
                  << (!given.saveDir ? "; its temporary save folder is removed\n" : "; the save folder is kept\n");
        return 128 + signal;
    }
    if (!outputWritten || !logWritten) status = std::max<int>(status, engine::scenario::kCannotRun);
    return status;
}
