// Scenario scripts as an attacker writes them, played over the shipped scenes.
// Invariants: the status is one of the three; a script that does not hold or cannot run says so on
// the error stream, naming the file; one that holds reports nothing there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/scenario/runner.hpp"
#include "fuzz_check.hpp"
#include "fuzz_game.hpp"

namespace {

// Scripts that would play for long are left out, so each input runs in well under a second or so:
// every number counts towards a budget of frames, and so does each wait-until with its default
// limit of 60 seconds.
bool cheapEnough(const std::string& text) {
    double budget = 0.0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] >= '0' && text[i] <= '9') {
            char* end = nullptr;
            budget += std::strtod(text.c_str() + i, &end);
            i = static_cast<std::size_t>(end - text.c_str());  // a digit always moves it on
        } else {
            ++i;
        }
    }
    for (std::size_t at = text.find("wait-until"); at != std::string::npos; at = text.find("wait-until", at + 1)) budget += 60.0;
    return budget <= 1000.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cityline::fuzz::require;
    const platform::Registry& registry = cityline::fuzz::gameRegistry();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!cheapEnough(text)) return -1;
    std::ostringstream out, err;
    engine::scenario::RunnerOptions options;
    options.engine.scenesDir = std::string(CITYLINE_SOURCE_DIR) + "/scenes";
    options.engine.firstScene = game::kFirstScene;
    options.narrate = false;
    options.out = &out;
    options.err = &err;
    engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), {}, options);
    const int status = runner.runText("fuzz.scn", text);
    const std::string said = err.str();
    require(status == engine::scenario::kAllHeld || status == engine::scenario::kExpectationFailed ||
                status == engine::scenario::kCannotRun,
            "the status is one of the three", std::to_string(status));
    if (status == engine::scenario::kAllHeld) {
        require(said.empty(), "a script that held reports nothing on the error stream", said);
    } else {
        require(said.rfind("fuzz.scn:", 0) == 0, "a failure names the file on the error stream", said);
    }
    return 0;
}
