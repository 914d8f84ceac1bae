// Commands that change what is in the world, as the game's own calls do: scene loads (replacing or
// additive) and unloads, copies of objects, components added at run time, and tags.

#include <algorithm>

#include "engine/core/access.hpp"
#include "engine/frame/world.hpp"
#include "engine/scene/component_kinds.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"

namespace engine::scenario {
namespace {

using platform::SceneObject;

// A scene name as a word: unquoted, and no path.
bool sceneName(const Word& word, ParseContext& pc) {
    if (word.quoted || word.text.find(':') != std::string::npos || !SceneLoader::nameProblem(word.text).empty()) {
        pc.fail(expectedGot("a scene name", word));
        return false;
    }
    return true;
}

// `load SCENE` asks for SCENE to replace the current scene at the end of the next frame;
// `load SCENE additive` loads it beside the others over the background frames; `unload SCENE`
// unloads an additive one. The run checks that the scene is there to be read before asking.
Action parseLoad(Words words, ParseContext& pc) {
    if (!fits(words, 1, 2, "a scene name and at most 'additive'", pc)) return nullptr;
    if (!sceneName(words[0], pc)) return nullptr;
    const bool additive = words.size() == 2;
    if (additive && (words[1].quoted || words[1].text != "additive")) return pc.fail(expectedGot("additive", words[1]));
    return [scene = words[0].text, additive](Context& context) {
        World& world = context.world();
        if (!world.sceneLoader().exists(scene)) {
            return Outcome::cannotRun("expected a scene that can be loaded, got '" + scene + "': no " +
                                      world.sceneLoader().fileName(scene));
        }
        if (additive) {
            world.loadSceneAdditive(scene);
            return Outcome::ok("asked for; it loads beside the others over the next frames");
        }
        world.loadScene(scene);
        return Outcome::ok("asked for; it replaces " + world.currentScene() + " at the end of the next frame");
    };
}

Action parseUnload(Words words, ParseContext& pc) {
    if (!fits(words, 1, 1, "a scene name", pc)) return nullptr;
    if (!sceneName(words[0], pc)) return nullptr;
    return [scene = words[0].text](Context& context) {
        World& world = context.world();
        if (!world.isLoaded(scene)) return Outcome::failed("expected a loaded scene to unload, got '" + scene + "' not loaded");
        if (scene == world.currentScene()) {
            return Outcome::cannotRun("expected an additive scene to unload, got '" + scene + "', the current scene");
        }
        world.unloadSceneAdditive(scene);
        return Outcome::ok("asked for; it goes over the next frames");
    };
}

// `spawn PATH [X Y Z]`: a copy of the object and its children, as the game's spawn makes one, at
// the original's world position or at X Y Z; the note names the copy's path.
Action parseSpawn(Words words, ParseContext& pc) {
    if (words.size() != 1 && words.size() != 4) {
        return words.empty() || words.size() > 4 ? pc.fail("expected a path and at most a position X Y Z")
                                                  : pc.fail("expected a position X Y Z after the path");
    }
    std::optional<platform::Vec3> at;
    if (words.size() == 4) {
        platform::Vec3 v{0.0f};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const auto number = parseDecimal(words[1 + axis]);
            if (!number) return pc.fail(expectedGot("three numbers X Y Z", words[1 + axis]));
            v[static_cast<int>(axis)] = static_cast<float>(*number);
        }
        at = v;
    }
    return [path = words[0].text, at](Context& context) {
        SceneObject* original = context.find(path);
        if (!original) return Outcome::cannotRun(missingObject(path));
        const auto copy = context.world().spawn(*original, at.value_or(original->position()), original->rotation());
        SceneObject* made = copy.getIfAlive();
        return Outcome::ok(made ? "made " + made->path() : std::string("made nothing"));
    };
}

// `tag PATH NAME`: the object's tag, as a designer sets it.
Action parseTag(Words words, ParseContext& pc) {
    if (!fits(words, 2, 2, "a path and a tag", pc)) return nullptr;
    if (words[1].text.empty()) return pc.fail(expectedGot("a tag", words[1]));
    return [path = words[0].text, tag = words[1].text](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        std::string was = object->tag();
        object->setTag(tag);
        return Outcome::ok("was " + was);
    };
}

// What `add` sets on the new component before it wakes: a behaviour's field, an engine kind's
// setting, or `enabled`, with the value as its words gave it.
struct Setting {
    std::string name;
    const platform::FieldInfo* field = nullptr;  // none for `enabled`
    ValueMaker value;
};

const platform::ValueType kEnabledType{platform::ValueKind::Bool, platform::ValueKind::None, {}};

// "center, size, trigger, kinematic or enabled".
std::string settingNames(const platform::ClassInfo& info, const ComponentKind* kind) {
    std::vector<std::string> names;
    for (const auto& field : info.fields) {
        if (!kind || !kind->recordsOf(field.name)) names.push_back(field.name);
    }
    names.emplace_back("enabled");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// `add PATH TYPE [NAME VALUE ...]`: a component of TYPE (an engine component kind or a behaviour
// class) added to the object as the game adds one, with the given fields or settings set before it
// wakes. A value takes the words its kind needs (three for a vector); a list takes the rest of the
// line, so it comes last.
Action parseAdd(Words words, ParseContext& pc) {
    if (words.size() < 2) return pc.fail("expected a path and a component kind");
    const std::string kindName = words[1].text;
    const platform::ClassInfo* info = words[1].quoted ? nullptr : pc.registry().find(kindName);
    installEngineKinds();  // a script is read before the world that plays it is made
    const ComponentKind* kind = info || words[1].quoted ? nullptr : componentKinds().find(kindName);
    if (!info && !kind) return pc.fail(expectedGot("a component kind (an engine component or a behaviour class)", words[1]));
    // Behaviours' fields and engine components' settings alike, as their tables bind them; a
    // setting that lists records is for scene files only.
    const platform::ClassInfo& table = info ? *info : kind->info;
    std::vector<Setting> settings;
    for (Words rest = words.subspan(2); !rest.empty();) {
        Setting setting{rest[0].text, nullptr, nullptr};
        const platform::ValueType* type = nullptr;
        if (!rest[0].quoted && setting.name == "enabled") {
            type = &kEnabledType;
        } else if ((setting.field = table.field(setting.name)) && !(kind && kind->recordsOf(setting.name))) {
            type = &setting.field->type;
        } else {
            return pc.fail("expected " + std::string(info ? "a field" : "a setting") + " of " + kindName + " (" +
                           settingNames(table, kind) + "), got " + quoteWord(rest[0]));
        }
        const std::size_t needs = type->kind == platform::ValueKind::List ? rest.size() - 1
                                  : type->kind == platform::ValueKind::Vector3 ? 3
                                                                               : 1;
        if (rest.size() - 1 < needs) {
            return pc.fail("expected " + describeKind(*type) + " for " + setting.name);
        }
        std::string error;
        setting.value = readValue(*type, rest.subspan(1, needs), error);
        if (!setting.value) return pc.fail(error + " for " + setting.name);
        settings.push_back(std::move(setting));
        rest = rest.subspan(1 + needs);
    }
    return [path = words[0].text, kindName, kind, settings = std::move(settings)](Context& context) {
        SceneObject* object = context.find(path);
        if (!object) return Outcome::cannotRun(missingObject(path));
        std::vector<platform::FieldValue> values;
        for (const Setting& setting : settings) {
            std::string unresolved;
            auto made = setting.value(context, unresolved);
            if (!made) return Outcome::cannotRun(unresolved);
            // A setting takes the values a scene file could give it.
            if (setting.field && setting.field->accepts && !setting.field->accepts(*made)) {
                return Outcome::cannotRun("expected " + setting.field->expected + " for " + setting.name + ", got " + showValue(*made));
            }
            values.push_back(std::move(*made));
        }
        const auto setup = [&](platform::Component& component) {
            for (std::size_t i = 0; i < settings.size(); ++i) {
                if (settings[i].field) {
                    settings[i].field->set(component, values[i]);
                } else {
                    Access::enabled(component) = std::get<bool>(values[i].data);
                }
            }
        };
        // Settings that depend on each other are checked as a scene file's are, before anything is added.
        if (kind && kind->check) {
            const platform::ComponentPtr built = kind->make();
            setup(*built);
            const auto given = [&](std::string_view name) {
                return std::any_of(settings.begin(), settings.end(), [&](const Setting& s) { return s.name == name; });
            };
            // A script's words are shown whole.
            const std::string error = kind->check(*built, given, [](std::string_view text) { return std::string(text); });
            if (!error.empty()) return Outcome::cannotRun(error);
        }
        const auto added = context.world().addComponent(*object, kindName, setup);
        if (!added) return Outcome::cannotRun("expected an object to add a component to, got '" + path + "' destroyed");
        return Outcome::ok("added " + kindName + " to " + object->path());
    };
}

}  // namespace

void addSceneCommands(Language& language) {
    language.addCommand({"add", true, parseAdd});
    language.addCommand({"load", true, parseLoad});
    language.addCommand({"unload", true, parseUnload});
    language.addCommand({"spawn", true, parseSpawn});
    language.addCommand({"tag", true, parseTag});
}

}  // namespace engine::scenario
