// Scenario scripts as an attacker writes them, checked by the parser.
// Invariants: every error names a line of the script and says what was expected; steps come in
// line order, each with its command.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scenario/script.hpp"
#include "fuzz_check.hpp"
#include "fuzz_game.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cityline::fuzz::require;
    const platform::Registry& registry = cityline::fuzz::gameRegistry();
    static const engine::scenario::Language language = engine::scenario::Language::standard();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto script = engine::scenario::parseScript("fuzz.scn", text, language, registry);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    int last = 0;
    for (const auto& error : script.errors) {
        require(error.line >= 1 && error.line <= lines, "an error names a line of the script", error.message);
        require(error.line >= last, "errors come in line order", error.message);
        require(error.message.rfind("expected", 0) == 0, "an error says what was expected", error.message);
        last = error.line;
    }
    last = 0;
    for (const auto& step : script.steps) {
        require(step.line > last && step.line <= lines, "steps come in line order, one a line", step.text);
        require(step.command != nullptr, "every step has its command", step.text);
        last = step.line;
    }
    return 0;
}
