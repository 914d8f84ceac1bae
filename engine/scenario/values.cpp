/*
 * Turns script words into field values in two steps. While a line is parsed, readValue and
 * readFieldValue check the words against a type and hand back a maker; the maker builds the value
 * when it is called with a Context. Faults visible in the words, such as a bad number, come out at
 * parse time as a null maker with `error` set, while a missing object or asset comes out of the
 * maker as nullopt with `why` set. The way back is showValue for text, and compareValues, on top
 * of sameValue, for judging a live value against a made one. Nothing is kept between calls.
 */
#include "engine/scenario/values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/shown_text.hpp"
#include "engine/frame/world.hpp"
#include "engine/scene/component_kinds.hpp"
#include "engine/scene/scene_assets.hpp"
#include "engine/scenario/context.hpp"
#include "platform/ref.hpp"

namespace engine::scenario {

using platform::FieldValue;
using platform::ValueKind;
using platform::ValueType;

namespace {

// A target with no component type is described as "object", so the pointer is only dereferenced
// when it is set.
std::string refTargetName(const platform::RefTarget& target) {
    return target.type ? platform::typeNameOf(*target.type) : std::string("object");
}

// The kind's name, with how a scenario line writes the kinds whose words say more: a vector's
// three words, and a reference's `none` and the component its object must have.
std::string describeElement(ValueKind kind, const platform::RefTarget& ref) {
    const std::string name = platform::kindName(kind);
    if (kind == ValueKind::Vector3) return name + " X Y Z";
    if (kind == ValueKind::Ref) return ref.namesObject ? name + " or none" : name + " to an object with a " + refTargetName(ref) + ", or none";
    return name;
}

// readValue checks and slices by this count and readElement indexes by it unchecked, so the two
// must agree. Six words for a list of vectors make two elements.
std::size_t wordsPerElement(ValueKind kind) { return kind == ValueKind::Vector3 ? 3 : 1; }

// One element of a value; `words` holds exactly wordsPerElement(kind) words.
ValueMaker readElement(ValueKind kind, const platform::RefTarget& ref, Words words, std::string& error) {
    // Wraps a value already known at parse time. The maker returns a copy on each call, so it can
    // be run again and give the same value.
    auto constant = [](FieldValue value) -> ValueMaker {
        return [value = std::move(value)](Context&, std::string&) { return std::optional<FieldValue>(value); };
    };
    switch (kind) {
        case ValueKind::Int: {
            const auto number = parseInteger(words[0]);
            if (!number) {
                error = expectedGot("an integer", words[0]);
                return nullptr;
            }
            // Must come before the cast: 2147483648 parses as an integer but is one past the
            // largest int32, and the cast would turn it into -2147483648.
            if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max()) {
                error = expectedGot("an integer that fits 32 bits", words[0]);
                return nullptr;
            }
            return constant({static_cast<std::int32_t>(*number)});
        }
        case ValueKind::Float: {
            const auto number = parseNumberValue(words[0]);
            if (!number) {
                error = expectedGot("a number", words[0]);
                return nullptr;
            }
            // Narrowing to float rounds to the nearest one, so 0.1 is not held exactly;
            // comparisons go through compareNumbers for that reason.
            return constant({static_cast<float>(*number)});
        }
        case ValueKind::Bool: {
            // Quotes mark a text, so "true" in quotes is refused here although its letters match.
            if (words[0].quoted || (words[0].text != "true" && words[0].text != "false")) {
                error = expectedGot("true or false", words[0]);
                return nullptr;
            }
            return constant({words[0].text == "true"});
        }
        // Cannot fail: any word is a text, quoted or not, so 12 gives the text "12".
        case ValueKind::Text: return constant({words[0].text});
        case ValueKind::Vector3: {
            platform::Vec3 v{0.0f};
            for (int axis = 0; axis < 3; ++axis) {
                const auto number = parseNumberValue(words[static_cast<std::size_t>(axis)]);
                if (!number) {
                    error = expectedGot("three numbers X Y Z", words[static_cast<std::size_t>(axis)]);
                    return nullptr;
                }
                v[axis] = static_cast<float>(*number);
            }
            return constant({v});
        }
        case ValueKind::Ref: {
            // Only the bare word means an empty handle; "none" in quotes is looked up as the path
            // of an object called none.
            if (!words[0].quoted && words[0].text == "none") return constant({platform::AnyRef{}});
            // "PATH#Kind", as `print` shows a reference to a component (and scene files take it),
            // names the component of that kind on PATH; the kind is checked against the one picked.
            const std::string& word = words[0].text;
            // Splits at the first `#`: Canvas/Menu#UI gives the path Canvas/Menu and the name UI.
            // Without a `#` the find gives npos, substr takes the whole word as the path, and the
            // empty name skips the kind check below.
            const auto hash = word.find('#');
            std::string path = word.substr(0, hash);
            std::string named = hash == std::string::npos ? std::string() : word.substr(hash + 1);
            // Captures copies, since the maker may run after the words are gone. The object is
            // looked up on each call, so it need not exist yet when the line is parsed.
            return [path, named, ref](Context& context, std::string& why) -> std::optional<FieldValue> {
                platform::SceneObject* object = context.find(path);
                if (!object) {
                    why = "expected an object at '" + path + "', got nothing";
                    return std::nullopt;
                }
                // With no pick function the reference takes the object itself; otherwise pick
                // chooses the component, and null means there is no fitting one on the object.
                platform::Object* picked = ref.pick ? ref.pick(*object) : object;
                if (!picked) {
                    why = "expected a " + refTargetName(ref) + " on '" + path + "', got none there";
                    return std::nullopt;
                }
                if (!named.empty()) {
                    // pick is given the object but not the name, so the name can only confirm its
                    // choice and never steer it to another component. A picked thing that is no
                    // component is reported as "an object", so `#Kind` is refused for it.
                    const auto* component = dynamic_cast<const platform::Component*>(picked);
                    const std::string found = component ? componentName(*component) : std::string("an object");
                    if (found != named) {
                        why = "expected a " + named + " on '" + path + "' for a " + refTargetName(ref) + ", got " + found;
                        return std::nullopt;
                    }
                }
                return FieldValue{platform::AnyRef::to(picked)};
            };
        }
        // Listed one by one with no default, so a compiler that warns about unhandled enumerators
        // points here when a kind is added. They leave the switch for the error below.
        case ValueKind::None:
        case ValueKind::List:
        case ValueKind::StateMachine:
        case ValueKind::Material:
        case ValueKind::Texture:
        case ValueKind::Event: break;
    }
    error = "expected a value of a kind scripts can write";
    return nullptr;
}

bool sameValue(const FieldValue& a, const FieldValue& b) {
    // Comes first because std::get below throws when b holds another alternative. It also makes
    // int 1 and float 1.0 different values.
    if (a.data.index() != b.data.index()) return false;
    return std::visit(
        [&](const auto& x) -> bool {
            using X = std::decay_t<decltype(x)>;
            const X& y = std::get<X>(b.data);
            if constexpr (std::is_same_v<X, float>) {
                return compareNumbers(x, Op::Eq, y);
            } else if constexpr (std::is_same_v<X, platform::Vec3>) {
                return compareNumbers(x.x, Op::Eq, y.x) && compareNumbers(x.y, Op::Eq, y.y) && compareNumbers(x.z, Op::Eq, y.z);
            } else if constexpr (std::is_same_v<X, platform::AnyRef>) {
                // Compares the live targets, so two handles whose objects are both gone count as
                // equal.
                return x.getIfAlive() == y.getIfAlive();
            } else if constexpr (std::is_same_v<X, platform::FieldList>) {
                // Equal sizes make y[i] valid for each i. Order counts: [1, 2] is not [2, 1].
                if (x.size() != y.size()) return false;
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (!sameValue(x[i], y[i])) return false;
                }
                return true;
            } else if constexpr (std::is_same_v<X, platform::SceneEvent>) {
                if (x.handlers.size() != y.handlers.size()) return false;
                for (std::size_t i = 0; i < x.handlers.size(); ++i) {
                    const auto& one = x.handlers[i];
                    const auto& other = y.handlers[i];
                    // Handlers are matched by position. `op` itself is compared, not its name, and
                    // the argument goes through sameValue again, so a float argument gets the same
                    // tolerance.
                    if (one.target.getIfAlive() != other.target.getIfAlive() || one.op != other.op || !sameValue(one.arg, other.arg)) {
                        return false;
                    }
                }
                return true;
            } else {
                // Exact equality for what is left. Assets are shared pointers and compare by
                // address, so two materials with the same name from different scenes are
                // different.
                return x == y;
            }
        },
        a.data);
}

std::string showFloat(float value) {
    char text[32];
    // to_chars writes the shortest digits that read back to the same float, so 0.1f shows as 0.1.
    // It adds no terminating null, hence the end taken from result.ptr; the longest such float
    // fits easily in 32 characters.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

ValueMaker readValue(const ValueType& type, Words words, std::string& error) {
    if (type.kind != ValueKind::List) {
        const std::size_t count = wordsPerElement(type.kind);
        if (words.size() != count) {
            // Too few words get the whole expected form; too many get the first extra one, so an
            // int written as 3 4 complains of 4. words[count] exists only in that second case.
            error = words.size() < count ? "expected " + describeKind(type)
                                         : expectedGot("nothing more after " + describeKind(type), words[count]);
            return nullptr;
        }
        return readElement(type.kind, type.ref, words, error);
    }
    const std::size_t per = wordsPerElement(type.element);
    // Zero words pass, as 0 % per is 0, and make an empty list. Seven words for a list of vectors
    // fail, as 7 % 3 is 1.
    if (words.size() % per != 0) {
        error = "expected " + describeKind(type);
        return nullptr;
    }
    std::vector<ValueMaker> elements;
    for (std::size_t at = 0; at < words.size(); at += per) {
        ValueMaker element = readElement(type.element, type.ref, words.subspan(at, per), error);
        // readElement has already set `error`, so the first bad element ends the parse with its
        // own message.
        if (!element) return nullptr;
        elements.push_back(std::move(element));
    }
    return [elements = std::move(elements)](Context& context, std::string& why) -> std::optional<FieldValue> {
        platform::FieldList list;
        for (const auto& element : elements) {
            auto value = element(context, why);
            // The first element that cannot be made ends the call with its `why`, and the partly
            // filled list is dropped.
            if (!value) return std::nullopt;
            list.push_back(std::move(*value));
        }
        return FieldValue{std::move(list)};
    };
}

FieldValueMaker readFieldValue(const ValueType& type, Words words, std::string& error) {
    // Only asset kinds depend on the owner's scene; for the others the owner is ignored and the
    // plain maker is wrapped to fit the signature.
    if (!SceneAssets::holdsAssets(type.kind)) {
        ValueMaker value = readValue(type, words, error);
        if (!value) return nullptr;
        return [value = std::move(value)](Context& context, const platform::SceneObject&, std::string& why) { return value(context, why); };
    }
    if (words.size() != 1) {
        error = words.empty() ? "expected " + describeKind(type) : expectedGot("nothing more after " + describeKind(type), words[1]);
        return nullptr;
    }
    if (!words[0].quoted && words[0].text == "none") {
        // The null pointer must have the type of the field's kind, because sameValue tells
        // alternatives apart even when both are null. The last return serves the state machine.
        return [kind = type.kind](Context&, const platform::SceneObject&, std::string&) -> std::optional<FieldValue> {
            if (kind == ValueKind::Material) return FieldValue{std::shared_ptr<platform::Material>()};
            if (kind == ValueKind::Texture) return FieldValue{std::shared_ptr<const platform::Texture>()};
            return FieldValue{std::shared_ptr<const platform::AnimatorController>()};
        };
    }
    return [kind = type.kind, name = words[0].text](Context& context, const platform::SceneObject& owner,
                                                    std::string& why) -> std::optional<FieldValue> {
        // Asked on each call, through the owner, so the same name can give different assets for
        // owners in different scenes.
        const SceneAssets* assets = context.world().sceneAssets(owner);
        if (assets) {
            if (auto found = assets->find(kind, name)) return found;
        }
        // Which scene was asked, and what it does hold of the kind.
        std::string held;
        // A scene with no asset table counts as one with no names, so both end in "it has none".
        for (const std::string& each : assets ? assets->names(kind) : std::vector<std::string>()) {
            held += (held.empty() ? "" : ", ") + quoteText(each);
        }
        const char* what = kind == ValueKind::Material ? "material" : (kind == ValueKind::Texture ? "texture" : "animator");
        why = "scene '" + withoutControlBytes(owner.sceneName()) + "' has no " + what + " named " + quoteText(name) + " (" +
              (held.empty() ? std::string("it has none") : "it has " + held) + ")";
        return std::nullopt;
    };
}

bool scriptsWrite(const ValueType& type) {
    // Keep in step with the cases in readElement that return a maker: a kind added to one and not
    // the other is either promised and refused, or readable and never offered.
    const auto element = [](ValueKind kind) {
        return kind == ValueKind::Int || kind == ValueKind::Float || kind == ValueKind::Bool || kind == ValueKind::Text ||
               kind == ValueKind::Vector3 || kind == ValueKind::Ref;
    };
    // The conditional binds looser than ||, so asset kinds are accepted only outside lists, as
    // readFieldValue takes them and the elements of a list do not.
    return type.kind == ValueKind::List ? element(type.element) : element(type.kind) || SceneAssets::holdsAssets(type.kind);
}

std::string describeKind(const ValueType& type) {
    if (type.kind == ValueKind::List) return "a list of " + describeElement(type.element, type.ref) + " (any number of them)";
    return describeElement(type.kind, type.ref);
}

// Behaviours come first, named by their class; the C++ type name is the last resort. The result is
// what the name after `#` in a reference must equal, so changing a name here changes which scripts
// match.
std::string componentName(const platform::Component& component) {
    if (const auto* behaviour = dynamic_cast<const platform::Behaviour*>(&component)) return behaviour->classInfo().name;
    // Engine components by their kind, as scene files name them.
    if (const ComponentKind* kind = kindOf(component)) return kind->info.name;
    return platform::typeNameOf(typeid(component));
}

// Numbers, bools, vectors and live references come out in the form readValue takes, but a list is
// shown in brackets with commas, which it does not. The final else is for FieldList, so a new
// alternative needs its own branch.
std::string showValue(const FieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return "nothing";
            } else if constexpr (std::is_same_v<V, std::int32_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<V, float>) {
                return showFloat(v);
            } else if constexpr (std::is_same_v<V, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::string>) {
                return quoteText(v);
            } else if constexpr (std::is_same_v<V, platform::Vec3>) {
                return showFloat(v.x) + " " + showFloat(v.y) + " " + showFloat(v.z);
            } else if constexpr (std::is_same_v<V, platform::AnyRef>) {
                // Tested before getIfAlive so that a handle never set reads "none" and one whose
                // target has gone reads "destroyed".
                if (v.empty()) return "none";
                platform::Object* target = v.getIfAlive();
                if (!target) return "destroyed";
                if (const auto* object = dynamic_cast<const platform::SceneObject*>(target)) return object->path();
                if (const auto* component = dynamic_cast<const platform::Component*>(target)) {
                    return component->gameObject().path() + "#" + componentName(*component);
                }
                return "?";
            } else if constexpr (std::is_same_v<V, std::shared_ptr<const platform::AnimatorController>> ||
                                 std::is_same_v<V, std::shared_ptr<platform::Material>> ||
                                 std::is_same_v<V, std::shared_ptr<const platform::Texture>>) {
                return v ? quoteText(v->name) : std::string("none");
            } else if constexpr (std::is_same_v<V, platform::SceneEvent>) {
                // Each handler as its behaviour's path and operation: "[Canvas/Menu#UI.missionStart]".
                std::string text = "[";
                for (const auto& handler : v.handlers) {
                    // The text starts as "[", so a size over 1 means a handler was already written
                    // and a comma is due.
                    text += (text.size() > 1 ? ", " : "") + showValue({handler.target}) + "." + handler.op->name;
                }
                return text + "]";
            } else {
                std::string text = "[";
                for (const auto& item : v) text += (text.size() > 1 ? ", " : "") + showValue(item);
                return text + "]";
            }
        },
        value.data);
}

// Meant for parse time, as parseStatic uses it, so that a script ordering two vectors is refused
// before it runs.
bool kindTakes(const ValueType& type, Op op) {
    const bool ordered = type.kind == ValueKind::Int || type.kind == ValueKind::Float || type.kind == ValueKind::Text;
    return ordered || op == Op::Eq || op == Op::Ne;
}

// Ordering needs both sides to hold the same alternative. Int 3 against float 3 falls through to
// sameValue, which says they differ: == is false and != is true.
bool compareValues(const FieldValue& actual, Op op, const FieldValue& expected) {
    if (const auto* a = std::get_if<std::int32_t>(&actual.data)) {
        if (const auto* b = std::get_if<std::int32_t>(&expected.data)) return compare(*a, op, *b);
    }
    if (const auto* a = std::get_if<float>(&actual.data)) {
        if (const auto* b = std::get_if<float>(&expected.data)) return compareNumbers(*a, op, *b);
    }
    if (const auto* a = std::get_if<std::string>(&actual.data)) {
        if (const auto* b = std::get_if<std::string>(&expected.data)) return compare(*a, op, *b);
    }
    const bool same = sameValue(actual, expected);
    // An ordering operator that gets this far gives false rather than an error.
    return op == Op::Eq ? same : (op == Op::Ne ? !same : false);
}

}  // namespace engine::scenario
