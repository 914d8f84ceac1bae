#pragma once
// Reflection: each behaviour class lists its designer fields and its callable operations once, in a
// static `bind` function. Scene files set fields by name; buttons, scene events, animation events
// and delayed calls run operations by name; spawning copies fields and remaps references.
//
//     void UI::bind(platform::Binder<UI>& b) {
//         b.field("MissionPanel", &UI::MissionPanel)
//          .op("missionStart", &UI::missionStart);
//     }

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/assets.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/list.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"
#include "platform/scene_object.hpp"

namespace platform {

// A handle of unknown target type, as scene files and operation arguments carry it.
struct AnyRef {
    Ref<Object> ref;

    static AnyRef to(Object* object) { return {Ref<Object>(object)}; }
    Object* getIfAlive() const { return ref.getIfAlive(); }
    // True when the handle was never set (as opposed to naming a destroyed thing).
    bool empty() const { return ref.empty(); }
    friend bool operator==(const AnyRef& a, const AnyRef& b) { return a.ref == b.ref; }
};

struct FieldValue;
using FieldList = std::vector<FieldValue>;
struct SceneHandler;

// A list of handlers bound in a scene file, as a button's `onClick` is: each runs an operation of a
// behaviour with its argument. A behaviour runs its own with `invoke()`, for example from an
// animation event; the engine runs them inside its guard, and a handler whose behaviour is gone is
// an error line.
struct SceneEvent {
    std::vector<SceneHandler> handlers;
    Runtime* runtime = nullptr;  // set by the engine when it binds the handlers

    void invoke() const;
};

struct FieldValue {
    std::variant<std::monostate, std::int32_t, float, bool, std::string, Vec3, AnyRef, FieldList,
                 std::shared_ptr<const AnimatorController>, std::shared_ptr<Material>, std::shared_ptr<const Texture>,
                 SceneEvent>
        data;
};

struct OpInfo;

struct SceneHandler {
    AnyRef target;  // the behaviour whose operation runs
    const OpInfo* op = nullptr;
    FieldValue arg;
};

// StateMachine, Material, Texture: a named entry of the scene file's `animators`, `materials` or
// `textures`; Event: a list of scene handlers.
enum class ValueKind : std::uint8_t { None, Int, Float, Bool, Text, Vector3, Ref, List, StateMachine, Material, Texture, Event };

// What a value of the kind is, as messages about scene files and scenarios name it: "an integer",
// "three numbers", "a path". A scenario adds how its words write some kinds ("three numbers X Y Z").
const char* kindName(ValueKind kind);

// What a handle field can name.
struct RefTarget {
    const std::type_info* type = nullptr;
    // The object itself (for SceneObject handles) or its first component of the target type.
    Object* (*pick)(const SceneObject& object) = nullptr;
    // Whether a component is of the target type (always false for SceneObject handles).
    bool (*accepts)(const Component& component) = nullptr;
    bool namesObject = false;
};

struct ValueType {
    ValueKind kind = ValueKind::None;
    ValueKind element = ValueKind::None;  // for lists
    RefTarget ref;                        // for handles and lists of handles
};

// A designer field of a behaviour, or a setting of an engine component: both are bound by the
// same Binder. `expected`, when set, says what values the field takes ("a number of 0 or more"),
// and `accepts` tells them apart from the rest of its kind.
// Where an address lies in a field: the field's own variable, or an item of the list it holds.
struct FieldSpot {
    bool found = false;
    bool item = false;
    std::size_t index = 0;
};

struct FieldInfo {
    std::string name;
    ValueType type;
    std::function<void(Component&, const FieldValue&)> set;
    std::function<FieldValue(const Component&)> get;
    std::string expected;
    std::function<bool(const FieldValue&)> accepts;
    // For a field that is a member: where an address lies in it (a handle that was used while
    // missing, a list indexed past its end), so that errors name the field.
    std::function<FieldSpot(const Component&, const void*)> locate = {};
    // For a handle field that is a member: sets it to `target`, which the caller knows is of the
    // field's target type (the scene builder made it as a class that is), with no cast; null for
    // every other field.
    std::function<void(Component&, Object& target)> setTarget = {};
    // For a field of a plain kind (an integer, a number, a flag, a text, three numbers): sets it from
    // `value`, which points at a value of the field's own type (std::int32_t, float, bool,
    // std::string or Vec3, as its kind says), with no FieldValue built; null for every other field.
    std::function<void(Component&, const void* value)> setPlain = {};
};

struct OpInfo {
    std::string name;
    ValueType arg;  // kind None: takes no argument
    std::function<void(Behaviour&, const FieldValue&)> call;
};

// A static field of a class (shared by every instance, reset with the class's statics), as scenarios
// read and change it. An integer field bound with the class's own adder is a counter: adding goes
// through the adder, so the total stays within the range the class keeps.
struct StaticInfo {
    std::string name;
    ValueType type;
    std::function<FieldValue()> get;
    std::function<void(const FieldValue&)> set;
    std::function<void(std::int32_t)> add;  // empty unless bound with an adder
    std::function<FieldSpot(const void*)> locate = {};
};

struct ClassInfo {
    std::string name;
    const std::type_info* type = nullptr;
    int order = 0;             // execution order of per-frame hooks; lower runs first
    std::size_t sequence = 0;  // registration order, breaks ties of `order`
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    std::vector<StaticInfo> statics;
    bool hasFrame = false;
    bool hasFixedStep = false;
    std::function<ComponentPtr()> create;
    // Destroys a behaviour of this class made by `create` and gives its memory back to the pool.
    void (*release)(Behaviour*) = nullptr;
    void (*resetStatics)() = nullptr;
    // A default-constructed instance, never run, that scene checks test handle fields against.
    ComponentPtr prototype;
    // A behaviour class's number, which its behaviours keep (see classes::table); 0 elsewhere.
    std::uint16_t number = 0;

    const FieldInfo* field(std::string_view fieldName) const;
    const OpInfo* op(std::string_view opName) const;
    const StaticInfo* staticField(std::string_view staticName) const;
};

namespace detail {

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <typename T>
struct IsVector<List<T>> : std::true_type {
    using Element = T;
};

// The types a field of a plain kind holds (see FieldInfo::setPlain).
template <typename M>
inline constexpr bool kPlain = std::is_same_v<M, std::int32_t> || std::is_same_v<M, float> || std::is_same_v<M, bool> ||
                               std::is_same_v<M, std::string> || std::is_same_v<M, Vec3>;

template <typename X>
RefTarget refTargetOf() {
    RefTarget target;
    target.type = &typeid(X);
    if constexpr (std::is_same_v<X, SceneObject>) {
        target.namesObject = true;
        target.pick = [](const SceneObject& object) -> Object* { return const_cast<SceneObject*>(&object); };
        target.accepts = [](const Component&) { return false; };
    } else {
        static_assert(std::is_base_of_v<Component, X>, "a handle field names a scene object or a component");
        target.pick = [](const SceneObject& object) -> Object* { return object.findComponent<X>(); };
        target.accepts = [](const Component& component) { return dynamic_cast<const X*>(&component) != nullptr; };
    }
    return target;
}

template <typename M>
struct ValueTraits;

template <>
struct ValueTraits<std::int32_t> {
    static ValueType type() { return {ValueKind::Int, ValueKind::None, {}}; }
    static FieldValue to(const std::int32_t& v) { return {v}; }
    static std::int32_t from(const FieldValue& v) { return std::get<std::int32_t>(v.data); }
};
template <>
struct ValueTraits<float> {
    static ValueType type() { return {ValueKind::Float, ValueKind::None, {}}; }
    static FieldValue to(const float& v) { return {v}; }
    static float from(const FieldValue& v) { return std::get<float>(v.data); }
};
template <>
struct ValueTraits<bool> {
    static ValueType type() { return {ValueKind::Bool, ValueKind::None, {}}; }
    static FieldValue to(const bool& v) { return {v}; }
    static bool from(const FieldValue& v) { return std::get<bool>(v.data); }
};
template <>
struct ValueTraits<std::string> {
    static ValueType type() { return {ValueKind::Text, ValueKind::None, {}}; }
    static FieldValue to(const std::string& v) { return {v}; }
    static std::string from(const FieldValue& v) { return std::get<std::string>(v.data); }
};
template <>
struct ValueTraits<Vec3> {
    static ValueType type() { return {ValueKind::Vector3, ValueKind::None, {}}; }
    static FieldValue to(const Vec3& v) { return {v}; }
    static Vec3 from(const FieldValue& v) { return std::get<Vec3>(v.data); }
};
// Values held as they are: assets and event lists.
template <typename M, ValueKind K>
struct PlainTraits {
    static ValueType type() { return {K, ValueKind::None, {}}; }
    static FieldValue to(const M& v) { return {v}; }
    static M from(const FieldValue& v) { return std::get<M>(v.data); }
};
template <>
struct ValueTraits<std::shared_ptr<const AnimatorController>>
    : PlainTraits<std::shared_ptr<const AnimatorController>, ValueKind::StateMachine> {};
template <>
struct ValueTraits<std::shared_ptr<Material>> : PlainTraits<std::shared_ptr<Material>, ValueKind::Material> {};
template <>
struct ValueTraits<std::shared_ptr<const Texture>> : PlainTraits<std::shared_ptr<const Texture>, ValueKind::Texture> {};
template <>
struct ValueTraits<SceneEvent> : PlainTraits<SceneEvent, ValueKind::Event> {};
template <typename X>
struct ValueTraits<Ref<X>> {
    static ValueType type() { return {ValueKind::Ref, ValueKind::None, refTargetOf<X>()}; }
    static FieldValue to(const Ref<X>& v) {
        return {AnyRef{Ref<Object>(v)}};
    }
    static Ref<X> from(const FieldValue& v) {
        const auto& any = std::get<AnyRef>(v.data);
        return Ref<X>(dynamic_cast<X*>(any.getIfAlive()));
    }
};
template <typename E>
struct ValueTraits<std::vector<E>> {
    static ValueType type() {
        ValueType element = ValueTraits<E>::type();
        static_assert(!IsVector<E>::value, "lists of lists are not bound");
        return {ValueKind::List, element.kind, element.ref};
    }
    static FieldValue to(const std::vector<E>& v) {
        FieldList list;
        list.reserve(v.size());
        for (const auto& item : v) list.push_back(ValueTraits<E>::to(item));
        return {std::move(list)};
    }
    static std::vector<E> from(const FieldValue& v) {
        std::vector<E> out;
        for (const auto& item : std::get<FieldList>(v.data)) out.push_back(ValueTraits<E>::from(item));
        return out;
    }
};

template <typename E>
struct ValueTraits<List<E>> {
    static ValueType type() { return ValueTraits<std::vector<E>>::type(); }
    static FieldValue to(const List<E>& v) { return ValueTraits<std::vector<E>>::to(v); }
    static List<E> from(const FieldValue& v) {
        List<E> out;
        for (const auto& item : std::get<FieldList>(v.data)) out.push_back(ValueTraits<E>::from(item));
        return out;
    }
};

// Where `address` lies in the variable `held`: the variable itself, or an item of it when it is a list.
template <typename M>
FieldSpot spotIn(const M& held, const void* address) {
    if (address == static_cast<const void*>(&held)) return {true, false, 0};
    if constexpr (IsVector<M>::value) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (address == static_cast<const void*>(&held[i])) return {true, true, i};
        }
    }
    return {};
}

}  // namespace detail

template <typename T>
class Binder {
public:
    explicit Binder(ClassInfo& info) : info_(info) {}

    // Members may be declared by a base class of T.
    template <typename M, typename C>
        requires std::is_base_of_v<C, T>
    Binder& field(std::string name, M C::*member) {
        using Traits = detail::ValueTraits<M>;
        info_.fields.push_back(FieldInfo{
            std::move(name), Traits::type(),
            [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = Traits::from(v); },
            [member](const Component& c) { return Traits::to(static_cast<const T&>(c).*member); }, {}, {},
            [member](const Component& c, const void* address) { return detail::spotIn(static_cast<const T&>(c).*member, address); }});
        if constexpr (detail::kPlain<M>) {
            info_.fields.back().setPlain = [member](Component& c, const void* value) { static_cast<T&>(c).*member = *static_cast<const M*>(value); };
        }
        if constexpr (detail::IsRef<M>::value) {
            using Target = typename detail::IsRef<M>::Target;
            info_.fields.back().setTarget = [member](Component& c, Object& target) {
                static_cast<T&>(c).*member = M(static_cast<Target*>(&target));
            };
        }
        return *this;
    }

    // A field read and written through functions, `get(const T&)` and `set(T&, value)`, for a
    // value the class keeps behind its own setter.
    template <typename Get, typename Set>
    Binder& property(std::string name, Get get, Set set) {
        using M = std::remove_cvref_t<std::invoke_result_t<Get, const T&>>;
        using Traits = detail::ValueTraits<M>;
        info_.fields.push_back(FieldInfo{
            std::move(name), Traits::type(), [set](Component& c, const FieldValue& v) { set(static_cast<T&>(c), Traits::from(v)); },
            [get](const Component& c) { return Traits::to(get(static_cast<const T&>(c))); }, {}, {}});
        if constexpr (detail::kPlain<M>) {
            info_.fields.back().setPlain = [set](Component& c, const void* value) { set(static_cast<T&>(c), *static_cast<const M*>(value)); };
        }
        return *this;
    }

    // The field bound last takes only the values of its kind that `accepts`, described as `expected`.
    template <typename M>
    Binder& accepting(std::string expected, bool (*accepts)(const M&)) {
        using Traits = detail::ValueTraits<M>;
        info_.fields.back().expected = std::move(expected);
        info_.fields.back().accepts = [accepts](const FieldValue& v) { return accepts(Traits::from(v)); };
        return *this;
    }

    // A static field of the class.
    template <typename M>
    Binder& staticField(std::string name, M* variable) {
        using Traits = detail::ValueTraits<M>;
        info_.statics.push_back(StaticInfo{std::move(name), Traits::type(), [variable] { return Traits::to(*variable); },
                                           [variable](const FieldValue& v) { *variable = Traits::from(v); }, {},
                                           [variable](const void* address) { return detail::spotIn(*variable, address); }});
        return *this;
    }

    // A counter: an integer static field that scenarios add to through `adder`.
    Binder& staticField(std::string name, std::int32_t* variable, void (*adder)(std::int32_t& total, std::int32_t amount)) {
        staticField(std::move(name), variable);
        info_.statics.back().add = [variable, adder](std::int32_t amount) { adder(*variable, amount); };
        return *this;
    }

    template <typename C>
        requires std::is_base_of_v<C, T>
    Binder& op(std::string name, void (C::*fn)()) {
        info_.ops.push_back(OpInfo{std::move(name), {}, [fn](Behaviour& b, const FieldValue&) {
                                       (static_cast<T&>(b).*fn)();
                                   }});
        return *this;
    }

    // An operation that is a routine: calling it starts the routine on the behaviour.
    template <typename C>
        requires std::is_base_of_v<C, T>
    Binder& op(std::string name, Routine (C::*fn)()) {
        info_.ops.push_back(OpInfo{std::move(name), {}, [fn](Behaviour& b, const FieldValue&) {
                                       b.runtime().startRoutine(b, (static_cast<T&>(b).*fn)());
                                   }});
        return *this;
    }

    template <typename C, typename A>
        requires std::is_base_of_v<C, T>
    Binder& op(std::string name, void (C::*fn)(A)) {
        using Arg = std::remove_cvref_t<A>;
        using Traits = detail::ValueTraits<Arg>;
        info_.ops.push_back(OpInfo{std::move(name), Traits::type(), [fn](Behaviour& b, const FieldValue& v) {
                                       (static_cast<T&>(b).*fn)(Traits::from(v));
                                   }});
        return *this;
    }

private:
    ClassInfo& info_;
};

}  // namespace platform
