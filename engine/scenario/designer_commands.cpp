// The designers' commands: operations and fields of behaviours, objects shown, hidden, moved and
// turned, and the global time scale.

#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// Reads exactly words[0] to words[2] without checking the length, so the caller must have made
// sure of three words; parsePlace does it with fits. The first word that is no number is reported
// through pc, and the caller then only has to return nullptr.
std::optional<platform::Vec3> threeNumbers(Words words, ParseContext& pc) {
    platform::Vec3 v{0.0f};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto number = parseDecimal(words[axis]);
        if (!number) {
            pc.fail(expectedGot("three numbers X Y Z", words[axis]));
            return std::nullopt;
        }
        v[static_cast<int>(axis)] = static_cast<float>(*number);
    }
    return v;
}

// The behaviour class and its member named by TYPE.NAME, checked against the registry.
const platform::ClassInfo* classOf(const Word& word, ParseContext& pc, std::string& member, std::string_view kind) {
    const auto split = splitMember(word);
    if (!split) {
        pc.fail(expectedGot("TYPE." + std::string(kind) + " (a behaviour class and its " + std::string(kind) + ")", word));
        return nullptr;
    }
    const platform::ClassInfo* info = pc.registry().find(split->first);
    if (!info) {
        // Quotes just the part before the member, since that is what the registry was asked for.
        pc.fail("expected a behaviour class, got '" + split->first + "'");
        return nullptr;
    }
    // Written on success only; after a null return the caller must not use member.
    member = split->second;
    return info;
}

// The behaviour of the class on the object at the path, or why there is none.
platform::Behaviour* behaviourAt(Context& context, const std::string& path, const platform::ClassInfo& info, Outcome& why) {
    SceneObject* object = context.find(path);
    if (!object) {
        why = Outcome::cannotRun(missingObject(path));
        return nullptr;
    }
    platform::Behaviour* behaviour = behaviourOf(*object, info.name);
    // why is filled in only when the result is null, so callers test the pointer first and return
    // why as it is.
    if (!behaviour) why = Outcome::cannotRun(missingComponent(info.name, *object));
    return behaviour;
}

// What the text alone can settle (class, operation, kind of argument) is checked here, so a
// misspelt name fails at parsing. The object is looked up each time the action runs, so its path
// need not exist yet when the line is parsed. In `call a/b Door.open 3`, words[0] is the path a/b,
// words[1] is split into Door and open, and rest holds 3.
Action parseCall(Words words, ParseContext& pc) {
    if (words.size() < 2) return pc.fail("expected a path and TYPE.OP");
    std::string opName;
    const platform::ClassInfo* info = classOf(words[1], pc, opName, "OP");
    if (!info) return nullptr;
    const platform::OpInfo* op = info->op(opName);
    if (!op) return pc.fail("expected an operation of " + info->name + ", got '" + opName + "'");
    const Words rest = words.subspan(2);
    // Stays empty for an operation without an argument; the action tests it to tell the two cases
    // apart.
    ValueMaker arg;
    if (op->arg.kind == platform::ValueKind::None) {
        if (!rest.empty()) return pc.fail(expectedGot("nothing after " + words[1].text + " (it takes no argument)", rest[0]));
    } else {
        std::string error;
        arg = readValue(op->arg, rest, error);
        if (!arg) return pc.fail(error + " for the argument of " + words[1].text);
    }
    // info and op are captured as plain pointers, so the registry's entries must outlive the
    // action.
    return [path = words[0].text, info, op, arg](Context& context) {
        Outcome why;
        platform::Behaviour* target = behaviourAt(context, path, *info, why);
        if (!target) return why;
        // An operation without an argument is called with this default value.
        platform::FieldValue value;
        if (arg) {
            std::string error;
            // The value is made at run time from the context and can fail even though its text
            // parsed; the operation is then not called.
            auto made = arg(context, error);
            if (!made) return Outcome::cannotRun(error);
            value = std::move(*made);
        }
        context.world().callOperation(*target, *op, value);
        return Outcome::ok();
    };
}

// A behaviour's field or an engine component's setting, by the name a scene file gives it, set as
// a designer sets it in an inspector: checked as the scene file checks it, and the component's
// system told (a collider is looked at again at the next step, with no hook fired for the change).
Action parseSet(Words words, ParseContext& pc) {
    if (words.size() < 2) return pc.fail("expected a path, TYPE.FIELD and a value");
    const auto named = namedField(words[1], pc);
    if (!named) return nullptr;
    const platform::ClassInfo* info = named->first;
    const platform::FieldInfo* field = named->second;
    if (!field->set && field != &enabledField()) return pc.fail("expected a field of " + info->name + ", got '" + splitMember(words[1])->second + "'");
    std::string error;
    FieldValueMaker value = readFieldValue(field->type, words.subspan(2), error);
    if (!value) return pc.fail(error + " for " + words[1].text);
    return [path = words[0].text, member = words[1].text, info, field, value](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        platform::Component* target = componentOf(*object, *info);
        if (!target) return Outcome::cannotRun(missingComponent(info->name, *object));
        std::string unresolved;
        auto made = value(context, *object, unresolved);
        if (!made) return Outcome::cannotRun(unresolved);
        const std::string was = showValue(field->get(*target));
        if (field == &enabledField()) {
            // As game code enables it: its hooks and its system hear of it.
            context.world().setEnabled(*target, std::get<bool>(made->data));
            return Outcome::ok("was " + was);
        }
        const std::string refused = context.world().changeSetting(*target, *field, *made, showValue(*made));
        if (!refused.empty()) return Outcome::cannotRun(member + ": " + refused);
        return Outcome::ok("was " + was);
    };
}

// Serves both `show` and `hide`; active is fixed when the line is parsed.
Action parseShow(Words words, ParseContext& pc, bool active) {
    if (!fits(words, 1, 1, "a path", pc)) return nullptr;
    return [path = words[0].text, active](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        context.world().setActive(*object, active);
        return Outcome::ok();
    };
}

// Serves both `move` and `turn`. The numbers replace the position or the angles instead of adding
// to them, so running the action twice leaves the same result as once.
Action parsePlace(Words words, ParseContext& pc, bool rotation) {
    if (!fits(words, 4, 4, "a path and three numbers X Y Z", pc)) return nullptr;
    const auto v = threeNumbers(words.subspan(1), pc);
    if (!v) return nullptr;
    return [path = words[0].text, v = *v, rotation](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        if (rotation) {
            object->setEulerAngles(v);
        } else {
            object->setPosition(v);
        }
        return Outcome::ok();
    };
}

// The global time scale, as a debugger sets it: the frames from the next on last that many times
// their real time in game time (0 stands game time still; 3600 makes a frame of 1/60 s a minute).
// Capped well inside what a frame time can hold.
constexpr double kMaxTimeScale = 1e6;

Action parseTimeScale(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a time scale", pc)) return nullptr;
    const auto scale = parseDecimal(words[0]);
    // Both ends are allowed: 0 and 1000000 pass, -0.5 and 1000001 do not. The message spells the
    // limit out, so it has to change along with kMaxTimeScale.
    if (!scale || *scale < 0.0 || *scale > kMaxTimeScale) return pc.fail(expectedGot("a time scale from 0 to 1000000", words[0]));
    return [scale = static_cast<float>(*scale)](Context& context) {
        platform::Time& time = context.world().time();
        // Read before the new scale is set, and wrapped as a FieldValue so that showValue spells
        // it as it does for `set`.
        const std::string was = showValue(platform::FieldValue{time.timeScale()});
        time.setTimeScale(scale);
        return Outcome::ok("was " + was);
    };
}

}  // namespace

// The flag is true for each command here, and all their actions work on the world or the objects
// in it; `clock`, which touches only the session's device clock, is registered with false.
void addDesignerCommands(Language& language) {
    language.addCommand({"call", true, parseCall});
    language.addCommand({"set", true, parseSet});
    // The lambda fixes the third argument, since a command's parser is given only the words and
    // the parse context.
    language.addCommand({"show", true, [](Words w, ParseContext& pc) { return parseShow(w, pc, true); }});
    language.addCommand({"hide", true, [](Words w, ParseContext& pc) { return parseShow(w, pc, false); }});
    language.addCommand({"move", true, [](Words w, ParseContext& pc) { return parsePlace(w, pc, false); }});
    language.addCommand({"turn", true, [](Words w, ParseContext& pc) { return parsePlace(w, pc, true); }});
    language.addCommand({"timescale", true, parseTimeScale});
}

}  // namespace engine::scenario
