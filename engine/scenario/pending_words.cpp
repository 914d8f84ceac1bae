// Words of the language whose stand-ins come with later subsystems: the device clock and the
// outward links. They parse, so scripts that use them can be written and checked now; running one
// stops the script with "... is not available yet". The subsystem that brings the stand-in
// replaces the entry with Language::addCommand or addCondition.

#include "engine/scenario/language.hpp"

namespace engine::scenario {
namespace {

template <typename Result>
std::function<Result(Words, ParseContext&)> notYet(std::string what) {
    return [what = std::move(what)](Words, ParseContext&) -> Result {
        if constexpr (std::is_same_v<Result, Action>) {
            return [what](Context&) { return Outcome::cannotRun(what + " is not available yet"); };
        } else {
            return [what](Context&) { return Verdict::cannotRun(what + " is not available yet"); };
        }
    };
}

}  // namespace

void addPendingWords(Language& language) {
    language.addCommand({"clock", false, notYet<Action>("clock")});
    language.addCondition({"url", false, notYet<Check>("url opened")});
}

}  // namespace engine::scenario
