#pragma once
// A scenario file checked line by line: every line splits into words, names a command of the
// language, and has operands that the command accepts. Only a script without errors is run.

#include <string>
#include <string_view>
#include <vector>

#include "engine/scenario/language.hpp"

namespace engine::scenario {

struct Step {
    int line = 0;
    // The line as the script spells it, without its comment, for narration.
    std::string text;
    const CommandDef* command = nullptr;
    Action action;
};

struct ScriptError {
    int line = 0;
    std::string message;  // "expected ..."
};

struct Script {
    std::string file;  // as messages name it
    std::vector<Step> steps;
    std::vector<ScriptError> errors;  // every malformed line, in order
};

Script parseScript(std::string file, std::string_view text, const Language& language, const platform::Registry& registry);

}  // namespace engine::scenario
