/*
 * Turns the text of a scene into a checked SceneDoc, or into one error message that says what is
 * wrong and where. SceneLoader picks the text, from an added source or from disk, and parse()
 * hands the JSON tree to a Checker. The Checker works in passes over shared state: animators, then
 * the object tree, then a path index, then components, and last the questions that need every
 * component in place. Each pass relies on what the earlier ones stored, so their order matters.
 * The first problem found throws a SceneError, which parse() catches and returns as text, so a
 * half-filled document never leaves.
 */
#include "engine/scene_loader.hpp"

#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/components.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine {
namespace {

using nlohmann::json;

// Thrown inside the checker only; read() turns it into the error text.
struct SceneError {
    std::string message;
};

// Keeps quoted values short in messages: 40 bytes or fewer are shown whole, while a 41-byte dump
// becomes its first 37 bytes plus "...", which is 40 again.
std::string shortDump(const json& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// The wording is made to follow "got" in a message. nlohmann keeps signed and unsigned integers as
// separate types, and both reach the default branch.
const char* jsonKind(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "true or false";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a number";
        default: return "an integer";
    }
}

// Ties a "type" name in the file to an engine kind. The prototype is a sample instance that
// reference targets are tested against, so a reference can be checked before any real component is
// built.
struct EngineKindEntry {
    std::string_view name;
    EngineKind kind;
    const platform::Component* prototype;
};

// The prototypes are function statics, so the pointers in the table stay valid once it is built.
// Box and sphere share one collider prototype: a reference that accepts it is satisfied by either
// shape. A new engine kind needs a row here, or its type name is refused as unknown.
const std::vector<EngineKindEntry>& engineKinds() {
    static const HeadlessTextLabel label;
    static const HeadlessButton button;
    static const HeadlessAnimator animator;
    static const HeadlessSoundSource sound;
    static const HeadlessCollider collider;
    static const std::vector<EngineKindEntry> kinds{
        {"TextLabel", EngineKind::TextLabel, &label},
        {"Button", EngineKind::Button, &button},
        {"Animator", EngineKind::Animator, &animator},
        {"SoundSource", EngineKind::SoundSource, &sound},
        {"BoxCollider", EngineKind::BoxCollider, &collider},
        {"SphereCollider", EngineKind::SphereCollider, &collider},
    };
    return kinds;
}

// Holds the state of one check and is good for a single call, because check() moves the finished
// document out. It keeps only a view of the file name and pointers into the JSON tree, so both
// must outlive the call.
class Checker {
public:
    Checker(const platform::Registry& registry, std::string_view file) : registry_(registry), file_(file) {}

    SceneDoc check(std::string_view sceneName, const json& root) {
        doc_.name = std::string(sceneName);
        if (!root.is_object()) fail("", "expected an object with \"objects\", got " + std::string(jsonKind(root)));
        for (const auto& [key, value] : root.items()) {
            if (key != "objects" && key != "animators") fail("", "unknown key '" + key + "'");
        }
        // Animators come first because an Animator component looks its controller up by name while
        // components are read.
        if (auto it = root.find("animators"); it != root.end()) readAnimators(*it);
        const auto objects = root.find("objects");
        if (objects == root.end() || !objects->is_array()) fail("", "expected a list \"objects\"");
        // First the tree, so that every path can be resolved; then the components.
        std::vector<const json*> sources;
        for (const auto& object : *objects) readNode(object, -1, sources);
        buildPathIndex();
        // sources[i] is the JSON object that became node i. The node list no longer grows at this
        // point, so the indexes in the path index stay right.
        for (std::size_t i = 0; i < sources.size(); ++i) readComponents(static_cast<std::int32_t>(i), *sources[i]);
        checkTargets();
        return std::move(doc_);
    }

private:
    // Leaves by throwing, and callers count on that: the code after a failed test runs only when
    // the test passed. An empty object path marks an error of the file as a whole and drops the
    // "object '...'" part of the message.
    [[noreturn]] void fail(const std::string& objectPath, const std::string& what) const {
        std::string message(file_);
        if (!objectPath.empty()) message += ": object '" + objectPath + "'";
        throw SceneError{message + ": " + what};
    }

    // Walks up the parent links and puts each name in front: a node "Coins" under "Canvas" starts
    // as "Coins" and becomes "Canvas/Coins". The walk ends at a root, whose parent is -1.
    std::string pathOf(std::int32_t node) const {
        std::string path = doc_.nodes[node].name;
        for (std::int32_t up = doc_.nodes[node].parent; up >= 0; up = doc_.nodes[up].parent) {
            path = doc_.nodes[up].name + "/" + path;
        }
        return path;
    }

    // Builds one controller per named state machine and checks its state names before storing it.
    // The table holds shared pointers, so Animator components naming the same entry share one
    // controller.
    void readAnimators(const json& animators) {
        if (!animators.is_object()) fail("", "\"animators\": expected an object of state machines");
        for (const auto& [name, machine] : animators.items()) {
            const std::string where = "animator '" + name + "'";
            if (!machine.is_object()) fail("", where + ": expected an object");
            auto controller = std::make_shared<platform::AnimatorController>();
            controller->name = name;
            for (const auto& [key, value] : machine.items()) {
                if (key != "default" && key != "states") fail("", where + ": unknown key '" + key + "'");
            }
            const auto states = machine.find("states");
            // An empty list is refused too, since front() below needs at least one state.
            if (states == machine.end() || !states->is_array() || states->empty()) {
                fail("", where + ": expected a list \"states\"");
            }
            for (const auto& state : *states) {
                platform::AnimatorState s;
                if (!state.is_object() || !state.contains("name") || !state["name"].is_string()) {
                    fail("", where + ": each state needs a \"name\"");
                }
                for (const auto& [key, value] : state.items()) {
                    if (key == "name") {
                        s.name = value.get<std::string>();
                    } else if (key == "duration" && value.is_number()) {
                        s.duration = value.get<float>();
                    } else if (key == "loop" && value.is_boolean()) {
                        s.loop = value.get<bool>();
                    } else if (key == "next" && value.is_string()) {
                        s.next = value.get<std::string>();
                    } else {
                        // A known key with a value of the wrong type also lands here, because each
                        // branch above tests the name and the type together.
                        fail("", where + ": state '" + s.name + "': unknown or malformed key '" + key + "'");
                    }
                }
                controller->states.push_back(std::move(s));
            }
            // The first state listed is the default unless the file names another one.
            controller->defaultState = controller->states.front().name;
            if (auto it = machine.find("default"); it != machine.end()) {
                if (!it->is_string()) fail("", where + ": \"default\": expected a state name");
                controller->defaultState = it->get<std::string>();
            }
            if (!controller->state(controller->defaultState)) {
                fail("", where + ": default state '" + controller->defaultState + "' is not one of its states");
            }
            // This waits until every state is in the list, so that "next" may name a state further
            // down. An empty "next" is not looked up.
            for (const auto& s : controller->states) {
                if (!s.next.empty() && !controller->state(s.next)) {
                    fail("", where + ": state '" + s.name + "' returns to unknown state '" + s.next + "'");
                }
            }
            animators_[name] = std::move(controller);
        }
    }

    // The size is tested before the elements are touched, so a shorter list is never indexed past
    // its end. On failure the result is a plain Vec3{} and only `ok` tells, so a caller must test
    // it before relying on the value. Integers are accepted and converted to float.
    static platform::Vec3 readVec3(const json& value, bool& ok) {
        ok = value.is_array() && value.size() == 3 && value[0].is_number() && value[1].is_number() && value[2].is_number();
        return ok ? platform::Vec3{value[0].get<float>(), value[1].get<float>(), value[2].get<float>()} : platform::Vec3{};
    }

    // Adds the object and then its subtree, depth first, so a parent always has a lower index than
    // its children. With "Canvas" holding "Coins" and followed by a second root "Shop", the
    // indexes are 0, 1 and 2.
    void readNode(const json& object, std::int32_t parent, std::vector<const json*>& sources) {
        const std::string parentPath = parent >= 0 ? pathOf(parent) + "/" : std::string();
        if (!object.is_object()) fail("", "expected an object in the list of " + (parent >= 0 ? "children of '" + pathOf(parent) + "'" : std::string("objects")));
        const auto nameIt = object.find("name");
        if (nameIt == object.end() || !nameIt->is_string() || nameIt->get_ref<const std::string&>().empty()) {
            fail(parentPath.empty() ? "" : pathOf(parent), "an object needs a non-empty \"name\"");
        }
        const auto index = static_cast<std::int32_t>(doc_.nodes.size());
        // This reference is good only until the list grows again, which reading a child does. The
        // index keeps working, so the loop below goes through it.
        NodeDoc& node = doc_.nodes.emplace_back();
        node.name = nameIt->get<std::string>();
        node.parent = parent;
        // '/' separates the names in a path, so a name holding one could not be told from a parent
        // and its child.
        if (node.name.find('/') != std::string::npos || node.name.find(':') != std::string::npos) {
            fail(parentPath + node.name, "an object's name cannot hold '/' or ':'");
        }
        // Added in step with the new node, which keeps sources and doc_.nodes parallel;
        // readComponents is later called with matching indexes from both.
        sources.push_back(&object);
        const std::string path = parentPath + node.name;
        const json* children = nullptr;
        for (const auto& [key, value] : object.items()) {
            bool ok = true;
            // The name is already taken, and components wait for the path index, because their
            // reference fields are resolved through it.
            if (key == "name" || key == "components") {
                continue;
            } else if (key == "tag") {
                ok = value.is_string();
                if (ok) doc_.nodes[index].tag = value.get<std::string>();
            } else if (key == "active") {
                ok = value.is_boolean();
                if (ok) doc_.nodes[index].active = value.get<bool>();
            } else if (key == "position") {
                doc_.nodes[index].position = readVec3(value, ok);
            } else if (key == "rotation") {
                const platform::Vec3 euler = readVec3(value, ok);
                if (ok) doc_.nodes[index].rotation = platform::fromEuler(euler);
            } else if (key == "scale") {
                doc_.nodes[index].scale = readVec3(value, ok);
            } else if (key == "children") {
                ok = value.is_array();
                // Only remembered here and read after the loop, so the object's own keys are all
                // checked before any of its children. A value that is not a list fails below
                // before this pointer is used.
                children = &value;
            } else {
                fail(path, "unknown key '" + key + "'");
            }
            if (!ok) {
                const char* expected = key == "tag" ? "a text" : key == "active" ? "true or false" : key == "children" ? "a list" : "three numbers";
                fail(path, "'" + key + "': expected " + std::string(expected) + ", got " + shortDump(value));
            }
        }
        if (children) {
            for (const auto& child : *children) readNode(child, index, sources);
        }
    }

    // Two objects with the same path are not an error in themselves; only a reference to that path
    // is. If nodes 0 and 3 are both "Coin", the entry starts as 0 and turns into kAmbiguous.
    void buildPathIndex() {
        paths_.reserve(doc_.nodes.size());
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            std::string path = pathOf(static_cast<std::int32_t>(i));
            auto [it, added] = paths_.try_emplace(std::move(path), static_cast<std::int32_t>(i));
            // A path shared by two objects stays known, as ambiguous.
            if (!added) it->second = kAmbiguous;
        }
    }

    // The node a reference path names.
    std::int32_t resolve(const std::string& where, const std::string& field, const std::string& path) const {
        // Both failures throw, so what is returned is a real node index and can be used on
        // doc_.nodes without another test.
        const auto it = paths_.find(path);
        if (it == paths_.end()) fail(where, field + ": path '" + path + "' names no object");
        if (it->second == kAmbiguous) fail(where, field + ": path '" + path + "' names more than one object");
        return it->second;
    }

    // A target that means the object itself needs no component. Otherwise one match is enough: a
    // behaviour is judged by the prototype of its class, an engine component by the table
    // prototype of its kind. The answer is final only once the components of all nodes have been
    // read.
    bool nodeHas(std::int32_t node, const platform::RefTarget& target) const {
        if (target.namesObject) return true;
        for (const auto& component : doc_.nodes[node].components) {
            if (component.kind == EngineKind::Behaviour) {
                if (target.accepts(*component.behaviour->prototype)) return true;
            } else {
                for (const auto& entry : engineKinds()) {
                    if (entry.kind == component.kind && target.accepts(*entry.prototype)) return true;
                }
            }
        }
        return false;
    }

    // Gives the name used in messages and the one expected after '#' in a reference. A type the
    // registry knows goes by its class name, others by their platform type name.
    std::string targetName(const platform::RefTarget& target) const {
        if (const auto* info = registry_.find(*target.type)) return info->name;
        return platform::typeNameOf(*target.type);
    }

    PendingValue readRef(const std::string& where, const std::string& field, const json& value,
                         const platform::RefTarget& target) {
        // null is how a file writes an empty handle. An empty text is not the same: it is looked
        // up as a path and refused, since no object has an empty name.
        if (value.is_null()) return {PendingRef{-1, target}};
        if (!value.is_string()) fail(where, field + ": expected an object path, got " + shortDump(value));
        std::string path = value.get<std::string>();
        // For "Canvas/Coins#TextLabel" the '#' is at 12, so the kind is "TextLabel" and the path
        // shrinks to "Canvas/Coins". The kind only confirms the field's own type and cannot choose
        // a different one.
        if (const auto hash = path.find('#'); hash != std::string::npos) {
            const std::string kind = path.substr(hash + 1);
            path.resize(hash);
            if (kind != targetName(target)) {
                fail(where, field + ": names a " + kind + " where a " + targetName(target) + " is expected");
            }
        }
        const std::int32_t node = resolve(where, field, path);
        // Components of the target may come later in the file; checked once all are read.
        pendingChecks_.push_back({where, field, path, node, target});
        return {PendingRef{node, target}};
    }

    // Converts one JSON value to the kind a field or an operation argument declares. Lists and
    // references are handled here as well, so a reference inside a list gets the same deferred
    // check as a single one.
    PendingValue readValue(const std::string& where, const std::string& field, const json& value,
                           platform::ValueKind kind, const platform::ValueType& type) {
        using platform::ValueKind;
        // Does not return, because fail() throws; each conversion below relies on the test before
        // it.
        auto wrong = [&]() {
            fail(where, field + ": expected " + std::string(platform::kindName(kind)) + ", got " + shortDump(value));
        };
        switch (kind) {
            case ValueKind::Int: {
                // A number written with a fraction, such as 1.0, is stored as a float by the JSON
                // library and is refused here, even when its value is whole.
                if (!value.is_number_integer()) wrong();
                // Unsigned values are compared as unsigned first. Read straight as a signed 64-bit
                // number, 18446744073709551615 would turn into -1 and pass the range test.
                // 2147483647 is accepted and 2147483648 is refused.
                if (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                               : (value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                                  value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())) {
                    fail(where, field + ": " + shortDump(value) + " does not fit a 32-bit integer");
                }
                return {static_cast<std::int32_t>(value.get<std::int64_t>())};
            }
            case ValueKind::Float:
                if (!value.is_number()) wrong();
                return {value.get<float>()};
            case ValueKind::Bool:
                if (!value.is_boolean()) wrong();
                return {value.get<bool>()};
            case ValueKind::Text:
                if (!value.is_string()) wrong();
                return {value.get<std::string>()};
            case ValueKind::Vector3: {
                bool ok = false;
                const platform::Vec3 v = readVec3(value, ok);
                if (!ok) wrong();
                return {v};
            }
            case ValueKind::Ref:
                return readRef(where, field, value, type.ref);
            case ValueKind::List: {
                if (!value.is_array()) wrong();
                std::vector<PendingValue> items;
                items.reserve(value.size());
                for (std::size_t i = 0; i < value.size(); ++i) {
                    // The index becomes part of the field label, so a bad third element is
                    // reported with "[2]" after the field name.
                    items.push_back(readValue(where, field + "[" + std::to_string(i) + "]", value[i], type.element, type));
                }
                return {std::move(items)};
            }
            case ValueKind::None: break;
        }
        // Reached for the kind None, which no JSON value can satisfy. The return below is there
        // for the compiler, which cannot tell that the lambda throws.
        wrong();
        return {};
    }

    void readComponents(std::int32_t index, const json& object) {
        const auto it = object.find("components");
        if (it == object.end()) return;
        const std::string where = pathOf(index);
        if (!it->is_array()) fail(where, "'components': expected a list, got " + shortDump(*it));
        for (const auto& component : *it) {
            if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) {
                fail(where, "each component needs a \"type\"");
            }
            const std::string& type = component["type"].get_ref<const std::string&>();
            ComponentDoc doc;
            // The registry is asked first, so a behaviour class that shares its name with an
            // engine kind takes precedence.
            if (const auto* info = registry_.find(type)) {
                doc.behaviour = info;
                readBehaviour(where, *info, component, doc);
            } else {
                const EngineKindEntry* entry = nullptr;
                for (const auto& e : engineKinds()) {
                    if (e.name == type) entry = &e;
                }
                if (!entry) fail(where, "unknown component type '" + type + "'");
                doc.kind = entry->kind;
                readEngineComponent(where, *entry, component, doc);
            }
            doc_.nodes[index].components.push_back(std::move(doc));
        }
    }

    // Only keys present in the file end up in doc.fields; a field left out has no entry.
    // nlohmann's default object is sorted by key, so the entries follow key order and not the
    // order written in the file.
    void readBehaviour(const std::string& where, const platform::ClassInfo& info, const json& component, ComponentDoc& doc) {
        for (const auto& [key, value] : component.items()) {
            // "type" and "enabled" are taken before the field lookup, so a class field with either
            // name cannot be set from a scene file.
            if (key == "type") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) fail(where, "behaviour '" + info.name + "' 'enabled': expected true or false, got " + shortDump(value));
                doc.enabled = value.get<bool>();
                continue;
            }
            const platform::FieldInfo* field = info.field(key);
            if (!field) fail(where, "behaviour '" + info.name + "' has no field '" + key + "'");
            doc.fields.emplace_back(field, readValue(where, "behaviour '" + info.name + "' field '" + key + "'", value,
                                                     field->type.kind, field->type));
        }
    }

    // Reads one handler of a button's click list. The class and its operation can be settled at
    // once from the registry, but whether the target object carries that behaviour is left to
    // checkTargets(), as its components may not have been read yet.
    void readHandler(const std::string& where, const std::string& label, const json& handler, ComponentDoc& doc) {
        if (!handler.is_object()) fail(where, label + ": expected an object with \"target\", \"behaviour\" and \"op\"");
        for (const auto& [key, value] : handler.items()) {
            if (key != "target" && key != "behaviour" && key != "op" && key != "arg") fail(where, label + ": unknown key '" + key + "'");
        }
        for (const char* key : {"target", "behaviour", "op"}) {
            if (!handler.contains(key) || !handler[key].is_string()) fail(where, label + ": \"" + key + "\" must be a text");
        }
        HandlerDoc h;
        h.node = resolve(where, label, handler["target"].get<std::string>());
        const std::string className = handler["behaviour"].get<std::string>();
        h.behaviour = registry_.find(className);
        if (!h.behaviour) fail(where, label + ": unknown behaviour '" + className + "'");
        const std::string opName = handler["op"].get<std::string>();
        h.op = h.behaviour->op(opName);
        if (!h.op) fail(where, label + ": behaviour '" + className + "' has no operation '" + opName + "'");
        const auto arg = handler.find("arg");
        // The argument has to match the operation both ways: one that is not wanted is refused,
        // and a missing one is an error too, so h.arg stays empty exactly when the operation takes
        // nothing.
        if (h.op->arg.kind == platform::ValueKind::None) {
            if (arg != handler.end()) fail(where, label + ": operation '" + opName + "' takes no argument");
        } else {
            if (arg == handler.end()) fail(where, label + ": operation '" + opName + "' needs an argument: " + platform::kindName(h.op->arg.kind));
            h.arg = readValue(where, label + " arg", *arg, h.op->arg.kind, h.op->arg);
        }
        pendingHandlers_.push_back({where, label, handler["target"].get<std::string>(), h.node, h.behaviour});
        doc.handlers.push_back(std::move(h));
    }

    // Each setting is matched together with the kind it belongs to, so "text" on a Button falls
    // through to the "has no setting" error instead of being dropped.
    void readEngineComponent(const std::string& where, const EngineKindEntry& entry, const json& component, ComponentDoc& doc) {
        const std::string kind(entry.name);
        for (const auto& [key, value] : component.items()) {
            // Throws when `ok` is false, which is what makes the get<>() calls after it valid.
            auto expect = [&](bool ok, const char* what) {
                if (!ok) fail(where, kind + " '" + key + "': expected " + what + ", got " + shortDump(value));
            };
            if (key == "type") continue;
            if (key == "enabled") {
                expect(value.is_boolean(), "true or false");
                doc.enabled = value.get<bool>();
            } else if (entry.kind == EngineKind::TextLabel && key == "text") {
                expect(value.is_string(), "a text");
                doc.text = value.get<std::string>();
            } else if (entry.kind == EngineKind::Button && key == "interactable") {
                expect(value.is_boolean(), "true or false");
                doc.interactable = value.get<bool>();
            } else if (entry.kind == EngineKind::Button && key == "onClick") {
                expect(value.is_array(), "a list of handlers");
                for (std::size_t i = 0; i < value.size(); ++i) {
                    readHandler(where, "Button onClick[" + std::to_string(i) + "]", value[i], doc);
                }
            } else if (entry.kind == EngineKind::Animator && key == "controller") {
                expect(value.is_string(), "the name of an animator");
                const auto it = animators_.find(value.get<std::string>());
                if (it == animators_.end()) fail(where, "Animator 'controller': no animator named '" + value.get<std::string>() + "' in this file");
                // Shares the controller built by readAnimators() and does not copy it.
                doc.controller = it->second;
            } else if (entry.kind == EngineKind::SoundSource && key == "playOnWake") {
                expect(value.is_boolean(), "true or false");
                doc.playOnWake = value.get<bool>();
            } else if ((entry.kind == EngineKind::BoxCollider || entry.kind == EngineKind::SphereCollider) &&
                       (key == "center" || key == "size" || key == "radius" || key == "trigger" || key == "kinematic")) {
                bool ok = true;
                if (key == "center") {
                    doc.center = readVec3(value, ok);
                } else if (key == "size" && entry.kind == EngineKind::BoxCollider) {
                    doc.size = readVec3(value, ok);
                    // Zero is allowed on each axis and a negative extent is not: [1, 0, 1] passes,
                    // [1, -1, 1] fails. The leading `ok` keeps the type error from being hidden by
                    // the zeros readVec3() returns.
                    ok = ok && doc.size.x >= 0 && doc.size.y >= 0 && doc.size.z >= 0;
                } else if (key == "radius" && entry.kind == EngineKind::SphereCollider) {
                    ok = value.is_number() && value.get<float>() >= 0.0f;
                    if (ok) doc.radius = value.get<float>();
                } else if (key == "trigger" || key == "kinematic") {
                    ok = value.is_boolean();
                    if (ok) (key == "trigger" ? doc.trigger : doc.kinematic) = value.get<bool>();
                } else {
                    // Stops a box given a "radius" and a sphere given a "size", which the outer
                    // condition lets through for both shapes.
                    fail(where, kind + " has no setting '" + key + "'");
                }
                expect(ok, key == "radius" ? "a number of 0 or more" : key == "trigger" || key == "kinematic" ? "true or false" : key == "size" ? "three numbers of 0 or more" : "three numbers");
            } else {
                fail(where, kind + " has no setting '" + key + "'");
            }
        }
    }

    // Checks what could only be checked once every component was read.
    void checkTargets() const {
        for (const auto& check : pendingChecks_) {
            if (!nodeHas(check.node, check.target)) {
                fail(check.where, check.field + ": object '" + check.path + "' has no " + targetName(check.target));
            }
        }
        for (const auto& check : pendingHandlers_) {
            bool found = false;
            // Compares class entries by address, so the object must carry exactly the named class;
            // another class derived from it does not count.
            for (const auto& component : doc_.nodes[check.node].components) found |= component.behaviour == check.behaviour;
            if (!found) fail(check.where, check.label + ": object '" + check.path + "' has no " + check.behaviour->name);
        }
    }

private:
    // A resolved reference whose component test is postponed. The texts are copies, kept so that
    // the late error can still name the object, the field and the path.
    struct TargetCheck {
        std::string where, field, path;
        std::int32_t node;
        platform::RefTarget target;
    };
    // The same for a click handler, which asks for one behaviour class and not for a target type.
    struct HandlerCheck {
        std::string where, label, path;
        std::int32_t node;
        const platform::ClassInfo* behaviour;
    };
    // Differs from real indexes, which start at 0, and from -1, which stands for no parent or an
    // empty handle.
    static constexpr std::int32_t kAmbiguous = -2;

    const platform::Registry& registry_;
    std::string_view file_;
    SceneDoc doc_;
    std::unordered_map<std::string, std::int32_t> paths_;
    std::map<std::string, std::shared_ptr<const platform::AnimatorController>, std::less<>> animators_;
    std::vector<TargetCheck> pendingChecks_;
    std::vector<HandlerCheck> pendingHandlers_;
};

// "line 3, column 7" of a byte offset.
std::string positionOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Only a reference to the registry is kept, so it must outlive the loader.
SceneLoader::SceneLoader(const platform::Registry& registry, std::filesystem::path scenesDir)
    : registry_(registry), scenesDir_(std::move(scenesDir)) {}

// Adding a name again replaces its earlier text.
void SceneLoader::addSource(std::string name, std::string text) { sources_[std::move(name)] = std::move(text); }

// Says only that there is something to read; the content may still be refused by read().
bool SceneLoader::exists(std::string_view name) const {
    return sources_.count(name) > 0 || std::filesystem::is_regular_file(scenesDir_ / (std::string(name) + ".json"));
}

std::string SceneLoader::fileName(std::string_view name) const {
    if (sources_.count(name) > 0) return std::string(name) + ".json";
    return (scenesDir_ / (std::string(name) + ".json")).string();
}

std::unique_ptr<SceneDoc> SceneLoader::read(std::string_view name, std::string& error) const {
    const std::string file = fileName(name);
    // An added source wins over a file of the same name, and the disk is not touched for it.
    if (const auto it = sources_.find(name); it != sources_.end()) return parse(name, file, it->second, error);
    // Binary mode keeps line endings as they are, so the byte offset of a parse error counts the
    // same bytes as the file on disk.
    std::ifstream in(scenesDir_ / (std::string(name) + ".json"), std::ios::binary);
    if (!in) {
        error = "no scene named '" + std::string(name) + "' (" + file + " cannot be read)";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(name, file, text.str(), error);
}

std::unique_ptr<SceneDoc> SceneLoader::parse(std::string_view name, std::string_view file, std::string_view text,
                                             std::string& error) const {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's message repeats its own prefix and byte count; keep its explanation only.
        if (const auto colon = what.rfind(": "); colon != std::string::npos) what = what.substr(colon + 2);
        error = std::string(file) + ": malformed JSON at " + positionOf(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + what;
        return nullptr;
    }
    try {
        Checker checker(registry_, file);
        // The document owns its texts and nodes, so the JSON tree can go when this returns. Its
        // class, field and operation pointers come from the registry's entries, which must stay
        // alive as long as the document is used.
        return std::make_unique<SceneDoc>(checker.check(name, root));
    } catch (const SceneError& e) {
        error = e.message;
        return nullptr;
    }
}

}  // namespace engine
