/*
 * Writes what the `print` words show, reading the session through the Context and sending text to
 * its output stream. The scene printer hands each living root to a shared tree walker, while the
 * single-object printer spells every living component out through the component describer.
 * Settings are read both from disk and from the run, so that values not yet flushed show up. That
 * printer asks whether a game is running before it touches the world; the link, intent and scene
 * printers take the world straight away, so their caller must make sure of a run.
 */
#include "engine/scenario/printing.hpp"

#include "engine/scene/component_kinds.hpp"
#include "engine/scene_file/scene_loader.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/values.hpp"
#include "engine/settings/stored_settings.hpp"
#include "engine/standins/android_standin.hpp"
#include "engine/standins/links_standin.hpp"

namespace engine::scenario {

// Picks one of three forms after the name: a behaviour lists the fields of its class, an engine
// component uses its kind's own describe function if there is one, and otherwise the fields in the
// kind's info. A component that is neither stays a bare name.
std::string describeComponent(const platform::Component& component) {
    std::string text = componentName(component);
    if (!component.enabled()) text += " (disabled)";
    // A behaviour's fields, or what an engine component's kind shows of it (else its settings).
    const auto* behaviour = dynamic_cast<const platform::Behaviour*>(&component);
    const ComponentKind* kind = behaviour ? nullptr : kindOf(component);
    if (kind && kind->describe) return text + kind->describe(component, showValue);
    // Past this line either `behaviour` or `kind` is set, which the choice in the loop below
    // relies on when it dereferences one of them.
    if (!behaviour && !kind) return text;
    std::string fields;
    for (const auto& field : (behaviour ? behaviour->classInfo() : kind->info).fields) {
        // An empty `fields` marks the first entry, which gets the colon; later ones get a comma. A
        // component without fields thus ends with no dangling colon.
        fields += (fields.empty() ? ": " : ", ") + field.name + " " + showValue(field.get(component));
    }
    return text + fields;
}

namespace {

using platform::SceneObject;

// Objects of the hierarchy under `object`, itself included, that are not destroyed.
std::size_t countLiving(const SceneObject& object) {
    std::size_t count = 0;
    std::vector<const SceneObject*> stack{&object};
    while (!stack.empty()) {
        const SceneObject* at = stack.back();
        stack.pop_back();
        ++count;
        for (const SceneObject* child : at->children()) {
            // Leaving out a destroyed child leaves out everything under it too. The starting
            // object is counted without this test, so callers pass only a living one.
            if (!child->destroyed()) stack.push_back(child);
        }
    }
    return count;
}

// The hierarchy under `top`, indented two spaces a level, walked with a stack of its own. Below
// the depth a scene file may reach, a hierarchy that scripts nested deeper is summed up in one
// line, so that the print stays bounded in size.
void printTree(std::ostream& out, const SceneObject& top, int topDepth) {
    std::vector<std::pair<const SceneObject*, int>> stack{{&top, topDepth}};
    while (!stack.empty()) {
        // Copied out of the stack by value, since pop_back ends the life of the entry.
        const auto [object, depth] = stack.back();
        stack.pop_back();
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        // Tested before any child is pushed, so this one line replaces the whole subtree. The
        // count includes the object itself: one with two living children and nothing below them
        // prints "... 3 more".
        if (depth > SceneLoader::kMaxDepth) {
            out << line << "... " << countLiving(*object) << " more, nested deeper than " << SceneLoader::kMaxDepth << " levels\n";
            continue;
        }
        line += object->name();
        // A template is kept to be spawned; its children are templates' parts, marked once above.
        if (object->isTemplate() && !(object->parent() && object->parent()->isTemplate())) line += " (template)";
        if (!object->activeSelf()) line += " (hidden)";
        std::string components;
        for (const auto& component : object->components()) {
            if (!component->destroyed()) components += (components.empty() ? "" : ", ") + componentName(*component);
        }
        if (!components.empty()) line += "  [" + components + "]";
        out << line << '\n';
        const auto& children = object->children();
        // The stack gives back the last entry first, so children go on in reverse: with A, B and
        // C, A is popped first and its whole subtree is printed before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (!(*it)->destroyed()) stack.emplace_back(*it, depth + 1);
        }
    }
}

}  // namespace

// Whatever is not an integer is fetched as a string, and std::get throws on another alternative,
// so a new value type needs its own branch here.
std::string showSetting(const SaveStore::Value& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    return quoteText(std::get<std::string>(value));
}

Outcome printWallet(Context& context, const std::vector<const platform::StaticInfo*>& fields) {
    if (fields.empty()) return Outcome::cannotRun("expected a wallet to print, got none: no class of the game holds one");
    std::string line = "wallet:";
    for (const platform::StaticInfo* field : fields) {
        // "wallet:" is 7 characters long, so a longer line already holds a field and needs a
        // comma. Two fields give "wallet: coins 5, gems 2".
        line += std::string(line.size() > 7 ? ", " : " ") + field->name + " " + std::to_string(walletValue(*field));
    }
    context.out() << line << '\n';
    return Outcome::ok();
}

// Lists the saved keys first, then those that only the run holds. With 100 on disk and 250 in the
// run, a key prints as "coins = 100 (the run holds 250, not flushed)"; equal values print once,
// without a note.
Outcome printSettings(Context& context) {
    const auto saved = SaveStore::readAllFromDisk(context.session().saveDir());
    // Null when no game is running; each later use of `held` tests for that.
    const SaveStore::Values* held = context.session().running() ? &context.world().storedSettings().values() : nullptr;
    std::ostream& out = context.out();
    if ((!saved || saved->empty()) && (!held || held->empty())) {
        out << "settings in the save file: none\n";
        return Outcome::ok();
    }
    out << "settings in the save file:\n";
    if (saved) {
        for (const auto& [key, value] : *saved) {
            out << "  " << key << " = " << showSetting(value);
            // Without a run this iterator is only a placeholder that must not be compared or
            // dereferenced, hence the test of `held` first in the next condition.
            const auto run = held ? held->find(key) : SaveStore::Values::const_iterator{};
            if (held && run != held->end() && run->second != value) out << " (the run holds " << showSetting(run->second) << ", not flushed)";
            out << '\n';
        }
    }
    if (held) {
        for (const auto& [key, value] : *held) {
            if (!saved || saved->find(key) == saved->end()) out << "  " << key << " not saved (the run holds " << showSetting(value) << ", not flushed)\n";
        }
    }
    return Outcome::ok();
}

Outcome printLog(Context& context) {
    const auto& history = context.session().history();
    context.out() << "log: " << history.size() << (history.size() == 1 ? " line\n" : " lines\n");
    for (const auto& line : history) context.out() << "  " << formatLogLine(line) << '\n';
    return Outcome::ok();
}

Outcome printLinks(Context& context) {
    const auto& opened = context.world().linksStandin().opened();
    context.out() << "links opened: " << opened.size() << '\n';
    for (const std::string& url : opened) context.out() << "  " << quoteText(url) << '\n';
    return Outcome::ok();
}

Outcome printIntents(Context& context) {
    const AndroidStandin& android = context.world().androidStandin();
    // Both lists share this layout: a heading with the count, then a line per intent with its type
    // in brackets if it has one, and its extras after commas.
    auto show = [&](const char* what, const std::vector<StartedIntent>& intents) {
        context.out() << what << ": " << intents.size() << '\n';
        for (const StartedIntent& intent : intents) {
            context.out() << "  " << intent.action << (intent.type.empty() ? "" : " (" + intent.type + ")");
            for (const auto& [key, value] : intent.extras) context.out() << ", " << key << " " << quoteText(value);
            context.out() << '\n';
        }
    };
    show("intents started", android.startedIntents());
    show("intents failed", android.failedIntents());
    return Outcome::ok();
}

Outcome printScene(Context& context) {
    World& world = context.world();
    std::ostream& out = context.out();
    const std::string current = world.currentScene();
    out << "scene " << (current.empty() ? std::string("(none)") : current) << '\n';
    auto printRoots = [&](const std::string& scene) {
        for (const SceneObject* root : world.roots(scene)) {
            // printTree does not test the object it starts from, so destroyed roots are dropped
            // here. Depth 1 indents roots by two spaces under their heading.
            if (!root->destroyed()) printTree(out, *root, 1);
        }
    };
    printRoots(current);
    for (const std::string& scene : world.loadedScenes()) {
        // The current scene was printed first; without this it would appear a second time, marked
        // additive.
        if (scene == current) continue;
        out << "scene " << scene << " (additive)\n";
        printRoots(scene);
    }
    if (!world.roots(World::kPersistentScene).empty()) {
        out << "persistent objects\n";
        printRoots(World::kPersistentScene);
    }
    return Outcome::ok();
}

Outcome printObject(Context& context, const SceneObject& object) {
    std::ostream& out = context.out();
    // Tells an object's own state from what it inherits: one that is active itself under an
    // inactive parent reads "hidden", one switched off itself reads "hidden (hidden itself)".
    out << object.path() << " in " << object.sceneName() << ": " << (object.activeInHierarchy() ? "visible" : "hidden")
        << (object.activeSelf() ? "" : " (hidden itself)") << ", tag " << object.tag() << ", position "
        << showValue(platform::FieldValue{object.position()}) << ", rotation "
        << showValue(platform::FieldValue{object.eulerAngles()}) << '\n';
    for (const auto& component : object.components()) {
        if (!component->destroyed()) out << "  " << describeComponent(*component) << '\n';
    }
    std::string children;
    for (const SceneObject* child : object.children()) {
        if (!child->destroyed()) children += (children.empty() ? "" : ", ") + child->name();
    }
    if (!children.empty()) out << "  children: " << children << '\n';
    return Outcome::ok();
}

}  // namespace engine::scenario
