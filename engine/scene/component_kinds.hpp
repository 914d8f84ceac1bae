#pragma once
// The table of the engine's component kinds, as the registry is the table of the game's behaviour
// classes: each kind is one entry, with its name, how to make one, its designer settings (bound by
// the same platform::Binder as behaviours' fields), how spawning copies one, the system that keeps
// its components' state in the frame, and what `print` shows of it. Scene files, `add`, spawning, the printer and the
// component names all read it; no other place lists the kinds.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/access.hpp"
#include "engine/scene/system.hpp"
#include "platform/binder.hpp"
#include "platform/registry.hpp"

namespace engine {

struct ComponentKind;

// An accepted value of the settings that take a length, a count of seconds or a size.
inline bool notNegative(const float& value) { return value >= 0.0f; }
// An accepted value of the settings that must be more than nothing: a mass, a speed, a distance.
inline bool above0(const float& value) { return value > 0.0f; }
// An accepted value of the settings that take a size along each axis.
inline bool eachNotNegative(const platform::Vec3& value) { return value.x >= 0.0f && value.y >= 0.0f && value.z >= 0.0f; }

// Maps handles inside a copied hierarchy to the copy.
using Remap = std::function<platform::AnyRef(const platform::AnyRef&)>;

template <typename T>
platform::ComponentPtr makeComponent() {
    return platform::ComponentPtr(new T());
}

// The base of every engine component. It holds nothing and has no virtual function, so it adds
// neither bytes nor a second vtable pointer to a component (a component is deleted as the platform
// component it also is, never through this base): the kind a component was made as (a box and a
// sphere collider share a class, not a kind) is kept as a number in the platform component's own
// room, and kindOf finds it from there.
class EngineComponent {
protected:
    ~EngineComponent() = default;
};

// A setting that lists records, each an object of named values (a clip player's further clips).
// Its value is a list with one list per record, holding the record's values in the order of
// `fields` (nothing where the file gave none).
struct RecordShape {
    std::string what;      // "clip": messages say "a list of clips"
    std::string required;  // the key every record needs
    std::vector<platform::FieldInfo> fields;  // name, type and accepted values; never set directly
};

struct ComponentKind {
    // Name, class, settings (`fields`), `create` and a prototype that scene checks test handle
    // fields against.
    platform::ClassInfo info;
    // The system told of the kind's components and given its turns in the frame; none for a kind
    // whose components the frame leaves alone. Kinds of one class share their system.
    const SystemType* system = nullptr;
    // Copies what a spawned copy keeps of `from` (settings, and state such as an animator's): the
    // class's `copyFrom`. Without one, a copy gets every setting, as a behaviour's copy gets its fields.
    void (*copy)(const platform::Component& from, platform::Component& to, const Remap& remap) = nullptr;
    // What `print` shows after the kind's name, with values shown by `show`; without it, print
    // lists the settings as it lists a behaviour's fields.
    std::string (*describe)(const platform::Component& component,
                            std::string (*show)(const platform::FieldValue&)) = nullptr;
    // A check of settings that depend on each other, on a component given the settings of a scene
    // file (`given` says which keys the file has): the error after the object, or empty. Texts of
    // the file in the error are shown by `shown`, as the reader shows them.
    std::string (*check)(const platform::Component& built, const std::function<bool(std::string_view)>& given,
                         std::string (*shown)(std::string_view)) = nullptr;
    // Settings that list records, by setting name.
    std::map<std::string, RecordShape, std::less<>> records;

    // A fresh component of the kind.
    platform::ComponentPtr make() const { return info.create(); }
    // The kind's number, which its components keep (see kindOf): from 1 on, one for each kind made.
    std::uint16_t number = 0;
    const RecordShape* recordsOf(std::string_view setting) const;
};

class ComponentKinds {
public:
    // Adds kind `name` of class T, whose settings `bind` lists, kept by `system` (see system<S>);
    // `init` prepares each new one. T derives from a platform component and from EngineComponent,
    // and may have a `copyFrom`.
    template <typename T>
    ComponentKind& add(std::string name, void (*bind)(platform::Binder<T>&), const SystemType* system = nullptr,
                       void (*init)(T&) = nullptr) {
        static_assert(std::is_base_of_v<platform::Component, T> && std::is_base_of_v<EngineComponent, T>,
                      "an engine component kind is a component and an engine component");
        checkShared(typeid(T), system, name);
        auto made = std::make_unique<ComponentKind>();
        ComponentKind& kind = *made;
        kind.number = numberKind(kind);
        kind.info.name = std::move(name);
        kind.info.type = &typeid(T);
        kind.system = system;
        kind.info.create = [&kind, init]() {
            platform::ComponentPtr component = makeComponent<T>();
            T& fresh = static_cast<T&>(*component);
            Access::number(fresh) = kind.number;
            if (init) init(fresh);
            return component;
        };
        if constexpr (requires(T& to, const platform::Component& from, const Remap& remap) { to.copyFrom(from, remap); }) {
            kind.copy = [](const platform::Component& from, platform::Component& to, const Remap& remap) {
                static_cast<T&>(to).copyFrom(from, remap);
            };
        }
        platform::Binder<T> binder(kind.info);
        bind(binder);
        kind.info.prototype = kind.info.create();
        kinds_.push_back(std::move(made));
        return kind;
    }

    // The system of class S (made with `S(SystemContext&)`), named `name`: the same entry each
    // time it is asked for, which kinds then name.
    template <typename S>
    const SystemType* system(std::string name) {
        static_assert(std::is_base_of_v<System, S>, "a system derives from engine::System");
        const auto make = [](SystemContext& context) -> std::unique_ptr<System> { return std::make_unique<S>(context); };
        return systemOf(typeid(S), std::move(name), make);
    }
    const std::vector<std::unique_ptr<SystemType>>& systems() const { return systems_; }

    // The kind of that name, or null.
    const ComponentKind* find(std::string_view name) const;
    const std::vector<std::unique_ptr<ComponentKind>>& all() const { return kinds_; }

private:
    // The next number for `kind`, which kindOf then finds it by; std::length_error past 4,095 kinds.
    static std::uint16_t numberKind(const ComponentKind& kind);
    // Kinds of one class share their system, as the frame finds a component's system by its class.
    void checkShared(const std::type_info& type, const SystemType* system, const std::string& name) const;
    const SystemType* systemOf(const std::type_info& type, std::string name, std::unique_ptr<System> (*make)(SystemContext&));

    std::vector<std::unique_ptr<ComponentKind>> kinds_;
    std::vector<std::unique_ptr<SystemType>> systems_;
};

// The table of the program's kinds. It starts with the scene's own (TextLabel, Button); each
// module above adds its own once, when the engine is installed (installEngineKinds, in frame/). A
// tool or a test may add kinds of its own, on the main thread, before the scenes and scripts that
// use them are read and before the worlds that run them are made.
ComponentKinds& componentKinds();
// The kind an engine component was made as; null for a behaviour.
const ComponentKind* kindOf(const platform::Component& component);

// Why a live component's setting (or a behaviour's field) may not take `value`, as a scene file
// would refuse it; empty when it may. The value must be one the setting accepts ("expected three
// numbers of 0 or more, got -1 1 1", `shownValue` being the value as the caller writes it), and an
// engine component's kind must pass its check of settings that depend on each other on a copy that
// holds the component's other settings and the new value. Nothing is changed.
std::string refusedSetting(const platform::Component& live, const platform::FieldInfo& setting, const platform::FieldValue& value,
                           std::string_view shownValue);

}  // namespace engine
