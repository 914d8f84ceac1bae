#include "engine/scenario/runner.hpp"

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/scenario/context.hpp"

namespace engine::scenario {
namespace {

// Narration puts what happened in a column after the step.
constexpr std::size_t kNoteColumn = 44;

std::string narrationLine(const Step& step, const std::string& note) {
    std::string line = "  " + step.text;
    if (note.empty()) return line;
    line += line.size() < kNoteColumn ? std::string(kNoteColumn - line.size(), ' ') : std::string("  ");
    return line + note;
}

}  // namespace

Runner::Runner(const platform::Registry& registry, Language language, Hooks hooks, RunnerOptions options)
    : registry_(registry), language_(std::move(language)), hooks_(std::move(hooks)), options_(std::move(options)) {}

std::ostream& Runner::out() const { return options_.out ? *options_.out : std::cout; }
std::ostream& Runner::err() const { return options_.err ? *options_.err : std::cerr; }

int Runner::report(const Script& script) {
    for (const ScriptError& error : script.errors) err() << script.file << ':' << error.line << ": " << error.message << '\n';
    return script.errors.empty() ? kAllHeld : kCannotRun;
}

int Runner::runFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<Script> scripts;
    int status = kAllHeld;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (!in || !(text << in.rdbuf())) {
            err() << file.string() << ": expected a scenario file that can be read\n";
            status = kCannotRun;
            continue;
        }
        scripts.push_back(parseScript(file.string(), text.str(), language_, registry_));
        status = std::max(status, report(scripts.back()));
    }
    if (status != kAllHeld) return status;
    for (const Script& script : scripts) status = std::max(status, play(script));
    return status;
}

int Runner::runText(const std::string& file, std::string_view text) {
    const Script script = parseScript(file, text, language_, registry_);
    const int status = report(script);
    return status == kAllHeld ? play(script) : status;
}

int Runner::play(const Script& script) {
    SessionOptions sessionOptions;
    sessionOptions.scenesDir = options_.scenesDir;
    sessionOptions.saveDir = options_.saveDir;
    sessionOptions.firstScene = options_.firstScene;
    sessionOptions.fps = options_.fps;
    sessionOptions.seed = options_.seed;
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(registry_, sessionOptions);
    } catch (const std::exception& e) {
        err() << script.file << ": expected a save folder, got: " << e.what() << '\n';
        return kCannotRun;
    }
    if (options_.log) {
        session->setLogSink([log = options_.log](const LogLine& line) { *log << formatLogLine(line) << '\n'; });
    }
    if (options_.prepare) options_.prepare(*session);

    Context context(*session, hooks_, out(), options_.narrate ? &out() : nullptr);
    if (options_.narrate) out() << "playing " << script.file << '\n';
    int status = kAllHeld;
    for (const Step& step : script.steps) {
        Outcome outcome;
        if (step.command->needsRun && !session->running()) {
            outcome = Outcome::cannotRun(kNoRun);
        } else {
            try {
                outcome = step.action(context);
            } catch (const std::exception& e) {
                outcome = Outcome::cannotRun(std::string("expected the line to run, got: ") + e.what());
            }
        }
        if (outcome.status != Status::Ok) {
            err() << script.file << ':' << step.line << ": " << outcome.message << '\n';
            status = outcome.status == Status::Failed ? kExpectationFailed : kCannotRun;
            break;
        }
        if (options_.narrate && step.command->narrated) out() << narrationLine(step, outcome.message) << '\n';
    }
    // The player closes the game: the engine flushes on quit, as after any session.
    if (session->running()) session->world().quit();
    if (status == kAllHeld) {
        for (const LogLine* line : context.uncoveredErrors()) {
            err() << script.file << ": an error line that no 'error has' expected: " << formatLogLine(*line) << '\n';
            status = kExpectationFailed;
        }
    }
    if (options_.narrate) {
        out() << script.file << (status == kAllHeld ? ": every expectation held" : ": stopped") << '\n';
    }
    return status;
}

}  // namespace engine::scenario
