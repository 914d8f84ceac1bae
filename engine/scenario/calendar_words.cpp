// The words of the daily-reward calendar kit: `calendar claim` presses the claim button of the
// calendar whose panel is open, and `calendar available|last|cells OP N` read its state (the reward
// that can be claimed now, the last one claimed, the day cells built).

#include "engine/kits/daily_rewards.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/frame/world.hpp"

namespace engine::scenario {
namespace {

// Both the command and the condition report this text, so a missing panel reads the same in either
// message.
const char* const kNoCalendar = "no calendar panel open";

// The calendar whose panel is open (the first, in scene order), or null.
DailyRewards* openCalendar(World& world) {
    // getIfAlive() gives null for a calendar that is gone, so a stale entry is skipped before
    // enabled() is asked.
    for (const auto& calendar : platform::findAll<DailyRewards>(world)) {
        if (DailyRewards* live = calendar.getIfAlive(); live && live->enabled()) return live;
    }
    return nullptr;
}

// Parsing settles only the wording. The returned action looks up the calendar when it runs,
// because panels open and close between the two.
Action parseCalendar(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted || words[0].text != "claim") {
        return words.empty() ? pc.fail("expected claim after 'calendar'") : pc.fail(expectedGot("claim", words[0]));
    }
    if (!fits(words, 1, 1, "calendar claim", pc)) return nullptr;
    return [](Context& context) {
        DailyRewards* calendar = openCalendar(context.world());
        if (!calendar) return Outcome::failed(std::string("expected a calendar panel open, got ") + kNoCalendar);
        platform::Button* button = calendar->buttonClaim.getIfAlive();
        if (!button) return Outcome::failed("expected a claim button on the calendar of '" + calendar->gameObject().path() + "', got none");
        const platform::SceneObject& object = button->gameObject();
        std::string why;
        // The press goes through the session, addressed as "scene:path", so a button the session
        // will not press fails the step with the reason in `why`.
        if (!context.session().press(object.sceneName() + ":" + object.path(), &why, std::nullopt)) {
            return Outcome::failed("expected a clickable claim button, got: " + why);
        }
        // press() steps the session itself, outside Context::advance(), so the release of tapped
        // keys has to be done here.
        context.afterFrame();
        return Outcome::ok("available reward " + std::to_string(calendar->availableReward) + ", " + context.clockNote());
    };
}

// Takes exactly three words, as in `calendar cells >= 7`: the name, the OP and the number. All are
// checked now, so a typing mistake is reported at parse time.
Check parseCalendarCondition(Words words, ParseContext& pc) {
    const char* const usage = "available, last or cells, an OP and a whole number";
    if (words.size() != 3 || words[0].quoted) return pc.fail(std::string("expected ") + usage);
    const std::string& what = words[0].text;
    if (what != "available" && what != "last" && what != "cells") return pc.fail(expectedGot("available, last or cells", words[0]));
    const auto op = parseOp(words[1]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[1]));
    const auto value = parseInteger(words[2]);
    if (!value) return pc.fail(expectedGot("a whole number", words[2]));
    // `what` is a reference into the words, but capturing it by value copies the string, so the
    // check does not depend on the words later.
    return [what, op = *op, value = *value](Context& context) {
        const DailyRewards* calendar = openCalendar(context.world());
        // No open panel makes the check false for every OP, != included. It is an unmet condition,
        // so `wait-until` can wait for the panel to open.
        if (!calendar) return Verdict::when(false, kNoCalendar);
        const std::int64_t seen = what == "available" ? calendar->availableReward
                                  : what == "last"    ? calendar->lastReward
                                                      : calendar->cellsBuilt;
        return Verdict::when(compare(seen, op, value), std::to_string(seen));
    };
}

}  // namespace

void addCalendarWords(Language& language) {
    language.addCommand({"calendar", true, parseCalendar});
    language.addCondition({"calendar", true, parseCalendarCondition});
}

}  // namespace engine::scenario
