#pragma once
// Plays scenario scripts over a play session. Every script is checked in full before any runs;
// each scenario then gets a session of its own and stops at its first failure. The result is an
// exit status: 0 when every expectation held, 1 when one failed ("FILE:LINE: expected ..., got
// ..."), 2 when a script cannot run ("FILE:LINE: expected ..."); over several scenarios, the worst.
//
// An error line in the game's log that no `error has` of the scenario covered fails a scenario that
// otherwise held (status 1): a run that logs an error nobody expected is not a clean run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenario/hooks.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/script.hpp"
#include "engine/session/session.hpp"

namespace engine::scenario {

enum ExitStatus : int { kAllHeld = 0, kExpectationFailed = 1, kCannotRun = 2, kInterrupted = 130 };

struct RunnerOptions {
    // Each scenario's session gets it whole. An empty save folder: each scenario plays in a fresh
    // temporary folder, removed after it.
    EngineConfig engine;
    // One line per step on `out`; `say` lines too. Off: only `print` output and failures.
    bool narrate = true;
    std::ostream* out = nullptr;  // narration and `print`; null: standard output
    std::ostream* err = nullptr;  // failures; null: standard error
    std::ostream* log = nullptr;  // the game's log lines as they are written; null: not shown
    // Called with each scenario's session before it plays (tests add scenes from text here).
    std::function<void(Session&)> prepare;
    // ANSI colour on each stream: `ok` and "every expectation held" green, failed expectations red,
    // scripts that cannot run and the log's error lines bold. Off when a stream is no terminal.
    bool colourOut = false;
    bool colourErr = false;
    // Asked between steps and between frames; true stops the scenario there ("FILE:LINE:
    // interrupted"), plays no further one, and makes the status kInterrupted. The session still
    // ends as usual, so a temporary save folder goes with it.
    std::function<bool()> interrupted;
};

// A scenario file's text, or why there is none: "no such file", "a folder", "permission denied",
// "binary data (a control byte 0x1b at byte 3)".
struct ScenarioText {
    std::string text;
    std::string problem;  // empty when the text could be read
};
ScenarioText readScenario(const std::filesystem::path& file);
// The same checks over a stream read to its end (standard input, for `cityline run -`).
ScenarioText readScenario(std::istream& in);

// A script to check: a file, or text given whole (standard input, `-e` lines) under a name.
struct Source {
    std::string name;
    std::filesystem::path file;        // read when `text` is empty
    std::optional<std::string> text;
    std::string problem;               // why it could not be read, when already known
};

// How one scenario came out, for summaries and reports: its status, the lines its failure
// printed ("FILE:LINE: expected ..."), and how long it took, in seconds of wall time.
struct ScriptResult {
    std::string file;
    int status = 0;
    std::vector<std::string> failures;
    double seconds = 0.0;
    bool played = false;  // false: refused when checked, or never reached (an interrupt)
};

// At most this many malformed lines of a file, or error lines no `error has` expected, are
// printed, then "FILE: ... and N more".
inline constexpr std::size_t kErrorsShown = 20;

class Runner {
public:
    Runner(const platform::Registry& registry, Language language, Hooks hooks, RunnerOptions options);

    // Reads and checks every file, then plays them in order.
    int runFiles(const std::vector<std::filesystem::path>& files);
    // The two halves of runFiles: `check` reads every file and reports what cannot run (status 2),
    // filling `scripts` with those that can; `play` plays checked scripts in order.
    int check(const std::vector<std::filesystem::path>& files, std::vector<Script>& scripts);
    int check(const std::vector<Source>& sources, std::vector<Script>& scripts);
    int play(const std::vector<Script>& scripts);
    // One scenario given as text; `file` names it in messages.
    int runText(const std::string& file, std::string_view text);

    const Language& language() const { return language_; }
    // Where the game's log lines go from now on (null: not shown).
    void setLog(std::ostream* log, bool colour = false) {
        options_.log = log;
        colourLog_ = colour;
    }
    // How each script came out, in the order they were checked and played: those refused when
    // checked first, then those played.
    const std::vector<ScriptResult>& results() const { return results_; }

private:
    int report(const Script& script);
    int play(const Script& script);
    // Writes a failure line to the error stream and keeps it in the script's result.
    void failure(ScriptResult& result, const std::string& line, bool cannotRun);
    bool interrupted() const { return options_.interrupted && options_.interrupted(); }
    std::ostream& out() const;
    std::ostream& err() const;

    const platform::Registry& registry_;
    Language language_;
    Hooks hooks_;
    RunnerOptions options_;
    bool colourLog_ = false;
    std::vector<ScriptResult> results_;
};

}  // namespace engine::scenario
