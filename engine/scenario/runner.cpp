#include "engine/scenario/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <system_error>

#include "engine/core/regular_file.hpp"
#include "engine/core/shown_text.hpp"
#include "engine/scenario/context.hpp"

namespace engine::scenario {
namespace {

// No script comes near this; a file beyond it is something else.
constexpr std::size_t kLargestScenario = std::size_t{16} << 20;

// Narration puts what happened in a column after the step.
constexpr std::size_t kNoteColumn = 44;

std::string narrationLine(const Step& step, const std::string& note) {
    std::string line = "  " + step.text;
    if (note.empty()) return line;
    line += line.size() < kNoteColumn ? std::string(kNoteColumn - line.size(), ' ') : std::string("  ");
    return line + note;
}

// How many bytes the UTF-8 sequence led by `byte` takes; 0 when no sequence starts so.
std::size_t utf8Length(unsigned char byte) {
    if (byte < 0x80) return 1;
    if (byte >= 0xc2 && byte <= 0xdf) return 2;
    if (byte >= 0xe0 && byte <= 0xef) return 3;
    if (byte >= 0xf0 && byte <= 0xf4) return 4;
    return 0;
}

// Why a text is not a scenario's: the first NUL or control byte (other than tab, line feed,
// carriage return and form feed), or the first byte that does not belong to UTF-8; empty for text.
std::string binaryProblem(std::string_view text) {
    char where[96];
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f) {
            if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f') {
                ++at;
                continue;
            }
            std::snprintf(where, sizeof where, "binary data (a control byte 0x%02x at byte %zu)", byte, at);
            return where;
        }
        // A lead byte and as many continuation bytes as it announces. (Overlong three-byte forms and
        // surrogates pass: telling them apart would stop no real mistake.)
        std::size_t length = utf8Length(byte);
        for (std::size_t i = 1; length > 0 && i < length; ++i) {
            if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) length = 0;
        }
        if (length == 0) {
            std::snprintf(where, sizeof where, "binary data (a byte 0x%02x that is not UTF-8 at byte %zu)", byte, at);
            return where;
        }
        at += length;
    }
    return {};
}

// A file name as messages show it: control bytes as \xNN, so that a name cannot break its line.
std::string shownFile(const std::filesystem::path& file) {
    return withoutControlBytes(file.string());
}

}  // namespace

namespace {

// Colours of the terminal: ANSI escapes, written only when the stream is a terminal.
constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kBold = "\033[1m";
constexpr const char* kPlain = "\033[0m";

std::string painted(bool colour, const char* paint, const std::string& text) {
    return colour ? paint + text + kPlain : text;
}

// The checks every scenario text passes, wherever it was read from.
ScenarioText checkedText(std::string content) {
    // A byte-order mark is how some editors begin UTF-8 text; it is no part of the first command.
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    if (std::string problem = binaryProblem(content); !problem.empty()) return {{}, std::move(problem)};
    return {std::move(content), {}};
}

}  // namespace

ScenarioText readScenario(const std::filesystem::path& file) {
    // A FIFO, a device or a folder is refused at once, and a file is read up to a bound.
    RegularFile read = readRegularFile(file, kLargestScenario);
    if (!read.problem.empty()) {
        if (read.problem.starts_with("a file larger than")) return {{}, "a file larger than a scenario can be (16 MiB)"};
        return {{}, std::move(read.problem)};
    }
    return checkedText(std::move(read.text));
}

ScenarioText readScenario(std::istream& in) {
    // Read up to a bound, so that a stream that never ends is refused, not read forever.
    std::string content;
    char chunk[1 << 16];
    while (content.size() <= kLargestScenario && in.read(chunk, sizeof chunk).gcount() > 0) {
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return {{}, "a file that cannot be read to its end"};
    if (content.size() > kLargestScenario) return {{}, "a file larger than a scenario can be (16 MiB)"};
    return checkedText(std::move(content));
}

Runner::Runner(const platform::Registry& registry, Language language, Hooks hooks, RunnerOptions options)
    : registry_(registry), language_(std::move(language)), hooks_(std::move(hooks)), options_(std::move(options)) {}

std::ostream& Runner::out() const { return options_.out ? *options_.out : std::cout; }
std::ostream& Runner::err() const { return options_.err ? *options_.err : std::cerr; }

void Runner::failure(ScriptResult& result, const std::string& line, bool cannotRun) {
    err() << painted(options_.colourErr, cannotRun ? kBold : kRed, line) << '\n';
    result.failures.push_back(line);
}

int Runner::report(const Script& script) {
    ScriptResult result{script.file, kAllHeld, {}, 0.0, false};
    const std::size_t shown = std::min(script.errors.size(), kErrorsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        failure(result, script.file + ':' + std::to_string(script.errors[i].line) + ": " + script.errors[i].message, true);
    }
    if (script.errors.size() > shown) {
        failure(result, script.file + ": ... and " + std::to_string(script.errors.size() - shown) + " more", true);
    }
    if (script.errors.empty() && script.steps.empty()) {
        failure(result, script.file + ": expected a command, got none: the file holds no command", true);
    }
    if (result.failures.empty()) return kAllHeld;
    result.status = kCannotRun;
    results_.push_back(std::move(result));
    return kCannotRun;
}

int Runner::check(const std::vector<std::filesystem::path>& files, std::vector<Script>& scripts) {
    std::vector<Source> sources;
    for (const auto& file : files) sources.push_back({file.string(), file, std::nullopt, {}});
    return check(sources, scripts);
}

int Runner::check(const std::vector<Source>& sources, std::vector<Script>& scripts) {
    int status = kAllHeld;
    for (const Source& source : sources) {
        ScenarioText read;
        if (!source.problem.empty()) read.problem = source.problem;
        else if (source.text) read.text = *source.text;
        else read = readScenario(source.file);
        if (!read.problem.empty()) {
            ScriptResult result{shownFile(source.name), kCannotRun, {}, 0.0, false};
            failure(result, shownFile(source.name) + ": expected a scenario file, got " + read.problem, true);
            results_.push_back(std::move(result));
            status = kCannotRun;
            continue;
        }
        Script script = parseScript(shownFile(source.name), read.text, language_, registry_);
        const int checked = report(script);
        status = std::max(status, checked);
        if (checked == kAllHeld) scripts.push_back(std::move(script));
    }
    return status;
}

int Runner::play(const std::vector<Script>& scripts) {
    int status = kAllHeld;
    for (const Script& script : scripts) {
        if (interrupted()) {
            status = kInterrupted;
            results_.push_back({script.file, kInterrupted, {}, 0.0, false});
            continue;
        }
        const int played = play(script);
        status = status == kInterrupted || played == kInterrupted ? kInterrupted : std::max(status, played);
    }
    return status;
}

int Runner::runFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<Script> scripts;
    const int status = check(files, scripts);
    return status == kAllHeld ? play(scripts) : status;
}

int Runner::runText(const std::string& file, std::string_view text) {
    Script script = parseScript(file, text, language_, registry_);
    const int status = report(script);
    if (status != kAllHeld) return status;
    std::vector<Script> one;
    one.push_back(std::move(script));
    return play(one);
}

int Runner::play(const Script& script) {
    const auto began = std::chrono::steady_clock::now();
    ScriptResult result{script.file, kAllHeld, {}, 0.0, true};
    auto finish = [&](int status) {
        result.status = status;
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        results_.push_back(std::move(result));
        return status;
    };
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(registry_, options_.engine);
    } catch (const std::exception& e) {
        failure(result, script.file + ": expected a save folder, got: " + e.what(), true);
        return finish(kCannotRun);
    }
    if (options_.log) {
        session->setLogSink([log = options_.log, colour = colourLog_](const LogLine& line) {
            *log << painted(colour && line.level == LogLevel::Error, kBold, formatLogLine(line)) << '\n';
        });
    }
    if (options_.prepare) options_.prepare(*session);

    Context context(*session, hooks_, out(), options_.narrate ? &out() : nullptr, options_.interrupted);
    // Each narrated line is flushed, so that whoever watches the run sees where it stands.
    if (options_.narrate) out() << "playing " << script.file << std::endl;
    // The line of the step that wrote each line of the session's log, by its index there.
    std::vector<int> writtenAt;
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
        const std::size_t seen = writtenAt.size();
        writtenAt.resize(session->history().size(), step.line);
        if (interrupted()) {
            failure(result, script.file + ':' + std::to_string(step.line) + ": interrupted", true);
            status = kInterrupted;
            break;
        }
        if (outcome.status != Status::Ok) {
            failure(result, script.file + ':' + std::to_string(step.line) + ": " + outcome.message, outcome.status != Status::Failed);
            status = outcome.status == Status::Failed ? kExpectationFailed : kCannotRun;
            break;
        }
        if (!options_.narrate) continue;
        if (step.command->narrated) {
            std::string note = outcome.message;
            if (note == "ok" || note.starts_with("ok ")) note = painted(options_.colourOut, kGreen, "ok") + note.substr(2);
            out() << narrationLine(step, note) << std::endl;
        }
        // An error line this step wrote that no `error has` has covered yet is flagged here, where
        // it happened; a later `error has` may still cover it.
        for (const LogLine* line : context.uncoveredErrors(seen)) {
            out() << painted(options_.colourOut, kBold, "    ! an error line no 'error has' expects yet: " + formatLogLine(*line))
                  << std::endl;
        }
    }
    // The player closes the game: the engine flushes on quit, as after any session.
    if (session->running()) session->world().quit();
    if (status == kAllHeld) {
        const std::vector<const LogLine*> uncovered = context.uncoveredErrors();
        const std::size_t shown = std::min(uncovered.size(), kErrorsShown);
        const LogLine* first = session->history().data();
        for (std::size_t i = 0; i < shown; ++i) {
            const auto index = static_cast<std::size_t>(uncovered[i] - first);
            // Lines written as the game closed, after the last step, belong to no step.
            const std::string where = index < writtenAt.size() ? script.file + ':' + std::to_string(writtenAt[index]) : script.file;
            failure(result, where + ": an error line that no 'error has' expected: " + formatLogLine(*uncovered[i]), false);
        }
        if (uncovered.size() > shown) failure(result, script.file + ": ... and " + std::to_string(uncovered.size() - shown) + " more", false);
        if (!uncovered.empty()) status = kExpectationFailed;
    }
    if (options_.narrate) {
        out() << script.file
              << (status == kAllHeld       ? painted(options_.colourOut, kGreen, ": every expectation held")
                  : status == kInterrupted ? std::string(": interrupted")
                                           : painted(options_.colourOut, kRed, ": stopped"))
              << std::endl;
    }
    return finish(status);
}

}  // namespace engine::scenario
