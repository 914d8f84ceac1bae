// Words of the language whose stand-ins come with later subsystems: the device clock and the
// outward links. They parse, with their operands checked, so scripts that use them can be written
// and checked now; running one stops the script with "expected a device clock, got none: clock is
// not available yet". The subsystem that brings the stand-in replaces the entry with
// Language::addCommand or addCondition.

#include "engine/scenario/language.hpp"

namespace engine::scenario {
namespace {

std::string notAvailable(std::string_view what, std::string_view word) {
    return "expected " + std::string(what) + ", got none: " + std::string(word) + " is not available yet";
}

// `clock TIME` or `clock advance SECONDS`.
Action parseClock(Words words, ParseContext& pc) {
    if (!words.empty() && !words[0].quoted && words[0].text == "advance") {
        if (!fits(words, 2, 2, "clock advance and a duration in seconds", pc)) return nullptr;
        const auto seconds = parseDecimal(words[1]);
        if (!seconds || *seconds < 0.0) return pc.fail(expectedGot("a duration in seconds (zero or more)", words[1]));
    } else if (!fits(words, 1, 1, "a time (ISO 8601, UTC) or advance and a duration", pc)) {
        return nullptr;
    }
    return [](Context&) { return Outcome::cannotRun(notAvailable("a device clock", "clock")); };
}

// `url opened "URL"`.
Check parseUrl(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted || words[0].text != "opened") {
        return words.empty() ? pc.fail("expected opened after 'url'") : pc.fail(expectedGot("opened", words[0]));
    }
    if (!fits(words, 2, 2, "url opened and a URL", pc)) return nullptr;
    return [](Context&) { return Verdict::cannotRun(notAvailable("a record of the links opened", "url opened")); };
}

}  // namespace

void addPendingWords(Language& language) {
    language.addCommand({"clock", false, parseClock});
    language.addCondition({"url", false, parseUrl});
}

}  // namespace engine::scenario
