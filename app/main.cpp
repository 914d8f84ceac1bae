// The `cityline` command: plays scenario scripts of the game headlessly. `cityline run FILE...`
// plays the files (and the .scn files of folders) in order; `cityline` alone plays the built-in
// demo, scenarios/demo.scn; `cityline words` lists the words of the scenario language.
//
// Exit status: 0 when every expectation held, 1 when one failed, 2 when a script (or the command
// line) cannot be run, 128 + the signal's number when interrupted (130 for Ctrl-C, 143 for SIGTERM).

#include <CLI/CLI.hpp>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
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

#include "app/suite.hpp"
#include "engine/core/shown_text.hpp"
#include "engine/kits/register_kits.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"

namespace {

namespace fs = std::filesystem;
using engine::scenario::Word;

// The signal that asked the command to stop, 0 while none has. Set by the signal watcher, read by
// the runner between steps and frames.
std::atomic<int> stopSignal{0};
// Passes a stop on to worker processes, when the run has them; set before the workers start.
std::atomic<void (*)(int)> workerStop{nullptr};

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

sigset_t stopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    return stops;
}

// The first half: from now on the signals wait for the watcher (a process forked meanwhile starts
// with them blocked too, and none pending).
void blockStopSignals() {
    const sigset_t stops = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void catchStopSignals() {
    blockStopSignals();
    std::thread([stops = stopSignals()] {
        int signal = 0;
        if (sigwait(&stops, &signal) != 0) return;
        stopSignal.store(signal, std::memory_order_relaxed);
        if (auto* pass = workerStop.load()) pass(signal);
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
std::string quoted(const std::string& text) { return "'" + engine::withoutControlBytes(text) + "'"; }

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

// Makes the save folder, once every option is known to be good, and sees that it takes files: a
// path the checks above let through may still be refused by its file system (under /proc, say).
// A folder made here for nothing is removed again.
bool makeSaveDir(const fs::path& dir) {
    std::error_code ec;
    fs::path top = dir;
    while (!top.parent_path().empty() && top.parent_path() != top && !fs::exists(top.parent_path(), ec)) top = top.parent_path();
    const bool made = !fs::exists(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "--save-dir: expected a folder that can be made, got " << ::quoted(dir.string()) << ": " << reason(ec) << '\n';
        return false;
    }
    std::string probe = (dir / ".cityline-probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        return true;
    }
    const std::error_code why(errno, std::generic_category());
    std::cerr << "--save-dir: expected a folder that can be written, got " << ::quoted(dir.string()) << ": " << reason(why) << '\n';
    if (made) fs::remove_all(top, ec);
    return false;
}

// Opens (and empties) the log file; only once the scripts are known to run, so that a script that
// cannot run leaves the last log as it was.
bool openLog(const std::string& file, std::ofstream& stream, std::string_view option = "--log") {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        std::cerr << option << ": expected a file that can be written, got " << quoted(file) << ", which is a folder\n";
        return false;
    }
    errno = 0;
    stream.open(file, std::ios::trunc);
    if (stream) return true;
    const int error = errno;
    std::cerr << option << ": expected a file that can be written, got " << quoted(file) << ": "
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

// CLI11's own complaints, said as the command's other messages are: what was expected and what
// came, and where to read more ("--fps: expected a value (N), got none; see `cityline --help`").
std::string parseProblem(const CLI::ParseError& error) {
    const std::string what = error.what();
    const std::string help = "; see `cityline --help`";
    static const std::regex extras("The following arguments? (was|were) not expected: (.*)");
    static const std::regex atMost("(.*): At Most ([0-9]+) required but received ([0-9]+)");
    static const std::regex missing("(.*): ([0-9]+) required (.*) missing");
    static const std::regex required("(.*) is required");
    std::smatch m;
    if (std::regex_match(what, m, extras)) {
        const std::string first = m[2].str().substr(0, m[2].str().find(' '));
        return "cityline: expected an option or a command (run, words), got " + quoted(first) + help;
    }
    if (std::regex_match(what, m, atMost)) {
        return m[1].str() + ": expected " + (m[2] == "1" ? std::string("one value") : m[2].str() + " values") + ", got " + m[3].str() +
               " (given more than once?)" + help;
    }
    if (std::regex_match(what, m, missing)) return m[1].str() + ": expected a value (" + m[3].str() + "), got none" + help;
    if (std::regex_match(what, m, required)) return m[1].str() + ": expected a value, got none" + help;
    std::string said = what;
    if (!said.empty()) said[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(said[0])));
    return "cityline: expected a command line it understands, got: " + said + help;
}

// Whether a stream goes to a terminal that shows colour: --color always and never decide;
// auto (the default) colours a terminal unless NO_COLOR is set, and never a pipe or a file.
bool colours(const std::string& when, int fd) {
    if (when == "always") return true;
    if (when == "never") return false;
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && *noColour) return false;
    const char* term = std::getenv("TERM");
    return isatty(fd) == 1 && !(term && std::string_view(term) == "dumb");
}

// `cityline words`: every command and condition with its line of help.
void printWords(const engine::scenario::Language& language, const platform::Registry& registry) {
    auto row = [](const std::string& name, const std::string& help) {
        std::string line = "  " + name;
        line.resize(std::max<std::size_t>(line.size() + 2, 16), ' ');
        std::cout << line << help << '\n';
    };
    std::cout << "Commands:\n";
    for (const auto& [name, def] : language.commands()) row(name, language.help(name, false));
    std::cout << "Conditions (after expect and wait-until):\n";
    for (const auto& [name, def] : language.conditions()) row(name, language.help(name, true));
    for (const platform::StaticInfo* field : engine::scenario::walletFields(registry)) {
        row(field->name + " OP N", "the wallet's " + field->name + " compares so");
    }
}

// The scripts named on the command line, in order: files, the .scn files of folders, standard
// input for `-`, then the lines given with -e as one script.
std::vector<engine::scenario::Source> sourcesOf(const std::vector<std::string>& files, const std::vector<std::string>& lines) {
    std::vector<engine::scenario::Source> sources;
    bool readStdin = false;
    for (const std::string& file : files) {
        std::error_code ec;
        if (file == "-") {
            engine::scenario::Source source{"stdin", {}, std::nullopt, {}};
            if (readStdin) {
                source.problem = "standard input a second time";
            } else {
                readStdin = true;
                engine::scenario::ScenarioText read = engine::scenario::readScenario(std::cin);
                source.problem = read.problem;
                source.text = std::move(read.text);
            }
            sources.push_back(std::move(source));
        } else if (fs::is_directory(file, ec)) {
            const auto found = cityline::scenarioFiles(file);
            if (found.empty()) sources.push_back({file, file, std::nullopt, "a folder that holds no .scn file"});
            for (const fs::path& path : found) sources.push_back({path.string(), path, std::nullopt, {}});
        } else {
            sources.push_back({file, file, std::nullopt, {}});
        }
    }
    if (!lines.empty()) {
        engine::scenario::Source source{"-e", {}, std::string(), {}};
        for (const std::string& line : lines) {
            if (line.find_first_of("\n\r") != std::string::npos) source.problem = "a line break inside one -e line";
            *source.text += line + '\n';
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"cityline: plays scenario scripts of the game headlessly; alone, it plays the built-in demo", "cityline"};
    app.fallthrough();
    Given given;
    std::string saveDir;
    std::string logFile;
    std::string colour = "auto";
    app.add_option("--data", given.data, "folder that holds scenes/ and scenarios/")->type_name("DIR")->capture_default_str();
    CLI::Option* save = app.add_option("--save-dir", saveDir, "save folder, kept (default: a fresh temporary folder per scenario, removed after it)")
        ->type_name("DIR");
    CLI::Option* log = app.add_option("--log", logFile, "write the game's log to FILE instead of standard error")->type_name("FILE");
    app.add_option("--fps", given.fps, "frame rate the device manages, 1 to 1000 (the game's request caps the stepping)")->type_name("N")->capture_default_str();
    app.add_option("--seed", given.seed, "the engine's random seed, 0 to 2^64-1")->type_name("N")->capture_default_str();
    app.add_flag("--quiet", given.quiet, "no narration and no log lines: only print output, failures and the summary");
    app.add_option("--color", colour, "colour on a terminal: auto (not when piped, nor with NO_COLOR set), always or never")
        ->type_name("WHEN")->capture_default_str();
    app.set_version_flag("--version", std::string("cityline ") + CITYLINE_VERSION);
    app.footer("Exit status: 0 when every expectation held, 1 when one failed, 2 when a script or the command line cannot run, "
               "130 when interrupted by Ctrl-C (SIGINT), 143 by SIGTERM, 128 + its number for another signal (129 for SIGHUP).");
    std::vector<std::string> files;
    std::vector<std::string> lines;
    std::vector<std::string> filters;
    std::string junit;
    std::string jobs = "1";
    CLI::App* run = app.add_subcommand("run", "play scenario files in order");
    run->add_option("FILE", files, "scenario files, folders (their .scn files, at any depth, in name order), - for standard input");
    run->add_option("-e", lines, "a line of a script given here; several -e make one script")
        ->type_name("LINE")->allow_extra_args(false);
    CLI::Option* junitOption = run->add_option("--junit", junit, "write a JUnit XML report, a test case per file")->type_name("FILE");
    run->add_option("--filter", filters, "play only the files whose path a shell pattern matches some part of")
        ->type_name("PATTERN")->allow_extra_args(false);
    run->add_option("-j", jobs, "play the files in N worker processes at once, their output in file order")->type_name("N");
    run->footer(globalOptionsHelp(app));
    CLI::App* words = app.add_subcommand("words", "list every word of the scenario language with its line of help");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line: what was wrong. --help says the rest.
        std::cerr << parseProblem(e) << '\n';
        return engine::scenario::kCannotRun;
    }
    if (save->count() > 0) given.saveDir = saveDir;
    if (log->count() > 0) given.logFile = logFile;

    engine::scenario::RunnerOptions options;
    bool good = checkOptions(given, options.engine);
    if (colour != "auto" && colour != "always" && colour != "never") {
        std::cerr << "--color: expected auto, always or never, got " << ::quoted(colour) << '\n';
        good = false;
    }
    int workers = 1;
    {
        std::string error;
        const auto count = engine::scenario::parseInteger(Word{jobs, false});
        if (!count || *count < 1 || *count > 256) {
            std::cerr << "-j: expected a number of worker processes from 1 to 256, got " << ::quoted(jobs) << '\n';
            good = false;
        } else {
            workers = static_cast<int>(*count);
        }
    }
    if (workers > 1 && given.saveDir) {
        std::cerr << "-j: expected 1 with --save-dir, as the scenarios would share one save folder, got " << ::quoted(jobs) << '\n';
        good = false;
    }
    if (junitOption->count() > 0 && junit.empty()) {
        std::cerr << "--junit: expected a file name, got ''\n";
        good = false;
    }
    if (run->parsed() && files.empty() && lines.empty()) {
        std::cerr << "run: expected a scenario file, a folder, - or -e LINE, got none; see `cityline run --help`\n";
        good = false;
    }
    if (!good || (given.saveDir && !makeSaveDir(*given.saveDir))) return engine::scenario::kCannotRun;
    options.engine.firstScene = game::kFirstScene;
    options.narrate = !given.quiet;
    options.interrupted = [] { return stopSignal.load(std::memory_order_relaxed) != 0; };
    options.colourOut = colours(colour, STDOUT_FILENO);
    options.colourErr = colours(colour, STDERR_FILENO);

    platform::Registry registry;
    game::registerAll(registry);
    engine::registerKits(registry);
    if (words->parsed()) {
        printWords(engine::scenario::Language::standard(), registry);
        return engine::scenario::kAllHeld;
    }
    engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), {}, options);

    std::vector<engine::scenario::Source> sources;
    if (run->parsed()) {
        sources = sourcesOf(files, lines);
    } else {
        const fs::path demo = fs::path(given.data) / "scenarios" / "demo.scn";
        sources.push_back({demo.string(), demo, std::nullopt, {}});
    }
    if (!filters.empty()) {
        const std::size_t before = sources.size();
        // Standard input and -e lines are given, not found: they always play.
        std::erase_if(sources, [&](const engine::scenario::Source& source) {
            if (source.file.empty()) return false;
            return std::none_of(filters.begin(), filters.end(), [&](const std::string& f) { return cityline::picks(f, source.name); });
        });
        if (sources.empty()) {
            std::cerr << "--filter: expected a pattern that picks a file, got " << ::quoted(filters.front()) << ", which picks none of "
                      << before << '\n';
            return engine::scenario::kCannotRun;
        }
    }
    std::ofstream junitStream;
    if (junitOption->count() > 0 && !openLog(junit, junitStream, "--junit")) return engine::scenario::kCannotRun;
    blockStopSignals();
    const auto began = std::chrono::steady_clock::now();
    // Without --log the log goes to standard error, unless --quiet asks for failures alone.
    const bool keepLog = given.logFile || !given.quiet;
    // Worker processes start now, so that their start-up overlaps the checks below (if a script
    // cannot run, they end without playing anything), and before the signal watcher's thread.
    std::optional<cityline::WorkerPool> pool;
    if (workers > 1 && sources.size() > 1) {
        cityline::Workers started;
        started.count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), sources.size()));
        started.logToFile = keepLog;
        started.out = &std::cout;
        started.err = &std::cerr;
        started.stop = &stopSignal;
        // A worker: each job a runner and a session of its own, as the files of one command are.
        auto serve = [&] {
            // Its sessions follow one another in a fresh process: the large blocks one frees (the
            // physics' pools, say) stay in the heap for the next instead of going back to the
            // system and being faulted in again, as a long-running process's heap would have learnt to.
            mallopt(M_MMAP_THRESHOLD, 64 << 20);
            mallopt(M_TRIM_THRESHOLD, 256 << 20);
            catchStopSignals();
            const engine::scenario::Language language = engine::scenario::Language::standard();
            auto play = [&](const cityline::Job& job, std::ostream& out, std::ostream& err, std::ostream* logTo) {
                engine::scenario::RunnerOptions jobOptions = options;
                jobOptions.out = &out;
                jobOptions.err = &err;
                jobOptions.log = logTo;
                engine::scenario::Runner jobRunner(registry, language, {}, jobOptions);
                return jobRunner.runText(job.name, job.text);
            };
            return cityline::serveJobs(keepLog, play, stopSignal);
        };
        pool.emplace(std::move(started), serve);
        // Set only now, so that the workers, which start with the command's state, never pass a
        // stop on themselves.
        workerStop = cityline::stopWorkers;
    }
    catchStopSignals();

    // Every script is checked before any plays; each one's result is kept in the order given.
    std::vector<engine::scenario::Script> scripts;
    std::vector<cityline::Job> checked;
    std::vector<std::optional<engine::scenario::ScriptResult>> refused(sources.size());
    int status = engine::scenario::kAllHeld;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        engine::scenario::Source source = sources[i];
        if (source.problem.empty() && !source.text) {
            engine::scenario::ScenarioText read = engine::scenario::readScenario(source.file);
            source.problem = read.problem;
            source.text = std::move(read.text);
        }
        const std::size_t had = scripts.size();
        status = std::max(status, runner.check(std::vector<engine::scenario::Source>{source}, scripts));
        if (scripts.size() > had) checked.push_back({source.name, *source.text});
        else refused[i] = runner.results().back();
    }

    std::vector<engine::scenario::ScriptResult> results;
    auto finish = [&](int exitStatus) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (sources.size() > 1) {
            const std::string line = cityline::summary(results);
            const bool clean = exitStatus == engine::scenario::kAllHeld;
            std::cout << (options.colourOut ? (clean ? "\033[32m" : "\033[31m") + line + "\033[0m" : line) << std::endl;
        }
        if (junitStream.is_open()) {
            cityline::writeJunit(junitStream, results, seconds);
            junitStream.close();
            if (!junitStream) {
                std::cerr << "--junit: expected a file that can be written, got " << ::quoted(junit) << ": the report could not be written\n";
                return std::max(exitStatus, static_cast<int>(engine::scenario::kCannotRun));
            }
        }
        return exitStatus;
    };
    // Results in the order given: those refused where they stand, the others as they played.
    auto inOrder = [&](const std::vector<engine::scenario::ScriptResult>& played) {
        std::vector<engine::scenario::ScriptResult> all;
        std::size_t next = 0;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (refused[i]) all.push_back(*refused[i]);
            else if (next < played.size()) all.push_back(played[next++]);
            else all.push_back({checked[next++].name, engine::scenario::kAllHeld, {}, 0.0, false});
        }
        return all;
    };
    if (status != engine::scenario::kAllHeld) {
        results = inOrder({});
        return finish(status);
    }

    std::ofstream logStream;
    if (given.logFile && !openLog(*given.logFile, logStream)) return engine::scenario::kCannotRun;
    std::ostream* logTo = given.logFile ? &logStream : keepLog ? &std::cerr : nullptr;
    if (pool) {
        pool->setLog(logTo);
        const std::vector<engine::scenario::ScriptResult> played = pool->play(checked, cityline::expectedSeconds(checked));
        cityline::rememberSeconds(played);
        results = inOrder(played);
        for (const auto& result : results) {
            const bool interruptedHere = result.status > 128;
            status = interruptedHere || status == engine::scenario::kInterrupted
                         ? static_cast<int>(engine::scenario::kInterrupted)
                         : std::max(status, result.status);
        }
        if (stopSignal.load(std::memory_order_relaxed) != 0) status = engine::scenario::kInterrupted;
    } else {
        runner.setLog(logTo, logTo == &std::cerr && options.colourErr);
        const std::size_t before = runner.results().size();
        status = runner.play(scripts);
        results = inOrder({runner.results().begin() + static_cast<std::ptrdiff_t>(before), runner.results().end()});
    }
    if (status == engine::scenario::kInterrupted) {
        const int signal = stopSignal.load(std::memory_order_relaxed);
        std::cerr << "cityline: interrupted by " << signalName(signal)
                  << (!given.saveDir ? "; its temporary save folder is removed\n" : "; the save folder is kept\n");
        finish(status);
        return 128 + (signal != 0 ? signal : SIGINT);
    }
    status = finish(status);
    // Output or a log that did not reach its file is a run that did not do what it was asked.
    const bool outputWritten = wroteAll(std::cout, "the output");
    const bool logWritten = !given.logFile || wroteAll(logStream, "the log file " + ::quoted(*given.logFile));
    if (!outputWritten || !logWritten) status = std::max<int>(status, engine::scenario::kCannotRun);
    return status;
}
