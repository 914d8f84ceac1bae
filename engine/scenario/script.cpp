/*
 * Turns scenario text into runnable steps in one pass, recording an error for a bad line and
 * moving on, so a script's mistakes are reported together.
 */
#include "engine/scenario/script.hpp"

namespace engine::scenario {

Script parseScript(std::string file, std::string_view text, const Language& language, const platform::Registry& registry) {
    Script script;
    script.file = std::move(file);
    int number = 0;
    while (!text.empty() || number == 0) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        Tokenized tokens = tokenize(line);
        if (!tokens.error.empty()) {
            script.errors.push_back({number, tokens.error});
            continue;
        }
        if (tokens.words.empty()) continue;
        const Word& name = tokens.words[0];
        const CommandDef* command = name.quoted ? nullptr : language.command(name.text);
        if (!command) {
            const std::string near = name.quoted ? std::string() : language.nearest(name.text, false);
            script.errors.push_back({number, expectedGot("a command", name) + (near.empty() ? "" : " (did you mean `" + near + "`?)")});
            continue;
        }
        ParseContext pc(registry, language);
        // The operands view `tokens`, which dies with this iteration, so an action must copy
        // whatever it keeps.
        Action action = command->parse(Words(tokens.words).subspan(1), pc);
        // A recorded failure wins even over a returned action; a null action without one gets the
        // general message.
        if (pc.failed() || !action) {
            script.errors.push_back({number, pc.failed() ? pc.error() : "expected a line that can run"});
            continue;
        }
        script.steps.push_back({number, spellAll(tokens.words), command, std::move(action)});
    }
    return script;
}

}  // namespace engine::scenario
