// The core conditions of the scenario language: the wallet, stored settings and the save file,
// objects and their components, scenes, time and audio, and the log.

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <regex>
#include <stdexcept>
#include <vector>

#include "engine/animation/animator.hpp"
#include "engine/animation/sound_source.hpp"
#include "engine/animation/clip_player.hpp"
#include "engine/scene/components.hpp"
#include "engine/animation/particle_effect.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/printing.hpp"
#include "engine/scenario/values.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// Largest difference that still counts as equal, inclusive: per axis for positions, and per angle
// in degrees for rotations.
constexpr float kPoseTolerance = 0.001f;

// Reads words[at] without a bounds check, so callers test the word count first. An empty result
// means the failure is already recorded in pc, and the caller only has to return nullptr.
std::optional<Op> opAt(Words words, std::size_t at, ParseContext& pc) {
    const auto op = parseOp(words[at]);
    if (!op) pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[at]));
    return op;
}

// Poses are compared within a tolerance over three axes, where an ordering has no meaning, so an
// operator such as < is refused while parsing.
std::optional<Op> equalityAt(Words words, std::size_t at, ParseContext& pc) {
    const auto op = parseOp(words[at]);
    if (op && (*op == Op::Eq || *op == Op::Ne)) return op;
    pc.fail(expectedGot("== or !=", words[at]));
    return std::nullopt;
}

// A check on the object at the path, which must exist.
template <typename F>
Check onObject(std::string path, F check) {
    // The lambda owns its path and looks the object up each time it runs. No object pointer is
    // kept between checks, so the object may appear, vanish or be replaced in the meantime. A
    // missing object gives noObject, and the inner check is not called.
    return [path = std::move(path), check = std::move(check)](Context& context) -> Verdict {
        SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        return check(context, *object);
    };
}

// --- stored settings -------------------------------------------------------------------------------

// A settings value as a script writes it: an unquoted whole number is an integer, anything else text.
struct SettingValue {
    std::optional<std::int64_t> number;
    std::string text;
};

// The text is kept even when the word is also a number. Callers look at number first and use text
// only when number is empty.
SettingValue settingValue(const Word& word) { return {parseInteger(word), word.text}; }

Check parseSetting(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a key, an OP and a value", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    return [key = words[0].text, op = *op, value = settingValue(words[2])](Context& context) {
        auto& settings = context.world().settings();
        // The way the script writes the value picks the getter: 5 reads the setting with getInt
        // and compares integers, while "5" reads it with getText and compares texts.
        if (value.number) {
            const std::int64_t stored = settings.getInt(key);
            return Verdict::when(compare(stored, op, *value.number), std::to_string(stored));
        }
        const std::string stored = settings.getText(key);
        return Verdict::when(compare(stored, op, value.text), quoteText(stored));
    };
}

// Accepts two shapes. The two-word one has to be tried before fits, which insists on three words.
Check parseSaved(Words words, ParseContext& pc) {
    // `saved KEY absent`: the save file holds no value under KEY (or there is no save file).
    if (words.size() == 2 && !words[1].quoted && words[1].text == "absent") {
        // Only an unquoted absent is the keyword. With the word quoted, the two words fall through
        // to the error below.
        return [key = words[0].text](Context& context) {
            const auto saved = context.session().saved(key);
            return Verdict::when(!saved, saved ? showSetting(*saved) : "absent");
        };
    }
    if (words.size() == 2) return pc.fail("expected a key and absent, or a key, an OP and a value");
    if (!fits(words, 3, 3, "a key, an OP and a value (or a key and absent)", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    return [key = words[0].text, op = *op, value = settingValue(words[2])](Context& context) {
        const auto saved = context.session().saved(key);
        // A missing value fails whatever the operator is, != included: `saved level != 3` does not
        // hold when nothing is saved under level. Absence has its own form, above.
        if (!saved) return Verdict::when(false, "nothing saved under '" + key + "'");
        // The kind found in the save file decides the comparison, and a number met by a text, or a
        // text by a number, is false even for !=. The stored 32-bit number is widened rather than
        // the script's narrowed, so a script value outside the 32-bit range still compares
        // correctly.
        if (const auto* number = std::get_if<std::int32_t>(&*saved)) {
            if (!value.number) return Verdict::when(false, std::to_string(*number) + " (a number, not a text)");
            return Verdict::when(compare(static_cast<std::int64_t>(*number), op, *value.number), std::to_string(*number));
        }
        // std::get throws if the value is neither kind, so a further kind of saved value would
        // need a branch before this line.
        const std::string& text = std::get<std::string>(*saved);
        if (value.number) return Verdict::when(false, quoteText(text) + " (a text, not a number)");
        return Verdict::when(compare(text, op, value.text), quoteText(text));
    };
}

// --- objects ---------------------------------------------------------------------------------------

Check parseVisible(Words words, ParseContext& pc, bool visible) {
    if (!fits(words, 1, 1, "a path", pc)) return nullptr;
    // Because this goes through onObject, a missing object does not count as hidden; it gets the
    // noObject verdict for both words.
    return onObject(words[0].text, [visible](Context&, SceneObject& object) {
        const bool active = object.activeInHierarchy();
        return Verdict::when(active == visible, active ? "visible" : "hidden");
    });
}

Check parseExists(Words words, ParseContext& pc, bool exists) {
    if (!fits(words, 1, 1, "a path", pc)) return nullptr;
    // This does its own lookup instead of using onObject, because here a missing object is an
    // answer and not an obstacle: it makes gone true and exists false.
    return [path = words[0].text, exists](Context& context) {
        const bool found = context.find(path) != nullptr;
        return Verdict::when(found == exists, found ? "it exists" : "it is gone");
    };
}

// A pattern as scripts write it: an ECMAScript regular expression that must match a whole text.
// std::regex compiles and matches by recursion, and copies a counted item once for each count, so a
// pattern is bounded before it reaches it: its length, how deep its groups nest, and the items its
// counts make ({n} of a group of m items makes n times m); a count that does not fit is refused too.
constexpr std::size_t kLongestPattern = 512;
// The pattern itself is not counted as a level. Its entry in the stack of open groups is there
// from the start, so eight nested groups pass and the ninth is refused.
constexpr std::size_t kDeepestGroups = 8;
// Exactly this many items is still accepted. Running totals are capped at one more, which is
// enough to show that the bound was passed.
constexpr std::uint64_t kMostPatternItems = 10000;
// The match recurses once or more a byte of the text: texts are matched up to this size, on a
// thread of its own whose stack holds the deepest match such a text and pattern can make.
constexpr std::size_t kLongestMatchedText = 4096;
// 256 MiB, asked for anew by each match. It belongs with the bounds on pattern and text: raising
// one of those means working out this size again.
constexpr std::size_t kMatchStackBytes = std::size_t{256} << 20;

// Why the pattern is beyond the bounds; empty when it is within them.
std::string patternProblem(std::string_view text) {
    // Each problem is worded as the thing that was expected, because pattern() passes it to
    // expectedGot to build the message.
    if (text.size() > kLongestPattern) return "a pattern of at most " + std::to_string(kLongestPattern) + " bytes";
    const std::string tooDeep = "groups nested at most " + std::to_string(kDeepestGroups) + " deep";
    const std::string tooMany = "counts that make at most " + std::to_string(kMostPatternItems) + " items";
    // The items of each open group so far; the innermost last. `last` is the item just read.
    std::vector<std::uint64_t> open{0};
    // It starts at 0, so a count with nothing before it multiplies nothing and adds nothing.
    std::uint64_t last = 0;
    // Adds items to the innermost open group and remembers them for a count that may follow.
    // Capping the sum keeps it from overflowing while leaving it above the bound.
    auto add = [&](std::uint64_t items) {
        last = items;
        open.back() = std::min(open.back() + items, kMostPatternItems + 1);
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // The escaped byte is skipped along with its backslash, so \( opens no group and \{ starts
        // no count. Longer escapes are counted high: \x41 makes three items. After a trailing
        // backslash the index lies beyond the end, which stops the loop.
        if (c == '\\') {
            ++at;
            add(1);
        } else if (c == '[') {
            // A class is one item: up to its closing bracket (one right after the opening is a member).
            std::size_t end = at + 1;
            if (end < text.size() && text[end] == '^') ++end;
            if (end < text.size() && text[end] == ']') ++end;
            while (end < text.size() && text[end] != ']') end += text[end] == '\\' ? 2 : 1;
            // Continuing from the end of the class keeps parentheses and braces inside it from
            // being read as groups or counts.
            at = end;
            add(1);
        } else if (c == '(') {
            // Tested before the push, when the size is the number of groups already open plus one
            // for the pattern itself.
            if (open.size() > kDeepestGroups) return tooDeep;
            open.push_back(0);
            last = 0;
        } else if (c == ')') {
            // Only the pattern's own entry is left, so this parenthesis closes nothing. Popping
            // here would empty the vector, and the next open.back() would be undefined.
            if (open.size() == 1) {
                add(1);  // std::regex says what is wrong with it
                continue;
            }
            // An empty group still counts as one item. Otherwise (){5000} would come to 0 items
            // however large the count.
            const std::uint64_t items = std::max<std::uint64_t>(open.back(), 1);
            open.pop_back();
            // The closed group becomes one item of its parent with all its contents as weight, so
            // a count after it multiplies the whole group.
            add(items);
        } else if (c == '{') {
            // {n}, {n,} or {n,m}: the item before it is made max(n, m) times.
            std::uint64_t most = 0;
            // Tells a real count from {} or {,}, which hold no number.
            bool digits = false;
            std::size_t end = at + 1;
            for (; end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ','); ++end) {
                if (text[end] == ',') {
                    continue;
                }
                digits = true;
                std::uint64_t number = 0;
                for (; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end) {
                    number = number * 10 + static_cast<std::uint64_t>(text[end] - '0');
                    // Checked after each digit, so number never grows past 100009 and cannot
                    // overflow however many digits are written.
                    if (number > kMostPatternItems) return "a count of at most " + std::to_string(kMostPatternItems);
                }
                // The larger bound is the one that matters: {2,5} gives 5 and {3,} gives 3.
                most = std::max(most, number);
                // The inner loop stops one past the last digit and the outer loop steps forward
                // again, so without this step back a comma or the closing brace would be skipped.
                --end;
            }
            // The position stays at the brace, so the bytes after it are scanned as ordinary
            // pattern text.
            if (!digits || end >= text.size() || text[end] != '}') {
                add(1);  // no count: std::regex says what is wrong with it
                continue;
            }
            at = end;
            // For (ab){3}, last is 2 and made is 6. A count of 0 is treated as 1, so the item
            // never weighs less than it did. The product stays far below the 64-bit limit, since
            // last is at most 10001 and most at most 10000.
            const std::uint64_t made = std::min(last * std::max<std::uint64_t>(most, 1), kMostPatternItems + 1);
            // The first copy was added when the item was read, so only the extra ones are added
            // here: 6 - 2 = 4 for (ab){3}, which brings the total to 6.
            open.back() = std::min(open.back() + (made > last ? made - last : 0), kMostPatternItems + 1);
            // A second count multiplies the result of the first: (ab){3}{2} goes from 6 to 12
            // items.
            last = made;
        } else if (c == '*' || c == '+' || c == '?' || c == '|' || c == '^' || c == '$') {
            // These add no items and leave last alone, so a count after one of them still applies
            // to the item before it. The total has not changed, so the check below can be skipped.
            continue;
        } else {
            // Counting goes by bytes, so a character encoded in several bytes makes several items.
            add(1);
        }
        // Looking after each item ends the scan as soon as a group is too large. A closed group
        // has by now been added to its parent, so the parent's total is the one tested.
        if (open.back() > kMostPatternItems) return tooMany;
    }
    return {};
}

std::optional<std::regex> pattern(const Word& word, ParseContext& pc) {
    // The bounds have to be checked before std::regex sees the text, because building the
    // expression is itself part of the work they limit.
    if (const std::string problem = patternProblem(word.text); !problem.empty()) {
        pc.fail(expectedGot(problem, word));
        return std::nullopt;
    }
    // Compiling while parsing turns a syntax error into a parse failure at the script's own word,
    // and the finished expression can then be reused for each check.
    try {
        return std::regex(word.text, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        pc.fail(expectedGot("a pattern (a regular expression)", word) + ": " + e.what());
        return std::nullopt;
    }
}

// Whether the whole text matches, worked out on a thread with a stack large enough for the match.
std::optional<bool> wholeMatch(const std::string& text, const std::regex& re) {
    // Empty means that no match was tried, which differs from false. matchVerdict reports it as
    // cannotRun, while `log matches` passes over the line.
    if (text.size() > kLongestMatchedText) return std::nullopt;
    struct Job {
        const std::string& text;
        const std::regex& re;
        bool matched = false;
        std::exception_ptr failure;
    } job{text, re, false, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The stack size is the reason for using pthreads directly: std::thread has no way to set it.
    pthread_attr_setstacksize(&attributes, kMatchStackBytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto& work = *static_cast<Job*>(argument);
            // An exception that left the thread's function would end the program, so it is stored
            // in the job and thrown again on the calling thread.
            try {
                work.matched = std::regex_match(work.text, work.re);
            } catch (...) {
                work.failure = std::current_exception();  // the library's own bound on its work
            }
            return nullptr;
        },
        &job);
    // The attributes matter only while the thread is being created, so they are released here,
    // before the throw below can leave the function.
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("cannot start a thread to match a pattern");
    // The job lives on this stack frame and refers to the caller's text and expression, so the
    // frame must not be left while the thread runs. The join also makes matched and failure safe
    // to read without a lock.
    pthread_join(thread, nullptr);
    // A failure inside the match is thrown onward and not turned into false, so it is not mistaken
    // for a text that does not match.
    if (job.failure) std::rethrow_exception(job.failure);
    return job.matched;
}

// The verdict of a match, or why the text cannot be matched.
Verdict matchVerdict(const std::string& text, const std::regex& re, std::string found) {
    // Three outcomes meet here: matched, not matched, and too long to try. The last becomes
    // cannotRun, so an oversized label is not reported as a mismatch.
    const auto matched = wholeMatch(text, re);
    if (!matched) {
        return Verdict::cannotRun("expected a text of at most " + std::to_string(kLongestMatchedText) +
                                  " bytes to match the pattern against, got one of " + std::to_string(text.size()) + " bytes");
    }
    return Verdict::when(*matched, std::move(found));
}

Check parseText(Words words, ParseContext& pc) {
    // `text PATH matches "PATTERN"`: the whole label matches the regular expression.
    if (words.size() == 3 && !words[1].quoted && words[1].text == "matches") {
        // `matches` is a keyword only when unquoted; quoted, it goes on to be read as an operator.
        // A bad pattern stops the parse here.
        auto re = pattern(words[2], pc);
        if (!re) return nullptr;
        return onObject(words[0].text, [re = std::move(*re)](Context&, SceneObject& object) {
            const auto* label = object.findComponent<platform::TextLabel>();
            if (!label) return Verdict::cannotRun(missingComponent("TextLabel", object));
            return matchVerdict(label->text(), re, quoteText(label->text()));
        });
    }
    if (!fits(words, 3, 3, "a path, an OP and a text (or a path, matches and a pattern)", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    return onObject(words[0].text, [op = *op, text = words[2].text](Context&, SceneObject& object) {
        const auto* label = object.findComponent<platform::TextLabel>();
        // An object without a label gives cannotRun for each operator, so != does not pass merely
        // because there is no text to compare.
        if (!label) return Verdict::cannotRun(missingComponent("TextLabel", object));
        return Verdict::when(compare(label->text(), op, text), quoteText(label->text()));
    });
}

Check parseField(Words words, ParseContext& pc) {
    // Three words are only the minimum needed to reach the operator. The value is whatever follows
    // it, and readFieldValue judges those words.
    if (words.size() < 3) return pc.fail("expected a path, TYPE.FIELD, an OP and a value");
    const auto named = namedField(words[1], pc);
    if (!named) return nullptr;
    // The check keeps this pointer and the field's, so both descriptions have to outlive it.
    const platform::ClassInfo* info = named->first;
    const platform::FieldInfo* field = named->second;
    const auto op = opAt(words, 2, pc);
    if (!op) return nullptr;
    // The field's type is known by now, so an operator that it does not take is refused while
    // parsing and not at the first check.
    if (!kindTakes(field->type, *op)) return pc.fail(expectedGot("== or != for " + describeKind(field->type), words[2]));
    std::string error;
    FieldValueMaker value = readFieldValue(field->type, words.subspan(3), error);
    if (!value) return pc.fail(error + " for " + words[1].text);
    return onObject(words[0].text, [info, field, op = *op, value](Context& context, SceneObject& object) {
        const platform::Component* component = componentOf(object, *info);
        if (!component) return Verdict::cannotRun(missingComponent(info->name, object));
        std::string why;
        // The expected value is made anew at each check, from the context and the object found,
        // and making it may fail. That gives cannotRun with the reason, not a false verdict.
        const auto expected = value(context, object, why);
        if (!expected) return Verdict::cannotRun(why);
        const platform::FieldValue actual = field->get(*component);
        return Verdict::when(compareValues(actual, op, *expected), showValue(actual));
    });
}

std::string showVector(platform::Vec3 v) { return showValue(platform::FieldValue{v}); }

bool sameAngle(float a, float b) {
    // Whole turns are dropped first, then the shorter way round is taken: -90 and 270 differ by
    // 360, which leaves 0, and 359.9995 and 0 differ by 359.9995 one way but only 0.0005 the
    // other.
    const float difference = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(difference, 360.0f - difference) <= kPoseTolerance;
}

// Two rotations that turn the forward and up axes alike are the same turn, whatever Euler angles
// describe them.
bool sameTurn(platform::Quat a, platform::Quat b) {
    // The length of the gap between two turned axes; for axes of length one this is about 0.0006
    // degrees.
    constexpr float kAxisTolerance = 1e-5f;
    const auto close = [](platform::Vec3 u, platform::Vec3 v) { return glm::length(u - v) <= kAxisTolerance; };
    // One axis is not enough, since a roll about forward leaves forward unchanged. Comparing
    // turned axes also treats a quaternion and its negation as equal, which comparing their
    // components would not.
    return close(platform::rotate(a, platform::kForward), platform::rotate(b, platform::kForward)) &&
           close(platform::rotate(a, platform::kUp), platform::rotate(b, platform::kUp));
}

Check parsePose(Words words, ParseContext& pc, bool rotation) {
    if (!fits(words, 5, 5, "a path, == or != and three numbers X Y Z", pc)) return nullptr;
    // The word count was settled above, so the operator at 1 and the numbers at 2 to 4 can be read
    // without further bounds checks.
    const auto op = equalityAt(words, 1, pc);
    if (!op) return nullptr;
    platform::Vec3 expected{0.0f};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto number = parseDecimal(words[2 + axis]);
        if (!number) return pc.fail(expectedGot("three numbers X Y Z", words[2 + axis]));
        expected[static_cast<int>(axis)] = static_cast<float>(*number);
    }
    return onObject(words[0].text, [op = *op, expected, rotation](Context&, SceneObject& object) {
        bool same = true;
        platform::Vec3 actual{0.0f};
        if (rotation) {
            actual = object.eulerAngles();
            for (int a = 0; a < 3; ++a) same = same && sameAngle(actual[a], expected[a]);
            // Different angles can describe one turn: (180, 0, 0) and (0, 180, 180) differ on each
            // axis yet turn an object alike. The quaternions are compared only when the angles
            // disagree.
            same = same || sameTurn(object.rotation(), platform::fromEuler(expected));
        } else {
            actual = object.position();
            // Each axis is held to the tolerance separately, not the distance between the two
            // points.
            for (int a = 0; a < 3; ++a) same = same && std::fabs(actual[a] - expected[a]) <= kPoseTolerance;
        }
        // != is the exact opposite of the tolerant ==, so a pose within the tolerance fails !=
        // even when its numbers differ slightly.
        return Verdict::when(op == Op::Eq ? same : !same, showVector(actual));
    });
}

// The clip player's state: the clip playing, or "none".
std::string clipState(const platform::ClipPlayer& player) {
    return player.currentClip().empty() ? std::string("none") : player.currentClip();
}

Check parseState(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a path, an OP and a state name", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    return onObject(words[0].text, [op = *op, state = words[2].text](Context&, SceneObject& object) {
        std::string current;
        // An Animator takes precedence when the object has both. The clip player is asked only
        // when there is no Animator, and having neither gives cannotRun.
        if (const auto* animator = object.findComponent<platform::Animator>()) {
            current = animator->currentState();
        } else if (const auto* player = object.findComponent<platform::ClipPlayer>()) {
            current = clipState(*player);
        } else {
            return Verdict::cannotRun(missingComponent("ClipPlayer or Animator", object));
        }
        return Verdict::when(compare(current, op, state), current);
    });
}

Check parseClipTime(Words words, ParseContext& pc) {
    if (!fits(words, 4, 4, "a path, a clip name, an OP and a number of seconds", pc)) return nullptr;
    const auto op = opAt(words, 2, pc);
    if (!op) return nullptr;
    const auto seconds = parseDecimal(words[3]);
    if (!seconds) return pc.fail(expectedGot("a number of seconds", words[3]));
    return onObject(words[0].text, [op = *op, clip = words[1].text, seconds = *seconds](Context&, SceneObject& object) {
        const auto* player = object.findComponent<platform::ClipPlayer>();
        if (!player) return Verdict::cannotRun(missingComponent("ClipPlayer", object));
        // The time asked for is that of the clip named in the script, which need not be the one
        // playing. An empty result is reported as a clip the player lacks, not as a time of 0.
        const std::optional<float> time = player->time(clip);
        if (!time) return Verdict::cannotRun("the ClipPlayer on '" + object.path() + "' has no clip '" + clip + "'");
        return Verdict::when(compareNumbers(*time, op, seconds), showValue(platform::FieldValue{*time}));
    });
}

// The engine's players that count their plays, in this order when an object has several.
std::optional<std::int64_t> corePlays(const SceneObject& object) {
    // The first component present decides, even when its count is 0; counts are not added up, and
    // the later kinds are not looked at.
    if (const auto* sound = object.findComponent<SoundSourceComponent>()) return sound->playCount();
    if (const auto* clips = object.findComponent<ClipPlayerComponent>()) return clips->playCount();
    if (const auto* effect = object.findComponent<ParticleEffectComponent>()) return effect->playCount();
    if (const auto* animator = object.findComponent<AnimatorComponent>()) return animator->playCount();
    return std::nullopt;
}

Check parsePlays(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a path, an OP and a number", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    const auto number = parseInteger(words[2]);
    if (!number) return pc.fail(expectedGot("a whole number", words[2]));
    return onObject(words[0].text, [op = *op, number = *number](Context& context, SceneObject& object) {
        std::optional<std::int64_t> plays;
        for (const auto& counter : context.hooks().playCounters) {
            // Registered counters go before the engine's own players, and the first to give a
            // value wins. The test is on the optional and not the number, so a count of 0 also
            // ends the search.
            if ((plays = counter(object))) break;
        }
        if (!plays) plays = corePlays(object);
        if (!plays) return Verdict::cannotRun(missingComponent("sound source, clip player, particle effect or animator", object));
        return Verdict::when(compare(*plays, op, number), std::to_string(*plays));
    });
}

// --- scenes, time and audio ------------------------------------------------------------------------

Check parseScene(Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "an OP and a scene name", pc)) return nullptr;
    const auto op = opAt(words, 0, pc);
    if (!op) return nullptr;
    return [op = *op, name = words[1].text](Context& context) {
        const std::string current = context.world().currentScene();
        // "no scene" is only for display. The comparison uses the empty name, so a script cannot
        // match this state by writing that phrase.
        return Verdict::when(compare(current, op, name), current.empty() ? "no scene" : current);
    };
}

Check parseLoaded(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a scene name", pc)) return nullptr;
    return [name = words[0].text](Context& context) {
        std::string loaded;
        // The joined names serve only the message; the verdict comes from isLoaded.
        for (const auto& scene : context.world().loadedScenes()) loaded += (loaded.empty() ? "" : ", ") + scene;
        return Verdict::when(context.world().isLoaded(name), loaded.empty() ? "no scene loaded" : "loaded: " + loaded);
    };
}

Check parseGlobal(Words words, ParseContext& pc, bool volume) {
    if (!fits(words, 2, 2, "an OP and a number", pc)) return nullptr;
    const auto op = opAt(words, 0, pc);
    if (!op) return nullptr;
    const auto number = parseDecimal(words[1]);
    if (!number) return pc.fail(expectedGot("a number", words[1]));
    return [op = *op, number = *number, volume](Context& context) {
        // The flag was fixed while parsing, but the value is read at each check, so a later change
        // of volume or time scale is seen.
        const float value = volume ? context.world().audio().volume() : context.world().time().timeScale();
        return Verdict::when(compareNumbers(value, op, number), showValue(platform::FieldValue{value}));
    };
}

// --- the log ---------------------------------------------------------------------------------------

Check parseLog(Words words, ParseContext& pc) {
    if (words.empty()) return pc.fail("expected has, lacks, count, matches or order after 'log'");
    // A quoted first word becomes an empty string, which matches no branch below and ends in the
    // error at the bottom.
    const std::string how = words[0].quoted ? std::string() : words[0].text;
    if (how == "has" || how == "lacks") {
        if (!fits(words, 2, 2, "log " + how + " and a text", pc)) return nullptr;
        return [text = words[1].text, has = how == "has"](Context& context) {
            const std::size_t count = context.session().logCount(text);
            // One lambda serves both words: has holds when the count is above zero, lacks when it
            // is zero.
            return Verdict::when((count > 0) == has, count == 0 ? "no such line" : std::to_string(count) + " such lines");
        };
    }
    if (how == "count") {
        if (!fits(words, 4, 4, "log count, a text, an OP and a number", pc)) return nullptr;
        const auto op = opAt(words, 2, pc);
        if (!op) return nullptr;
        const auto number = parseInteger(words[3]);
        if (!number) return pc.fail(expectedGot("a whole number", words[3]));
        return [text = words[1].text, op = *op, number = *number](Context& context) {
            // The count is made signed to match the script's number, so a negative number in the
            // script compares as written.
            const auto count = static_cast<std::int64_t>(context.session().logCount(text));
            return Verdict::when(compare(count, op, number), std::to_string(count));
        };
    }
    if (how == "matches") {
        // `log matches "PATTERN"`: an information or error line whose whole text matches.
        if (!fits(words, 2, 2, "log matches and a pattern", pc)) return nullptr;
        auto re = pattern(words[1], pc);
        if (!re) return nullptr;
        return [re = std::move(*re)](Context& context) {
            // Each line goes through wholeMatch and so gets a thread of its own, which makes a
            // long history costly. The scan stops at the first line that matches.
            for (const auto& line : context.session().history()) {
                // A line too long to match is no line that matches.
                if (wholeMatch(line.text, re).value_or(false)) return Verdict::when(true, line.text);
            }
            return Verdict::when(false, "no such line");
        };
    }
    if (how == "order") {
        if (words.size() < 3) return pc.fail("expected log order and two or more texts");
        std::vector<std::string> texts;
        for (std::size_t i = 1; i < words.size(); ++i) texts.push_back(words[i].text);
        // Each text must come on a line after the line of the one before it; other lines may lie between.
        return [texts](Context& context) {
            const auto& history = context.session().history();
            std::size_t found = 0;
            for (const auto& line : history) {
                // A line moves found on by at most one, so the same text given twice needs two
                // lines. For the texts A, B and the lines B, A, C, B, the first B is passed over,
                // A makes found 1 and the last B makes it 2. The bound on found guards
                // texts[found] once all are met.
                if (found < texts.size() && line.text == texts[found]) ++found;
            }
            if (found == texts.size()) return Verdict::when(true, "");
            // found is the index of the first text not met, so texts[found - 1] is the last one
            // that was. With found at 0 there is none before it, hence the separate message.
            return Verdict::when(false, found == 0 ? "no line \"" + texts[0] + "\""
                                                   : "no line \"" + texts[found] + "\" after \"" + texts[found - 1] + "\"");
        };
    }
    return pc.fail(expectedGot("has, lacks, count, matches or order", words[0]));
}

Check parseError(Words words, ParseContext& pc) {
    if (words.empty() || words[0].quoted || words[0].text != "has") {
        return words.empty() ? pc.fail("expected has after 'error'") : pc.fail(expectedGot("has", words[0]));
    }
    if (!fits(words, 2, 2, "error has and a text", pc)) return nullptr;
    return [part = words[1].text](Context& context) {
        // Called at each check, before the verdict is known and whichever way it falls.
        context.coverErrors(part);
        return Verdict::when(context.session().errorContains(part), "no error line containing it");
    };
}

}  // namespace

// The check holds field by reference, so the field must outlive it. The extra parameter keeps this
// parser from being registered directly like those below; a caller has to supply the field.
Check parseWalletCondition(const platform::StaticInfo& field, Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "an OP and a number", pc)) return nullptr;
    const auto op = opAt(words, 0, pc);
    if (!op) return nullptr;
    const auto number = parseInteger(words[1]);
    if (!number) return pc.fail(expectedGot("a whole number", words[1]));
    // The amount is read through walletValue at each check, not stored at parsing, so the verdict
    // follows the wallet as it changes.
    return [&field, op = *op, number = *number](Context&) {
        const std::int64_t value = walletValue(field);
        return Verdict::when(compare(value, op, number), std::to_string(value));
    };
}

// Opposite or related words share one parser and differ only in the bool bound here. Swapping a
// true and a false would still compile but would reverse or exchange the two conditions.
void addCoreConditions(Language& language) {
    language.addCondition({"setting", true, parseSetting});
    language.addCondition({"saved", false, parseSaved});
    language.addCondition({"visible", true, [](Words w, ParseContext& pc) { return parseVisible(w, pc, true); }});
    language.addCondition({"hidden", true, [](Words w, ParseContext& pc) { return parseVisible(w, pc, false); }});
    language.addCondition({"exists", true, [](Words w, ParseContext& pc) { return parseExists(w, pc, true); }});
    language.addCondition({"gone", true, [](Words w, ParseContext& pc) { return parseExists(w, pc, false); }});
    language.addCondition({"text", true, parseText});
    language.addCondition({"field", true, parseField});
    language.addCondition({"position", true, [](Words w, ParseContext& pc) { return parsePose(w, pc, false); }});
    language.addCondition({"rotation", true, [](Words w, ParseContext& pc) { return parsePose(w, pc, true); }});
    language.addCondition({"scene", true, parseScene});
    language.addCondition({"loaded", true, parseLoaded});
    // For parseGlobal, false reads the time scale and true the audio volume.
    language.addCondition({"timescale", true, [](Words w, ParseContext& pc) { return parseGlobal(w, pc, false); }});
    language.addCondition({"volume", true, [](Words w, ParseContext& pc) { return parseGlobal(w, pc, true); }});
    language.addCondition({"state", true, parseState});
    language.addCondition({"clip-time", true, parseClipTime});
    language.addCondition({"plays", true, parsePlays});
    language.addCondition({"log", false, parseLog});
    language.addCondition({"error", false, parseError});
}

}  // namespace engine::scenario
