#pragma once
// The words of the scenario language: a table of commands and a table of conditions, each entry a
// name with a parse function. Parsing checks a line's operands completely and turns them into what
// running the line does (an Action, or a Check for a condition), so a script is rejected before any
// of it runs. The core words live in core_commands.cpp and core_conditions.cpp, the service
// stand-ins' in service_words.cpp, the device's (clock, links, frame lengths) in device_words.cpp;
// later subsystems add theirs with addCommand / addCondition, which replace an entry of the same name.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/scenario/tokenizer.hpp"
#include "platform/registry.hpp"

namespace engine {
class World;
}

namespace engine::scenario {

class Context;
class Language;

using Words = std::span<const Word>;

enum class Status { Ok, Failed, CannotRun };

// What running a command came to. Ok carries a short note for the narration ("frame 61, 1.02 s");
// Failed and CannotRun carry the message printed after "FILE:LINE: ", which starts with "expected".
struct Outcome {
    Status status = Status::Ok;
    std::string message;

    static Outcome ok(std::string note = {}) { return {Status::Ok, std::move(note)}; }
    static Outcome failed(std::string message) { return {Status::Failed, std::move(message)}; }
    static Outcome cannotRun(std::string message) { return {Status::CannotRun, std::move(message)}; }
};

// What checking a condition found: `got` is the value seen, for "expected ..., got VALUE". A
// CannotRun verdict carries its whole `message` instead ("expected an object at 'X', got nothing");
// `waitable` marks one that waiting may cure (the object is not there yet): `wait-until` keeps
// stepping through it, `expect` stops the script.
struct Verdict {
    Status status = Status::Ok;
    std::string got;
    std::string message;
    bool waitable = false;

    bool holds() const { return status == Status::Ok; }
    static Verdict when(bool holds, std::string got) { return {holds ? Status::Ok : Status::Failed, std::move(got), {}, false}; }
    static Verdict cannotRun(std::string message) { return {Status::CannotRun, {}, std::move(message), false}; }
    // The path names no object (yet).
    static Verdict noObject(std::string_view path);
};

using Action = std::function<Outcome(Context&)>;
using Check = std::function<Verdict(Context&)>;

// What a parse function sees besides the words: the behaviour classes (to check TYPE.FIELD and
// TYPE.OP), the language (to parse a condition inside a command), and where to say what is wrong.
class ParseContext {
public:
    ParseContext(const platform::Registry& registry, const Language& language) : registry_(registry), language_(language) {}

    const platform::Registry& registry() const { return registry_; }
    // Parses a condition through the language's table; empty (with the error recorded) when malformed.
    Check condition(Words words);

    // Records what the line should have held; returns nullptr, which converts to an empty Action or
    // Check, so that parse functions can `return pc.fail("expected ...")`.
    std::nullptr_t fail(std::string expected);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    const platform::Registry& registry_;
    const Language& language_;
    std::string error_;
};

struct CommandDef {
    std::string name;
    // Whether the command needs a run going (everything but start, seed, fps, say and the like).
    bool needsRun = true;
    // Checks the words after the name and returns what running the line does.
    std::function<Action(Words, ParseContext&)> parse;
    // Whether the runner narrates the line; `say` and `print` speak for themselves.
    bool narrated = true;
};

struct ConditionDef {
    std::string name;
    bool needsRun = true;
    // Checks the words after the name (the name itself is words[-1]) and returns the check.
    std::function<Check(Words, ParseContext&)> parse;
};

class Language {
public:
    // The core commands and conditions, with those of the service stand-ins and the device.
    static Language standard();

    // Adds a word, replacing an entry of the same name (a stand-in, or the core's own).
    void addCommand(CommandDef command);
    void addCondition(ConditionDef condition);
    const CommandDef* command(std::string_view name) const;
    const ConditionDef* condition(std::string_view name) const;
    const std::map<std::string, CommandDef, std::less<>>& commands() const { return commands_; }
    const std::map<std::string, ConditionDef, std::less<>>& conditions() const { return conditions_; }
    // The word's line of help for `cityline words`: its form and what it does. A subsystem gives
    // its words theirs with describe(); the standard words have a table of their own.
    void describe(std::string name, bool condition, std::string help);
    std::string help(std::string_view name, bool condition) const;
    // The command (or condition) whose name is nearest to a misspelt one, or empty when none is
    // near enough to be what was meant ("wait-untl": "wait-until").
    std::string nearest(std::string_view name, bool condition) const;

private:
    std::map<std::string, CommandDef, std::less<>> commands_;
    std::map<std::string, ConditionDef, std::less<>> conditions_;
    std::map<std::string, std::string, std::less<>> help_[2];  // commands', conditions'
};

// The core tables and the stand-ins, split by file.
void addCoreCommands(Language& language);  // with the player's and the designers' below
void addPlayerCommands(Language& language);
void addDesignerCommands(Language& language);
void addSceneCommands(Language& language);  // load, unload, spawn, add, tag
void addCoreConditions(Language& language);
void addDeviceWords(Language& language);  // clock, url opened, frame-rate, frame-time
void addCalendarWords(Language& language);  // calendar claim, calendar available|last|cells
void addKitWords(Language& language);  // the vehicle kit: kit mode|enter|leave|throttle|..., kit driving|guard|...
void addRenderWords(Language& language);    // shader, material, sorting-order, depth-texture
void addWorldWords(Language& language);  // controller, body, seen, unseen, height
void addServiceWords(Language& language);  // ads, consent, platform, intents and their conditions
void addWriterWords(Language& language);  // setting KEY = VALUE; tag, count, static, urls
// The standard words' lines of help, by name: commands, or conditions.
const std::map<std::string, std::string, std::less<>>& standardHelp(bool conditions);
// `FIELD OP N` for a field of the wallet (see walletFields): a condition of every script parsed over
// a registry whose game registered a wallet, after the words of the table.
Check parseWalletCondition(const platform::StaticInfo& field, Words words, ParseContext& pc);

// What a line that needs a run says when none is going.
inline constexpr const char* kNoRun = "expected a run going: `start` comes first";

// --- helpers for parse functions ------------------------------------------------------------------

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

std::optional<Op> parseOp(const Word& word);
const char* opText(Op op);
template <typename T>
bool compare(const T& a, Op op, const T& b) {
    switch (op) {
        case Op::Eq: return a == b;
        case Op::Ne: return !(a == b);
        case Op::Lt: return a < b;
        case Op::Le: return a < b || a == b;
        case Op::Gt: return b < a;
        case Op::Ge: return b < a || a == b;
    }
    return false;
}
// Numbers with a tolerance: == and != within 0.001; nan == nan holds, any other comparison with
// nan does not, and an infinity equals itself.
bool compareNumbers(double a, Op op, double b);

// Decimal numbers only: an optional sign, digits, an optional fraction ("-12", "0.5", ".5").
std::optional<std::int64_t> parseInteger(const Word& word);
std::optional<double> parseDecimal(const Word& word);
// A number as a value of a field or an argument: a decimal, or `nan`, `inf`, `-inf` (also
// `infinity`, `-infinity`), so that scripts can feed a game what a broken computation would.
std::optional<double> parseNumberValue(const Word& word);

// The frame rate and the seed, by the same rules for the script words `fps` and `seed` and the
// command's options `--fps` and `--seed`: nullopt, with `error` set ("expected a frame rate from 1
// to 1000, got 'abc'"), when the word is not one.
inline constexpr int kMaxFps = 1000;
std::optional<int> readFrameRate(const Word& word, std::string& error);
std::optional<std::uint64_t> readSeed(const Word& word, std::string& error);

// "an integer, got 'ten'" style pieces for messages.
std::string quoteWord(const Word& word);
std::string quoteText(std::string_view text);

// "Type.member", split at the first dot; nullopt when either side is empty.
std::optional<std::pair<std::string, std::string>> splitMember(const Word& word);
// What a line's TYPE.FIELD names: a behaviour class or an engine component kind, and its field (as
// fieldOwner and fieldOf find them); nullopt, with the failure recorded, when it names neither.
std::optional<std::pair<const platform::ClassInfo*, const platform::FieldInfo*>> namedField(const Word& word, ParseContext& pc);

// Whether there are `least` to `most` words; false, with "expected USAGE" (or "expected nothing
// more after USAGE, got 'x'") recorded, when there are not.
bool fits(Words words, std::size_t least, std::size_t most, std::string_view usage, ParseContext& pc);

// "OP N" after what the line has said (`said`, "consent loads"): a check of the whole number that
// `read` gives of the running world ("expected nothing more after 'intents == 1', got 'x'").
Check countCheck(Words words, std::string_view said, ParseContext& pc, std::function<std::int64_t(World&)> read);

// Shorthand for the common parse failures.
std::string expectedGot(std::string_view what, const Word& word);
std::string expectedAfter(std::string_view what, std::string_view after);

}  // namespace engine::scenario
