// The words that steer and read the engine's service stand-ins: the ads network (`ads ...`,
// `ad showing`, `banner visible|hidden`), the consent service (`consent ...`, a command and a
// condition), the Android bridge (`android start-fails`), where the game believes it runs
// (`platform`), and the send intents the Android bridge started or failed to start (`intents`).
//
// Steering changes the stand-in at once; the game hears of it when the engine settles the
// services' callbacks at the start of the next frame. It lasts for the run: a new run (`start`,
// `restart`, `kill` then `start`) brings every stand-in back to its defaults, except what the
// consent service remembers in its own storage: the user's consent (`consent forget` clears it).
//
// The user acting on an ad (`ads close`, `ads reward`) when there is no such ad on the screen is a
// failed expectation, as pressing a hidden button is: the script is well formed, the game did not
// get where the script expected it to be.

#include <initializer_list>
#include <string_view>

#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"

namespace engine::scenario {
namespace {

// "a, b or c".
std::string listOf(std::initializer_list<std::string_view> options) {
    std::string text;
    std::size_t at = 0;
    for (const std::string_view option : options) {
        if (at > 0) text += at + 1 == options.size() ? " or " : ", ";
        text += option;
        ++at;
    }
    return text;
}

// Which of `options` the word is; nullopt, with "expected a, b or c, got 'x'" recorded, when it is
// none of them.
std::optional<std::size_t> choose(const Word& word, std::initializer_list<std::string_view> options, ParseContext& pc) {
    std::size_t at = 0;
    for (const std::string_view option : options) {
        if (!word.quoted && word.text == option) return at;
        ++at;
    }
    pc.fail(expectedGot(listOf(options), word));
    return std::nullopt;
}

// Whether exactly `count` words follow what the line has said so far (`said`, "ads fill");
// otherwise records "expected WHAT after 'ads fill'" or "expected nothing more after 'ads fill on',
// got 'x'".
bool exactly(Words words, std::size_t count, std::string_view what, std::string_view said, ParseContext& pc) {
    if (words.size() < count) {
        pc.fail(expectedAfter(what, said));
        return false;
    }
    if (words.size() > count) {
        std::string all(said);
        for (const Word& word : words.first(count)) all += ' ' + spell(word);
        pc.fail(expectedGot("nothing more after '" + all + "'", words[count]));
        return false;
    }
    return true;
}

// `on` or `off` as the only word after `said`.
std::optional<bool> onOff(Words words, std::string_view said, ParseContext& pc) {
    if (!exactly(words, 1, "on or off", said, pc)) return std::nullopt;
    const auto choice = choose(words[0], {"on", "off"}, pc);
    if (!choice) return std::nullopt;
    return *choice == 0;
}

// A steering action that always runs: the stand-in takes any setting at any moment.
template <typename F>
Action steer(F change) {
    return [change = std::move(change)](Context& context) {
        change(context.world());
        return Outcome::ok();
    };
}

// --- ads -------------------------------------------------------------------------------------------

Outcome closeAd(Context& context) {
    AdsStandin& ads = context.world().adsStandin();
    const auto showing = ads.showing();
    if (!showing || !ads.closeShowing()) return Outcome::failed("expected a full-screen ad showing to close, got none");
    return Outcome::ok(std::string(adKindName(*showing)) + " closed");
}

Outcome rewardAd(Context& context, const std::string& type, double amount) {
    AdsStandin& ads = context.world().adsStandin();
    const auto showing = ads.showing();
    if (!showing) return Outcome::failed("expected a rewarded ad showing, got none");
    if (*showing != AdKind::Rewarded) {
        return Outcome::failed("expected a rewarded ad showing, got an " + std::string(adKindName(*showing)));
    }
    if (!ads.rewardShowing(type, amount)) {
        return Outcome::failed("expected a rewarded ad showing, got one whose reward was already earned");
    }
    return Outcome::ok();
}

Action parseAds(Words words, ParseContext& pc) {
    const std::initializer_list<std::string_view> kVerbs = {"fill",  "latency",       "open-fails", "close",
                                                            "reward", "response-info", "expiry",     "expire"};
    if (words.empty()) return pc.fail(expectedAfter(listOf(kVerbs), "ads"));
    const auto verb = choose(words[0], kVerbs, pc);
    if (!verb) return nullptr;
    const std::string said = "ads " + words[0].text;
    const Words rest = words.subspan(1);
    switch (*verb) {
        case 0: {  // fill
            const auto fill = onOff(rest, said, pc);
            if (!fill) return nullptr;
            return steer([fill = *fill](World& world) { world.adsStandin().setFill(fill); });
        }
        case 1: {  // latency
            if (!exactly(rest, 1, "a duration in seconds", said, pc)) return nullptr;
            const auto seconds = parseDecimal(rest[0]);
            if (!seconds || *seconds < 0.0) return pc.fail(expectedGot("a duration in seconds (zero or more)", rest[0]));
            return steer([seconds = *seconds](World& world) { world.adsStandin().setLatency(seconds); });
        }
        case 2: {  // open-fails
            const auto fails = onOff(rest, said, pc);
            if (!fails) return nullptr;
            return steer([fails = *fails](World& world) { world.adsStandin().setOpenFails(fails); });
        }
        case 3:  // close
            if (!exactly(rest, 0, "", said, pc)) return nullptr;
            return closeAd;
        case 4: {  // reward
            if (!exactly(rest, 2, "a reward type and an amount", said, pc)) return nullptr;
            const auto amount = parseDecimal(rest[1]);
            if (!amount) return pc.fail(expectedGot("an amount (a number)", rest[1]));
            return [type = rest[0].text, amount = *amount](Context& context) { return rewardAd(context, type, amount); };
        }
        case 5: {  // response-info
            const auto present = onOff(rest, said, pc);
            if (!present) return nullptr;
            return steer([present = *present](World& world) { world.adsStandin().setResponseInfo(present); });
        }
        case 6: {  // expiry
            if (!exactly(rest, 1, "a duration in seconds or never", said, pc)) return nullptr;
            if (!rest[0].quoted && rest[0].text == "never") {
                return steer([](World& world) { world.adsStandin().setExpiry(AdsStandin::never); });
            }
            const auto seconds = parseDecimal(rest[0]);
            if (!seconds || *seconds < 0.0) return pc.fail(expectedGot("a duration in seconds (zero or more) or never", rest[0]));
            return steer([seconds = *seconds](World& world) { world.adsStandin().setExpiry(seconds); });
        }
        default:  // expire
            if (!exactly(rest, 0, "", said, pc)) return nullptr;
            return steer([](World& world) { world.adsStandin().expireLoaded(); });
    }
}

// --- consent ---------------------------------------------------------------------------------------

Action parseConsent(Words words, ParseContext& pc) {
    const std::initializer_list<std::string_view> kVerbs = {"required", "not-required", "form", "answer", "fail", "forget"};
    if (words.empty()) return pc.fail(expectedAfter(listOf(kVerbs), "consent"));
    const auto verb = choose(words[0], kVerbs, pc);
    if (!verb) return nullptr;
    const std::string said = "consent " + words[0].text;
    const Words rest = words.subspan(1);
    switch (*verb) {
        case 0:  // required
        case 1:  // not-required
            if (!exactly(rest, 0, "", said, pc)) return nullptr;
            return steer([required = *verb == 0](World& world) { world.consentStandin().setRequired(required); });
        case 2: {  // form
            const auto available = onOff(rest, said, pc);
            if (!available) return nullptr;
            return steer([available = *available](World& world) { world.consentStandin().setFormAvailable(available); });
        }
        case 3: {  // answer
            if (!exactly(rest, 1, "obtain or dismiss", said, pc)) return nullptr;
            const auto answer = choose(rest[0], {"obtain", "dismiss"}, pc);
            if (!answer) return nullptr;
            const ConsentAnswer given = *answer == 0 ? ConsentAnswer::Obtain : ConsentAnswer::Dismiss;
            return steer([given](World& world) { world.consentStandin().answerNextForm(given); });
        }
        case 4: {  // fail
            if (!exactly(rest, 1, "update, load or show", said, pc)) return nullptr;
            const auto step = choose(rest[0], {"update", "load", "show"}, pc);
            if (!step) return nullptr;
            static constexpr ConsentStep kSteps[] = {ConsentStep::Update, ConsentStep::Load, ConsentStep::Show};
            return steer([step = kSteps[*step]](World& world) { world.consentStandin().failNext(step); });
        }
        default:  // forget
            if (!exactly(rest, 0, "", said, pc)) return nullptr;
            return steer([](World& world) { world.consentStandin().forget(); });
    }
}

// --- android ---------------------------------------------------------------------------------------

Action parseAndroid(Words words, ParseContext& pc) {
    if (words.empty()) return pc.fail(expectedAfter("start-fails", "android"));
    if (!choose(words[0], {"start-fails"}, pc)) return nullptr;
    const auto fails = onOff(words.subspan(1), "android start-fails", pc);
    if (!fails) return nullptr;
    return steer([fails = *fails](World& world) { world.androidStandin().setStartFails(fails); });
}

// --- platform --------------------------------------------------------------------------------------

Action parsePlatform(Words words, ParseContext& pc) {
    if (!exactly(words, 1, "android or editor", "platform", pc)) return nullptr;
    const auto where = choose(words[0], {"android", "editor"}, pc);
    if (!where) return nullptr;
    const platform::RunPlatform run = *where == 0 ? platform::RunPlatform::Android : platform::RunPlatform::Editor;
    return steer([run](World& world) { world.appStandin().setRunPlatform(run); });
}

// --- conditions ------------------------------------------------------------------------------------

Check parseIntents(Words words, ParseContext& pc) {
    if (!words.empty() && !words[0].quoted && words[0].text == "failed") {
        return countCheck(words.subspan(1), "intents failed", pc,
                          [](World& world) { return static_cast<std::int64_t>(world.androidStandin().failedCount()); });
    }
    return countCheck(words, "intents", pc,
                      [](World& world) { return static_cast<std::int64_t>(world.androidStandin().intentCount()); });
}

std::string showingName(const std::optional<AdKind>& kind) { return kind ? std::string(adKindName(*kind)) : "none"; }

Check parseAd(Words words, ParseContext& pc) {
    if (words.empty()) return pc.fail(expectedAfter("showing", "ad"));
    if (!choose(words[0], {"showing"}, pc)) return nullptr;
    if (!exactly(words.subspan(1), 1, "interstitial, rewarded or none", "ad showing", pc)) return nullptr;
    const auto kind = choose(words[1], {"interstitial", "rewarded", "none"}, pc);
    if (!kind) return nullptr;
    static constexpr std::optional<AdKind> kKinds[] = {AdKind::Interstitial, AdKind::Rewarded, std::nullopt};
    return [expected = kKinds[*kind]](Context& context) {
        const auto showing = context.world().adsStandin().showing();
        return Verdict::when(showing == expected, showingName(showing));
    };
}

Check parseBanner(Words words, ParseContext& pc) {
    if (!exactly(words, 1, "visible or hidden", "banner", pc)) return nullptr;
    const auto state = choose(words[0], {"visible", "hidden"}, pc);
    if (!state) return nullptr;
    return [visible = *state == 0](Context& context) {
        const bool seen = context.world().adsStandin().anyBannerVisible();
        return Verdict::when(seen == visible, seen ? "visible" : "hidden");
    };
}

Check parseConsentCondition(Words words, ParseContext& pc) {
    const std::initializer_list<std::string_view> kWhat = {"loads", "shows", "form"};
    if (words.empty()) return pc.fail(expectedAfter(listOf(kWhat), "consent"));
    const auto what = choose(words[0], kWhat, pc);
    if (!what) return nullptr;
    const std::string said = "consent " + words[0].text;
    const Words rest = words.subspan(1);
    switch (*what) {
        case 0:  // loads
            return countCheck(rest, said, pc, [](World& world) { return static_cast<std::int64_t>(world.consentStandin().formLoads()); });
        case 1:  // shows
            return countCheck(rest, said, pc, [](World& world) { return static_cast<std::int64_t>(world.consentStandin().formShows()); });
        default: {  // form
            if (!exactly(rest, 1, "visible or hidden", said, pc)) return nullptr;
            const auto state = choose(rest[0], {"visible", "hidden"}, pc);
            if (!state) return nullptr;
            return [visible = *state == 0](Context& context) {
                const bool showing = context.world().consentStandin().formShowing();
                return Verdict::when(showing == visible, showing ? "visible" : "hidden");
            };
        }
    }
}

}  // namespace

Check countCheck(Words words, std::string_view said, ParseContext& pc, std::function<std::int64_t(World&)> read) {
    if (!exactly(words, 2, "an OP and a number", said, pc)) return nullptr;
    const auto op = parseOp(words[0]);
    if (!op) return pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[0]));
    const auto number = parseInteger(words[1]);
    if (!number) return pc.fail(expectedGot("a whole number", words[1]));
    return [op = *op, number = *number, read = std::move(read)](Context& context) {
        const std::int64_t count = read(context.world());
        return Verdict::when(compare(count, op, number), std::to_string(count));
    };
}

void addServiceWords(Language& language) {
    language.addCommand({"ads", true, parseAds});
    language.addCommand({"consent", true, parseConsent});
    language.addCommand({"android", true, parseAndroid});
    language.addCommand({"platform", true, parsePlatform});
    language.addCondition({"intents", true, parseIntents});
    language.addCondition({"ad", true, parseAd});
    language.addCondition({"banner", true, parseBanner});
    language.addCondition({"consent", true, parseConsentCondition});
}

}  // namespace engine::scenario
