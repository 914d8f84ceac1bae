/*
 * Resolves the names in a script line to field tables, fields and live components, and words the
 * messages for what is not found. For TYPE.FIELD, fieldOwner gives the table, fieldOf picks the
 * field in it, and componentOf finds the component whose own table, as fieldsOf gives it, is that
 * same table. Searches over an object's components pass over destroyed ones. The returned pointers
 * lead into data held elsewhere, so callers own none of them. The wallet functions share one
 * filter, walletFields, so name lookup and the list of names in messages agree.
 */
#include "engine/scenario/lookup.hpp"

#include <optional>
#include <utility>

#include "engine/frame/world.hpp"
#include "engine/scenario/values.hpp"
#include "engine/scene/component_kinds.hpp"

namespace engine::scenario {

std::string missingObject(std::string_view path) { return "expected an object at '" + std::string(path) + "', got nothing"; }

std::string missingComponent(std::string_view kind, const platform::SceneObject& object) {
    return "expected a " + std::string(kind) + " on '" + object.path() + "', got " + componentList(object);
}

std::string componentList(const platform::SceneObject& object) {
    std::string list;
    for (const auto& component : object.components()) {
        // Destroyed components can still be in the object's list; an object with no others reads
        // as "no components".
        if (component->destroyed()) continue;
        if (!list.empty()) list += ", ";
        list += componentName(*component);
    }
    return list.empty() ? "no components" : list;
}

platform::Behaviour* behaviourOf(const platform::SceneObject& object, std::string_view className) {
    for (const auto& component : object.components()) {
        auto* behaviour = dynamic_cast<platform::Behaviour*>(component.get());
        // The name must match exactly, so a behaviour of a class derived from className is not
        // found by its base's name.
        if (behaviour && !behaviour->destroyed() && behaviour->classInfo().name == className) return behaviour;
    }
    return nullptr;
}

const platform::ClassInfo* fieldOwner(const platform::Registry& registry, std::string_view type) {
    // The registry is asked first, so a behaviour class hides an engine kind of the same name.
    if (const platform::ClassInfo* info = registry.find(type)) return info;
    installEngineKinds();  // a script is read before the world that plays it is made
    const ComponentKind* kind = componentKinds().find(type);
    return kind ? &kind->info : nullptr;
}

const platform::ClassInfo* fieldsOf(const platform::Component& component) {
    if (const auto* behaviour = dynamic_cast<const platform::Behaviour*>(&component)) return &behaviour->classInfo();
    const ComponentKind* kind = kindOf(component);
    return kind ? &kind->info : nullptr;
}

const platform::FieldInfo& enabledField() {
    // One static instance serves every owner, so its address stays valid for callers that keep the
    // pointer.
    static const platform::FieldInfo field{"enabled",
                                           {platform::ValueKind::Bool, platform::ValueKind::None, {}},
                                           {},
                                           [](const platform::Component& c) { return platform::FieldValue{c.enabled()}; },
                                           {},
                                           {}};
    return field;
}

const platform::FieldInfo* fieldOf(const platform::ClassInfo& owner, std::string_view name) {
    // A table's own field named "enabled" wins over the shared one.
    if (const platform::FieldInfo* field = owner.field(name)) return field;
    return name == "enabled" ? &enabledField() : nullptr;
}

platform::Component* componentOf(const platform::SceneObject& object, const platform::ClassInfo& owner) {
    for (const auto& component : object.components()) {
        // Tables are compared by address, so owner must be the very ClassInfo that fieldOwner
        // returned; a copy of it matches nothing.
        if (!component->destroyed() && fieldsOf(*component) == &owner) return component.get();
    }
    return nullptr;
}

std::vector<const platform::StaticInfo*> walletFields(const platform::Registry& registry) {
    std::vector<const platform::StaticInfo*> fields;
    if (const platform::ClassInfo* holder = registry.wallet()) {
        for (const auto& field : holder->statics) {
            if (field.add && field.type.kind == platform::ValueKind::Int) fields.push_back(&field);
        }
    }
    return fields;
}

const platform::StaticInfo* walletField(const platform::Registry& registry, std::string_view name) {
    for (const platform::StaticInfo* field : walletFields(registry)) {
        if (field->name == name) return field;
    }
    return nullptr;
}

namespace {

// "gem3" as ("gem", 3); nullopt for a name that does not end in a number after a letter.
std::optional<std::pair<std::string_view, int>> numbered(std::string_view name) {
    // For "gem3" the scan stops at index 3, where the digits begin.
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // Refuses all digits, no digits, and more than six digits, which keeps the number well inside
    // an int.
    if (digits == 0 || digits == name.size() || name.size() - digits > 6) return std::nullopt;
    int number = 0;
    for (std::size_t i = digits; i < name.size(); ++i) number = number * 10 + (name[i] - '0');
    return std::pair{name.substr(0, digits), number};
}

}  // namespace

std::string walletFieldNames(const platform::Registry& registry) {
    const auto fields = walletFields(registry);
    std::string names;
    for (std::size_t i = 0; i < fields.size();) {
        // A run of three or more names counting up by one ("gem1", "gem2", "gem3") shows its ends.
        std::size_t end = i + 1;
        const auto first = numbered(fields[i]->name);
        // With gem1, gem2, gem3, car1 the run starts at gem1 and end stops at car1, giving "gem1
        // ... gem3, car1".
        while (first && end < fields.size()) {
            const auto next = numbered(fields[end]->name);
            if (!next || next->first != first->first || next->second != first->second + static_cast<int>(end - i)) break;
            ++end;
        }
        if (!names.empty()) names += ", ";
        if (end - i >= 3) {
            names += fields[i]->name + " ... " + fields[end - 1]->name;
            i = end;
        } else {
            names += fields[i]->name;
            ++i;
        }
    }
    return names;
}

// The field must hold an Int, as those from walletFields do; std::get throws on any other kind.
std::int64_t walletValue(const platform::StaticInfo& field) { return std::get<std::int32_t>(field.get().data); }

}  // namespace engine::scenario
