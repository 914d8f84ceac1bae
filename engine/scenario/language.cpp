/*
 * Keeps the tables that map a word to its command or condition, and the small readers of
 * operators, numbers and names that the word parsers share. Parsing and running are separate
 * steps: a parser checks its words at once and returns a closure, which later reads the world
 * through a Context. A parser that can't go on leaves a message in the ParseContext and returns
 * null, so helpers here report failure by recording text, not by throwing. Registration comes
 * first, since lookups, spelling hints and parsing all work from the filled tables.
 */
#include "engine/scenario/language.hpp"

#include <algorithm>
#include <charconv>
#include <vector>
#include <cmath>
#include <limits>

#include "engine/scenario/context.hpp"
#include "engine/scenario/lookup.hpp"

namespace engine::scenario {

Verdict Verdict::noObject(std::string_view path) {
    return {Status::CannotRun, "no object at '" + std::string(path) + "'", missingObject(path), true};
}

// The language's own conditions are looked up first, so a wallet field of the same name is reached
// only when no condition has it. A quoted first word is neither, and gets no spelling hint.
Check ParseContext::condition(Words words) {
    if (words.empty()) return fail("expected a condition");
    const ConditionDef* def = language_.condition(words[0].text);
    Check check;
    // Stays true for wallet conditions, which have no definition to say otherwise.
    bool needsRun = true;
    if (def && !words[0].quoted) {
        check = def->parse(words.subspan(1), *this);
        needsRun = def->needsRun;
    } else if (const platform::StaticInfo* field = words[0].quoted ? nullptr : walletField(registry_, words[0].text)) {
        check = parseWalletCondition(*field, words.subspan(1), *this);
    } else {
        const std::string near = words[0].quoted ? std::string() : language_.nearest(words[0].text, true);
        return fail(expectedGot("a condition", words[0]) + (near.empty() ? "" : " (did you mean `" + near + "`?)"));
    }
    // A check built after a message was recorded is dropped as well, so a half-wrong line never
    // yields something runnable.
    if (failed() || !check) return nullptr;
    if (!needsRun) return check;
    // Whether a run is going is known only when the check is evaluated, so the test is wrapped
    // around it here. Conditions registered with needsRun false, such as `clock`, are returned
    // bare and work before the first `start`.
    return [check = std::move(check)](Context& context) {
        if (!context.session().running()) return Verdict::cannotRun(kNoRun);
        return check(context);
    };
}

// Keeps the first message, which lies closest to the cause; later ones are ignored. The null
// pointer result converts to both Action and Check, so a parser can write `return pc.fail(...)`.
std::nullptr_t ParseContext::fail(std::string expected) {
    if (error_.empty()) error_ = std::move(expected);
    return nullptr;
}

// The order matters only if two groups register the same name: the later definition then replaces
// the earlier one.
Language Language::standard() {
    Language language;
    addCoreCommands(language);
    addCoreConditions(language);
    addDeviceWords(language);
    addCalendarWords(language);
    addKitWords(language);
    addRenderWords(language);
    addWorldWords(language);
    addServiceWords(language);
    addWriterWords(language);
    return language;
}

void Language::addCommand(CommandDef command) {
    // The key needs its own copy, because the definition, name included, is moved into the table
    // in the same call.
    std::string name = command.name;
    commands_.insert_or_assign(std::move(name), std::move(command));
}

void Language::addCondition(ConditionDef condition) {
    std::string name = condition.name;
    conditions_.insert_or_assign(std::move(name), std::move(condition));
}

void Language::describe(std::string name, bool condition, std::string help) {
    help_[condition ? 1 : 0].insert_or_assign(std::move(name), std::move(help));
}

// Help given through describe() wins over the standard table; a name found in neither gives an
// empty string.
std::string Language::help(std::string_view name, bool condition) const {
    const auto& own = help_[condition ? 1 : 0];
    if (const auto found = own.find(name); found != own.end()) return found->second;
    const auto& table = standardHelp(condition);
    const auto it = table.find(name);
    return it == table.end() ? std::string() : it->second;
}

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) from one word to the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the fewest edits that turn the first i letters of a into the first j of b. The
    // first column and row are pure deletions and insertions, so every later cell can build on its
    // neighbours.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours count as one edit: `clcok` is 1 away from `clock`, where
            // substitutions alone would make it 2. The tests on i and j keep the indices from
            // going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string Language::nearest(std::string_view name, bool condition) const {
    // Words longer than any of the language's are no misspelling of one; this also bounds the work.
    constexpr std::size_t kLongest = 64;
    if (name.empty() || name.size() > kLongest) return {};
    std::string best;
    std::size_t bestDistance = 0;
    auto consider = [&](const std::string& candidate) {
        const std::size_t distance = editDistance(name, candidate);
        // Near enough: a third of the word's letters, at least one, at most three.
        const std::size_t allowed = std::clamp<std::size_t>(std::max(name.size(), candidate.size()) / 3, 1, 3);
        // For `clok` against `clock` the limit is 5 / 3 = 1 and the distance is 1, so it is
        // offered. An empty best means nothing was accepted yet, and the strict comparison lets
        // the earlier entry win a tie.
        if (distance <= allowed && (best.empty() || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    };
    if (condition) {
        for (const auto& entry : conditions_) consider(entry.first);
    } else {
        for (const auto& entry : commands_) consider(entry.first);
    }
    return best;
}

const CommandDef* Language::command(std::string_view name) const {
    const auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

const ConditionDef* Language::condition(std::string_view name) const {
    const auto it = conditions_.find(name);
    return it == conditions_.end() ? nullptr : &it->second;
}

std::optional<Op> parseOp(const Word& word) {
    // A quoted "==" is text, not an operator.
    if (word.quoted) return std::nullopt;
    static constexpr std::pair<std::string_view, Op> kOps[] = {{"==", Op::Eq}, {"!=", Op::Ne}, {"<", Op::Lt},
                                                               {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
    for (const auto& [text, op] : kOps) {
        if (word.text == text) return op;
    }
    return std::nullopt;
}

const char* opText(Op op) {
    switch (op) {
        case Op::Eq: return "==";
        case Op::Ne: return "!=";
        case Op::Lt: return "<";
        case Op::Le: return "<=";
        case Op::Gt: return ">";
        case Op::Ge: return ">=";
    }
    return "?";
}

bool compareNumbers(double a, Op op, double b) {
    // Not-a-number equals only itself and is neither less nor more than anything; infinities
    // equal themselves (their difference is no number).
    if (std::isnan(a) || std::isnan(b)) {
        const bool both = std::isnan(a) && std::isnan(b);
        return op == Op::Eq ? both : op == Op::Ne ? !both : false;
    }
    constexpr double kTolerance = 0.001;
    // Numbers within 0.001 count as equal, and the orderings below respect that: 1.0005 against 1
    // is ==, <= and >=, but not >. Without `!equal`, both == and > would hold for it.
    const bool equal = a == b || std::fabs(a - b) <= kTolerance;
    switch (op) {
        case Op::Eq: return equal;
        case Op::Ne: return !equal;
        case Op::Lt: return a < b && !equal;
        case Op::Le: return a < b || equal;
        case Op::Gt: return a > b && !equal;
        case Op::Ge: return a > b || equal;
    }
    return false;
}

namespace {

// Whether the text is a decimal number as scenarios write them; `whole` asks for no fraction.
bool isDecimal(std::string_view text, bool whole) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
    if (at < text.size() && text[at] == '.' && !whole) {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
    }
    // Needs at least one digit and nothing left over: `5.`, `.5` and `-3` pass, while `.`, `-` and
    // `1e5` don't.
    return digits > 0 && at == text.size();
}

}  // namespace

std::optional<std::int64_t> parseInteger(const Word& word) {
    if (word.quoted || !isDecimal(word.text, true)) return std::nullopt;
    std::string_view text = word.text;
    // std::from_chars takes a minus sign but not a plus, so the plus goes first. isDecimal has
    // already made sure the text isn't empty.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for 64 bits end here as an error from std::from_chars, not as a wrapped
    // value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(const Word& word) {
    // The shape is tested first because std::from_chars would also accept exponents, `inf` and
    // `nan`.
    if (word.quoted || !isDecimal(word.text, false)) return std::nullopt;
    std::string_view text = word.text;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Adds the non-finite spellings that parseDecimal refuses. They must match exactly: `+inf` and
// `NaN` fall through and give nullopt.
std::optional<double> parseNumberValue(const Word& word) {
    if (word.quoted) return std::nullopt;
    if (word.text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (word.text == "inf" || word.text == "infinity") return std::numeric_limits<double>::infinity();
    if (word.text == "-inf" || word.text == "-infinity") return -std::numeric_limits<double>::infinity();
    return parseDecimal(word);
}

std::optional<int> readFrameRate(const Word& word, std::string& error) {
    const auto fps = parseInteger(word);
    // The range is tested on the 64-bit value, before it is narrowed to int.
    if (!fps || *fps < 1 || *fps > kMaxFps) {
        error = expectedGot("a frame rate from 1 to " + std::to_string(kMaxFps), word);
        return std::nullopt;
    }
    return static_cast<int>(*fps);
}

// Reads straight into an unsigned value, since parseInteger stops at the signed maximum and seeds
// may use the upper half too.
std::optional<std::uint64_t> readSeed(const Word& word, std::string& error) {
    std::string_view text = word.text;
    if (!word.quoted && text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t seed = 0;
    // A lone `+` leaves empty text, which isDecimal refuses before front() is reached. The minus
    // test turns down `-0` as well as `-5`.
    const bool digits = !word.quoted && isDecimal(text, true) && text.front() != '-';
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (!digits || status != std::errc() || end != text.data() + text.size()) {
        error = expectedGot("a seed (a whole number from 0 to " + std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")", word);
        return std::nullopt;
    }
    return seed;
}

// Quoted words are spelled by spell() and bare ones put in single quotes, so a message shows which
// kind was written.
std::string quoteWord(const Word& word) { return word.quoted ? spell(word) : "'" + word.text + "'"; }

std::string quoteText(std::string_view text) { return spell(Word{std::string(text), true}); }

std::optional<std::pair<std::string, std::string>> splitMember(const Word& word) {
    // Splits at the first dot, so `a.b.c` gives `a` and `b.c`. A dot at either end would leave an
    // empty part and is refused.
    const auto dot = word.text.find('.');
    if (word.quoted || dot == std::string::npos || dot == 0 || dot + 1 == word.text.size()) return std::nullopt;
    return std::pair{word.text.substr(0, dot), word.text.substr(dot + 1)};
}

// Resolves the owner before the field, and each failing step records its own message, so the
// caller has only to return null.
std::optional<std::pair<const platform::ClassInfo*, const platform::FieldInfo*>> namedField(const Word& word, ParseContext& pc) {
    const auto member = splitMember(word);
    if (!member) {
        pc.fail(expectedGot("TYPE.FIELD (a behaviour class or a component kind, and its field)", word));
        return std::nullopt;
    }
    const platform::ClassInfo* info = fieldOwner(pc.registry(), member->first);
    if (!info) {
        pc.fail("expected a behaviour class or a component kind, got '" + member->first + "'");
        return std::nullopt;
    }
    const platform::FieldInfo* field = fieldOf(*info, member->second);
    if (!field) {
        pc.fail("expected a field of " + info->name + ", got '" + member->second + "'");
        return std::nullopt;
    }
    return std::pair{info, field};
}

// False means the message is already recorded. With least and most both 2, a third word is
// reported as words[2], the first one too many.
bool fits(Words words, std::size_t least, std::size_t most, std::string_view usage, ParseContext& pc) {
    if (words.size() < least) {
        pc.fail("expected " + std::string(usage));
        return false;
    }
    if (words.size() > most) {
        pc.fail(expectedGot("nothing more after " + std::string(usage), words[most]));
        return false;
    }
    return true;
}

std::string expectedGot(std::string_view what, const Word& word) {
    return "expected " + std::string(what) + ", got " + quoteWord(word);
}

std::string expectedAfter(std::string_view what, std::string_view after) {
    return "expected " + std::string(what) + " after '" + std::string(after) + "'";
}

}  // namespace engine::scenario
