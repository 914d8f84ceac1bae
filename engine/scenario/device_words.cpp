// The words of the device the game runs on: its clock (`clock`, a command and a condition), the
// outward links it opened (`url opened`), the rate its frames are stepped at (`frame-rate`), and
// the length of the next frames (`frame-time`), for the long frames a busy phone has now and then.
//
// The clock is the device's, not the run's: it keeps its time across `restart` and `kill` then
// `start`, runs on with the real time of every frame, and can be set before the first `start`.

#include <cstdio>
#include <limits>

#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"

namespace engine::scenario {
namespace {

// The longest a clock can be moved on at once, and the longest frame.
constexpr double kMostAdvance = 36525.0 * 86400.0;  // a hundred years
constexpr double kLongestFrame = 86400.0;
// The links a failed `url opened` lists, at most.
constexpr std::size_t kLinksShown = 10;

const char* const kDurationUsage = "a duration (seconds, or a number with s, m, h or d: 90, 90m, 1.5h, 1d) from 0 to 36525d";
const char* const kTimeUsage = "a time (ISO 8601, UTC: 2026-12-24T10:00 or 2026-12-24 10:00)";

// "3600", "90s", "90m", "1.5h", "1d": seconds.
std::optional<double> readDuration(const Word& word) {
    if (word.quoted || word.text.empty()) return std::nullopt;
    double unit = 1.0;
    Word number = word;
    switch (word.text.back()) {
        case 's': unit = 1.0; break;
        case 'm': unit = 60.0; break;
        case 'h': unit = 3600.0; break;
        case 'd': unit = 86400.0; break;
        default: unit = 0.0; break;
    }
    if (unit > 0.0) {
        number.text.pop_back();
    } else {
        unit = 1.0;
    }
    const auto amount = parseDecimal(number);
    if (!amount || *amount < 0.0 || *amount * unit > kMostAdvance) return std::nullopt;
    return *amount * unit;
}

// A time as one word, or a date and a time of day as two.
std::optional<platform::UtcTime> readTime(Words words) {
    if (words.empty() || words.size() > 2 || words[0].quoted) return std::nullopt;
    std::string text = words[0].text;
    if (words.size() == 2) {
        if (words[1].quoted || text.find('T') != std::string::npos) return std::nullopt;
        text += ' ' + words[1].text;
    }
    return platform::parseUtc(text);
}

std::string spellTime(Words words) { return words.size() == 2 ? words[0].text + ' ' + words[1].text : words[0].text; }

// `clock TIME`, `clock DATE TIME` or `clock advance DURATION`.
Action parseClock(Words words, ParseContext& pc) {
    if (!words.empty() && !words[0].quoted && words[0].text == "advance") {
        if (!fits(words, 2, 2, std::string("clock advance and ") + kDurationUsage, pc)) return nullptr;
        const auto seconds = readDuration(words[1]);
        if (!seconds) return pc.fail(expectedGot(kDurationUsage, words[1]));
        return [seconds = *seconds](Context& context) {
            DeviceClockStandin& clock = context.session().deviceClock();
            clock.advance(seconds);
            return Outcome::ok("now " + platform::formatUtc(clock.now()));
        };
    }
    if (words.empty()) return pc.fail(std::string("expected ") + kTimeUsage + " or advance and a duration");
    if (words.size() > 2) return pc.fail(expectedGot("nothing more after the time", words[2]));
    const auto time = readTime(words);
    if (!time) return pc.fail("expected " + std::string(kTimeUsage) + ", got '" + spellTime(words) + "'");
    return [time = *time](Context& context) {
        context.session().deviceClock().set(time);
        return Outcome::ok("now " + platform::formatUtc(time));
    };
}

// `clock OP TIME`: the device clock now, to the millisecond.
Check parseClockCondition(Words words, ParseContext& pc) {
    if (words.size() < 2 || words.size() > 3) return pc.fail("expected an OP and a time (ISO 8601, UTC)");
    const auto op = parseOp(words[0]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[0]));
    const Words rest = words.subspan(1);
    const auto time = readTime(rest);
    if (!time) return pc.fail("expected " + std::string(kTimeUsage) + ", got '" + spellTime(rest) + "'");
    return [op = *op, time = *time](Context& context) {
        const platform::UtcTime now = context.session().deviceClock().now();
        return Verdict::when(compare(now, op, time), platform::formatUtc(now));
    };
}

// `url opened "URL"`: the game opened the link in this run.
Check parseUrl(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted || words[0].text != "opened") {
        return words.empty() ? pc.fail("expected opened after 'url'") : pc.fail(expectedGot("opened", words[0]));
    }
    if (!fits(words, 2, 2, "url opened and a URL", pc)) return nullptr;
    return [url = words[1].text](Context& context) {
        const auto& opened = context.world().linksStandin().opened();
        std::string got;
        for (std::size_t i = 0; i < opened.size() && i < kLinksShown; ++i) got += (i == 0 ? "" : ", ") + quoteText(opened[i]);
        if (opened.size() > kLinksShown) got += " and " + std::to_string(opened.size() - kLinksShown) + " more";
        return Verdict::when(context.world().linksStandin().timesOpened(url) > 0, got.empty() ? "none opened" : got);
    };
}

// `frame-time SECONDS [frames N]`: the next frame (or N frames) last SECONDS of real time each.
Action parseFrameTime(Words words, ParseContext& pc) {
    if (words.size() != 1 && words.size() != 3) {
        return pc.fail(words.size() == 2 ? "expected frames and a number after the length"
                                         : "expected a frame length in seconds and at most frames N");
    }
    const auto seconds = parseDecimal(words[0]);
    if (!seconds || !(*seconds > 0.0) || *seconds > kLongestFrame) {
        return pc.fail(expectedGot("a frame length in seconds (more than 0, at most 86400)", words[0]));
    }
    std::int64_t count = 1;
    if (words.size() == 3) {
        if (words[1].quoted || words[1].text != "frames") return pc.fail(expectedGot("frames", words[1]));
        const auto given = parseInteger(words[2]);
        if (!given || *given < 1 || *given > std::numeric_limits<int>::max()) {
            return pc.fail(expectedGot("a number of frames (one or more)", words[2]));
        }
        count = *given;
    }
    return [seconds = *seconds, count = static_cast<int>(count)](Context& context) {
        context.world().setNextFrameTimes(seconds, count);
        char note[96];
        if (count == 1) {
            std::snprintf(note, sizeof note, "the next frame lasts %g s", seconds);
        } else {
            std::snprintf(note, sizeof note, "the next %d frames last %g s each", count, seconds);
        }
        return Outcome::ok(note);
    };
}

// `frame-rate OP N`: the rate the frames are stepped at, the device's capped by the game's request.
Check parseFrameRate(Words words, ParseContext& pc) {
    return countCheck(words, "frame-rate", pc, [](World& world) { return std::int64_t{world.frameRate()}; });
}

}  // namespace

void addDeviceWords(Language& language) {
    language.addCommand({"clock", false, parseClock});
    language.addCondition({"clock", false, parseClockCondition});
    language.addCondition({"url", true, parseUrl});
    language.addCommand({"frame-time", true, parseFrameTime});
    language.addCondition({"frame-rate", true, parseFrameRate});
}

}  // namespace engine::scenario
