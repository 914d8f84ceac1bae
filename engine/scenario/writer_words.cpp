// Words for writing acceptance scenarios: a stored setting written before a run (`setting KEY =
// VALUE`), an object's tag (`tag PATH OP NAME`), objects counted by name (`count "NAME" OP N`), a
// class's static field (`static TYPE.FIELD OP VALUE`) and the links opened (`urls OP N`).

#include <limits>

#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/printing.hpp"
#include "engine/scenario/values.hpp"
#include "engine/settings/save_store.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// `setting KEY = VALUE`: an unquoted whole number is stored as an integer (within 32 bits), any
// other value as text. With no run going it goes straight into the save file, as a value an
// earlier run left; during a run the game's settings take it, to be flushed as the game flushes.
Action parseSettingCommand(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a key, = and a value", pc)) return nullptr;
    if (words[0].text.empty()) return pc.fail(expectedGot("a key", words[0]));
    if (words[1].quoted || words[1].text != "=") return pc.fail(expectedGot("=", words[1]));
    SaveStore::Value value = words[2].text;
    if (const auto number = parseInteger(words[2])) {
        if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max()) {
            return pc.fail(expectedGot("a whole number within 32 bits (-2147483648 to 2147483647), or a quoted text", words[2]));
        }
        value = static_cast<std::int32_t>(*number);
    }
    return [key = words[0].text, value](Context& context) {
        if (context.session().running()) {
            platform::Settings& settings = context.world().settings();
            if (const auto* number = std::get_if<std::int32_t>(&value)) settings.setInt(key, *number);
            else settings.setText(key, std::get<std::string>(value));
            return Outcome::ok("set in the run's settings, flushed as the game flushes");
        }
        std::vector<std::string> problems;
        std::unique_ptr<SaveStore> store = SaveStore::open(context.session().saveDir(), problems);
        std::string error;
        if (!store || !store->write({{key, value}}, error) || !store->close(error)) {
            std::string why = !problems.empty() ? problems.front() : error;
            return Outcome::cannotRun("expected a save file that can be written, got: " + why);
        }
        return Outcome::ok("stored in the save file: " + key + " = " + showSetting(value));
    };
}

std::optional<Op> opAt(Words words, std::size_t at, ParseContext& pc) {
    const auto op = parseOp(words[at]);
    if (!op) pc.fail(expectedGot("an OP (==, !=, <, <=, >, >=)", words[at]));
    return op;
}

// `tag PATH OP NAME`: the object's tag, compared as a text.
Check parseTag(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "a path, an OP and a tag", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    return [path = words[0].text, op = *op, tag = words[2].text](Context& context) {
        const SceneObject* object = context.find(path);
        if (!object) return Verdict::noObject(path);
        return Verdict::when(compare(object->tag(), op, tag), object->tag());
    };
}

// The live objects of every loaded scene (and the persistent ones) named so: templates, kept to
// be spawned, and what was destroyed do not count.
std::int64_t countNamed(World& world, const std::string& name) {
    std::int64_t count = 0;
    std::vector<const SceneObject*> stack;
    std::vector<std::string> scenes = world.loadedScenes();
    scenes.emplace_back(World::kPersistentScene);
    for (const std::string& scene : scenes) {
        for (const SceneObject* root : world.roots(scene)) stack.push_back(root);
    }
    while (!stack.empty()) {
        const SceneObject* object = stack.back();
        stack.pop_back();
        if (object->destroyed() || object->isTemplate()) continue;
        if (object->name() == name) ++count;
        for (const SceneObject* child : object->children()) stack.push_back(child);
    }
    return count;
}

// `count NAME OP N`: how many live objects bear the name, wherever they sit.
Check parseCount(Words words, ParseContext& pc) {
    if (!fits(words, 3, 3, "an object name, an OP and a number", pc)) return nullptr;
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    const auto number = parseInteger(words[2]);
    if (!number) return pc.fail(expectedGot("a whole number", words[2]));
    return [name = words[0].text, op = *op, number = *number](Context& context) {
        const std::int64_t count = countNamed(context.world(), name);
        return Verdict::when(compare(count, op, number), std::to_string(count));
    };
}

// `static TYPE.FIELD OP VALUE`: a static field a class binds, by its kind, as `field` compares.
Check parseStatic(Words words, ParseContext& pc) {
    if (words.size() < 3) return pc.fail("expected TYPE.FIELD, an OP and a value");
    const auto member = splitMember(words[0]);
    if (!member) return pc.fail(expectedGot("TYPE.FIELD (a behaviour class and its static field)", words[0]));
    const platform::ClassInfo* info = pc.registry().find(member->first);
    if (!info) return pc.fail("expected a behaviour class, got '" + member->first + "'");
    const platform::StaticInfo* field = info->staticField(member->second);
    if (!field) {
        std::string names;
        for (const auto& known : info->statics) names += (names.empty() ? "" : ", ") + known.name;
        return pc.fail("expected a static field of " + info->name + " (" + (names.empty() ? std::string("it binds none") : names) +
                       "), got '" + member->second + "'");
    }
    const auto op = opAt(words, 1, pc);
    if (!op) return nullptr;
    if (!kindTakes(field->type, *op)) return pc.fail(expectedGot("== or != for " + describeKind(field->type), words[1]));
    std::string error;
    ValueMaker value = readValue(field->type, words.subspan(2), error);
    if (!value) return pc.fail(error + " for " + words[0].text);
    return [field, op = *op, value](Context& context) {
        std::string why;
        const auto expected = value(context, why);
        if (!expected) return Verdict::cannotRun(why);
        const platform::FieldValue actual = field->get();
        return Verdict::when(compareValues(actual, op, *expected), showValue(actual));
    };
}

}  // namespace

void addWriterWords(Language& language) {
    language.addCommand({"setting", false, parseSettingCommand});
    language.addCondition({"tag", true, parseTag});
    language.addCondition({"count", true, parseCount});
    // Statics outlive runs, so they are read whether or not one is going.
    language.addCondition({"static", false, parseStatic});
    language.addCondition({"urls", true, [](Words words, ParseContext& pc) {
                               return countCheck(words, "urls", pc, [](World& world) {
                                   return static_cast<std::int64_t>(world.linksStandin().opened().size());
                               });
                           }});
}

}  // namespace engine::scenario
