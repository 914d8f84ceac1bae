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
    int play(const std::vector<Script>& scripts);
    // One scenario given as text; `file` names it in messages.
    int runText(const std::string& file, std::string_view text);

    const Language& language() const { return language_; }
    // Where the game's log lines go from now on (null: not shown).
    void setLog(std::ostream* log) { options_.log = log; }

private:
    int report(const Script& script);
    int play(const Script& script);
    bool interrupted() const { return options_.interrupted && options_.interrupted(); }
    std::ostream& out() const;
    std::ostream& err() const;

    const platform::Registry& registry_;
    Language language_;
    Hooks hooks_;
    RunnerOptions options_;
};

}  // namespace engine::scenario
