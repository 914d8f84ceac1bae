// The core commands of the scenario language: runs, time, expectations, narration, the wallet and
// printing. The player's commands and the designers' live in their own files.

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/scenario/context.hpp"
#include "engine/scenario/printing.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"

namespace engine::scenario {
namespace {

// In seconds; used by wait-until when the script gives no max.
constexpr double kDefaultWaitLimit = 60.0;

// Reads a whole number from least to most, both included. On anything else it reports `what`
// against the word through pc and returns nothing, so a caller only has to give up.
std::optional<std::int64_t> wholeNumber(const Word& word, std::int64_t least, std::int64_t most, std::string_view what,
                                        ParseContext& pc) {
    const auto number = parseInteger(word);
    if (!number || *number < least || *number > most) {
        pc.fail(expectedGot(what, word));
        return std::nullopt;
    }
    return number;
}

// Zero is a valid duration; a negative or unreadable one is reported through pc and gives nothing.
std::optional<double> seconds(const Word& word, ParseContext& pc) {
    const auto number = parseDecimal(word);
    if (!number || *number < 0.0) {
        pc.fail(expectedGot("a duration in seconds (zero or more)", word));
        return std::nullopt;
    }
    return number;
}

// --- runs ------------------------------------------------------------------------------------------

Outcome startRun(Context& context, const std::string& scene, bool restart) {
    // Dropped before loading, so that a key tapped in the old run is not released in the new one.
    context.forgetInput();
    const bool loaded = restart ? context.session().restart(scene) : context.session().start(scene);
    if (!loaded) {
        const auto& history = context.session().history();
        // The session returns only success or failure here, so the newest history line serves as
        // the reason.
        const std::string why = history.empty() ? std::string("no reason given") : history.back().text;
        return Outcome::cannotRun("expected a scene that loads, got: " + why);
    }
    // Must follow a successful load, as it records the new world's scene and frame count for the
    // first-frame remark.
    context.runStarted();
    return Outcome::ok(context.world().currentScene() + " loaded");
}

// Serves both start and restart. The name is checked while parsing; the returned action does the
// loading. With no word given, an empty name goes to the session.
Action parseStart(Words words, ParseContext& pc, bool restart) {
    if (!fits(words, 0, 1, "at most a scene name", pc)) return nullptr;
    std::string scene = words.empty() ? std::string() : words[0].text;
    // A scene is named, never given as a path.
    if (!words.empty() && !SceneLoader::nameProblem(scene).empty()) {
        return pc.fail(expectedGot("a scene name", words[0]));
    }
    return [scene, restart](Context& context) { return startRun(context, scene, restart); };
}

Action parseKill(Words words, ParseContext& pc) {
    if (!fits(words, 0, 0, "'kill' alone", pc)) return nullptr;
    return [](Context& context) {
        context.forgetInput();
        context.session().kill();
        return Outcome::ok("the run died; nothing more was flushed");
    };
}

// --- time ------------------------------------------------------------------------------------------

Action parseFps(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a frame rate", pc)) return nullptr;
    std::string error;
    const auto fps = readFrameRate(words[0], error);
    if (!fps) return pc.fail(error);
    return [fps = *fps](Context& context) {
        context.session().setFps(fps);
        // The rate is set on the session even with no run going; there is just no world yet to
        // compare it with.
        if (!context.session().running()) return Outcome::ok();
        const World& world = context.world();
        // The world may step at another rate than the one set: with fps 30 and a world at 60, the
        // outcome reads "steps at 60, the rate the game asks for".
        if (world.frameRate() == fps) return Outcome::ok("steps at " + std::to_string(fps));
        return Outcome::ok("steps at " + std::to_string(world.frameRate()) + ", the rate the game asks for");
    };
}

Action parseSeed(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a seed", pc)) return nullptr;
    std::string error;
    const auto seed = readSeed(words[0], error);
    if (!seed) return pc.fail(error);
    return [seed = *seed](Context& context) {
        context.session().setSeed(seed);
        return Outcome::ok();
    };
}

Action parseFrames(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a number of frames", pc)) return nullptr;
    // The upper bound is the largest int, so the cast below loses nothing.
    const auto count = wholeNumber(words[0], 0, std::numeric_limits<int>::max(), "a number of frames (zero or more)", pc);
    if (!count) return nullptr;
    return [count = static_cast<int>(*count)](Context& context) {
        context.advance(count);
        return Outcome::ok(context.clockNote());
    };
}

Action parseWait(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a duration in seconds", pc)) return nullptr;
    const auto duration = seconds(words[0], pc);
    if (!duration) return nullptr;
    return [duration = *duration](Context& context) {
        // Turned into frames when the action runs, not when it is parsed, because an earlier fps
        // command may have changed the rate.
        context.advance(context.framesFor(duration));
        return Outcome::ok(context.clockNote());
    };
}

// Splits off an optional trailing `max <seconds>`, parses the rest as a condition, and returns an
// action that alternates checking and playing one frame until the condition holds or the limit is
// used up.
Action parseWaitUntil(Words words, ParseContext& pc) {
    double limit = kDefaultWaitLimit;
    // For a line ending in `max 5`, the word before the last is the keyword and 5 the limit. A
    // quoted "max" stays part of the condition.
    if (words.size() >= 2 && !words[words.size() - 2].quoted && words[words.size() - 2].text == "max") {
        const auto given = seconds(words.back(), pc);
        if (!given) return nullptr;
        limit = *given;
        words = words.first(words.size() - 2);
    }
    // Spelled after the limit is cut off, so the failure message names the condition alone and
    // adds the limit itself.
    const std::string text = spellAll(words);
    Check check = pc.condition(words);
    if (!check) return nullptr;
    return [check = std::move(check), text, limit](Context& context) {
        const int most = context.framesFor(limit);
        // Checks before it plays, so a condition that already holds takes 0 frames. With most = 3
        // it checks at frames 0, 1, 2 and 3 and plays three frames; each way out is a return in
        // the body.
        for (int frame = 0;; ++frame) {
            Verdict verdict = check(context);
            if (verdict.holds()) {
                return Outcome::ok("held after " + std::to_string(frame) + (frame == 1 ? " frame, " : " frames, ") + context.clockNote() +
                                   context.firstFrameNote());
            }
            // A check that cannot run yet but is waitable goes on to the next frame; one that is
            // not waitable ends the wait at once.
            if (verdict.status == Status::CannotRun && !verdict.waitable) return Outcome::cannotRun(verdict.message);
            // Without this, advance() would return without playing and the loop would count frames
            // that never happened. The outcome is ok because stopping is left to the runner.
            if (context.interrupted()) return Outcome::ok();
            // Tested after the check, so a condition that comes true on the very last frame still
            // passes.
            if (frame == most) {
                char within[32];
                // %g drops trailing zeros, so 60.0 reads as "60".
                std::snprintf(within, sizeof within, "%g", limit);
                return Outcome::failed("expected " + text + " within " + within + " s, got " + verdict.got);
            }
            context.advance(1);
        }
    };
}

// --- checks and printing ---------------------------------------------------------------------------

Action parseExpect(Words words, ParseContext& pc) {
    // Kept for the failure message; the condition is parsed once here and evaluated each time the
    // action runs.
    const std::string text = spellAll(words);
    Check check = pc.condition(words);
    if (!check) return nullptr;
    return [check = std::move(check), text](Context& context) {
        const Verdict verdict = check(context);
        switch (verdict.status) {
            case Status::Ok: {
                // A condition may pass only because the scene has not played yet, so the outcome
                // says when that is so.
                const std::string note = context.firstFrameNote();
                return note.empty() ? Outcome::ok("ok") : Outcome::ok("ok" + note);
            }
            case Status::Failed: return Outcome::failed("expected " + text + ", got " + verdict.got);
            case Status::CannotRun: break;
        }
        return Outcome::cannotRun(verdict.message);
    };
}

Action parsePrint(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "wallet, settings, log, scene, links, intents or a path", pc)) return nullptr;
    const std::string what = words[0].text;
    // A quoted word is taken as a path, so an object named like a keyword, such as "log", can
    // still be printed.
    const bool quoted = words[0].quoted;
    return [what, quoted, fields = walletFields(pc.registry())](Context& context) {
        if (!quoted && what == "wallet") return printWallet(context, fields);
        if (!quoted && what == "settings") return printSettings(context);
        if (!quoted && what == "log") return printLog(context);
        // The wallet, settings and log are handled above and need no run; everything from here on
        // reads the running world.
        if (!context.session().running()) return Outcome::cannotRun(kNoRun);
        if (!quoted && what == "scene") return printScene(context);
        if (!quoted && what == "links") return printLinks(context);
        if (!quoted && what == "intents") return printIntents(context);
        platform::SceneObject* object = context.find(what);
        if (!object) return Outcome::cannotRun(missingObject(what));
        return printObject(context, *object);
    };
}

Action parseSay(Words words, ParseContext& pc) {
    if (words.empty()) return pc.fail("expected the text to say");
    std::string text;
    // Words are joined by single spaces, whatever spacing the script had between them.
    for (const Word& word : words) text += (text.empty() ? "" : " ") + word.text;
    return [text](Context& context) {
        context.say(text);
        return Outcome::ok();
    };
}

// A wallet field through the game's own adder, so totals stay within the game's range.
Action parseGive(Words words, ParseContext& pc) {
    const std::string names = walletFieldNames(pc.registry());
    const std::string fields = "a wallet field (" + (names.empty() ? std::string("none registered") : names) + ")";
    if (!fits(words, 2, 2, fields + " and an amount", pc)) return nullptr;
    // A quoted word is never looked up as a field and so ends in the error below.
    const platform::StaticInfo* field = words[0].quoted ? nullptr : walletField(pc.registry(), words[0].text);
    if (!field) return pc.fail(expectedGot(fields, words[0]));
    const auto amount = parseInteger(words[1]);
    if (!amount) return pc.fail(expectedGot("an amount (a whole number)", words[1]));
    return [field, amount = *amount](Context&) {
        // The adder takes 32 bits, so the amount is clamped first: 3000000000 becomes 2147483647,
        // where a bare cast would wrap to a negative number.
        constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
        const std::int64_t before = walletValue(*field);
        // The adder keeps a total within its range; an amount beyond it reaches the same end.
        field->add(static_cast<std::int32_t>(std::clamp(amount, lowest, highest)));
        // The total is read again after adding, so the line shows what the wallet really holds,
        // which may differ from the old total plus the amount.
        return Outcome::ok(field->name + " " + std::to_string(before) + " -> " + std::to_string(walletValue(*field)));
    };
}

}  // namespace

// Registers the player, designer and scene commands first, then the ones above. start and restart
// share one parser and differ in the flag their lambdas pass.
void addCoreCommands(Language& language) {
    addPlayerCommands(language);
    addDesignerCommands(language);
    addSceneCommands(language);
    language.addCommand({"start", false, [](Words w, ParseContext& pc) { return parseStart(w, pc, false); }});
    language.addCommand({"restart", true, [](Words w, ParseContext& pc) { return parseStart(w, pc, true); }});
    language.addCommand({"kill", true, parseKill});
    language.addCommand({"fps", false, parseFps});
    language.addCommand({"seed", false, parseSeed});
    language.addCommand({"frames", true, parseFrames});
    language.addCommand({"wait", true, parseWait});
    language.addCommand({"wait-until", true, parseWaitUntil});
    language.addCommand({"expect", false, parseExpect});
    language.addCommand({"print", false, parsePrint, false});
    language.addCommand({"say", false, parseSay, false});
    language.addCommand({"give", true, parseGive});
}

}  // namespace engine::scenario
