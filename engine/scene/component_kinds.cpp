/*
 * Finds component kinds by name or number, and works out for a component's class whether it is a
 * behaviour and which system keeps it. A kind gets its number when it is added, its components
 * carry that number, and kindOf turns it back into the kind. classOf asks kindOf and keeps the
 * answer per thread; refusedSetting tries a new value on a scratch component of the same kind.
 * Numbering takes a mutex, but the lists of kinds and systems have no lock.
 */
#include "engine/scene/component_kinds.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "engine/core/access.hpp"
#include "engine/core/shown_text.hpp"
#include "engine/scene/component_class.hpp"
#include "engine/scene/components.hpp"
#include "platform/numbered_table.hpp"

namespace engine {

const RecordShape* ComponentKind::recordsOf(std::string_view setting) const {
    const auto it = records.find(setting);
    return it == records.end() ? nullptr : &it->second;
}

const ComponentKind* ComponentKinds::find(std::string_view name) const {
    for (const auto& kind : kinds_) {
        if (kind->info.name == name) return kind.get();
    }
    return nullptr;
}

const SystemType* ComponentKinds::systemOf(const std::type_info& type, std::string name,
                                           std::unique_ptr<System> (*make)(SystemContext&)) {
    // The class alone decides: for a class already listed, the given name and `make` are dropped.
    // A new entry's index is its place in systems_, so entries must not be reordered or removed.
    for (const auto& system : systems_) {
        if (*system->type == type) return system.get();
    }
    auto made = std::make_unique<SystemType>();
    made->type = &type;
    made->name = std::move(name);
    made->index = systems_.size();
    made->make = make;
    systems_.push_back(std::move(made));
    return systems_.back().get();
}

void ComponentKinds::checkShared(const std::type_info& type, const SystemType* system, const std::string& name) const {
    for (const auto& kind : kinds_) {
        // Null counts as a system here too, so one class can't have a kind with a system and a
        // kind without. classOf relies on this when it keeps one system per class.
        if (*kind->info.type == type && kind->system != system) {
            throw std::logic_error("component kinds '" + kind->info.name + "' and '" + name + "' share a class but not a system");
        }
    }
}

void watchMoves(platform::SceneObject& object) {
    for (platform::SceneObject* at = &object; at && !Access::isSceneRoot(*at); at = Access::parent(*at)) Access::watched(*at) = true;
}

const ComponentClass& classOf(const platform::Component& component) {
    thread_local std::array<ComponentClass, 64> cache{};
    const std::type_info& type = typeid(component);
    // An object at address 0x1230 gives 0x123 = 291, and 291 % 64 = slot 35.
    ComponentClass& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % cache.size()];
    if (slot.type != &type) {
        const bool behaviour = dynamic_cast<const platform::Behaviour*>(&component) != nullptr;
        const ComponentKind* kind = behaviour ? nullptr : kindOf(component);
        slot = {&type, behaviour, kind ? kind->system : nullptr};
    }
    // The reference holds until this thread asks about another class that falls on the same slot.
    return slot;
}

namespace {

// Every kind by its number (0 is no kind's), for the whole program. Kinds are few (the engine's,
// and a test's or a tool's own).
platform::NumberedTable<ComponentKind, 256, 16> kindsByNumber;
std::mutex kindsNumbering;
std::uint32_t kindsNumbered = 0;

}  // namespace

std::uint16_t ComponentKinds::numberKind(const ComponentKind& kind) {
    static_assert(decltype(kindsByNumber)::kLimit <= 65536, "a kind's number fits the component's 16 bits");
    const std::lock_guard lock(kindsNumbering);
    if (kindsNumbered + 1 >= kindsByNumber.kLimit) throw std::length_error("too many component kinds");
    const std::uint32_t number = ++kindsNumbered;
    kindsByNumber.set(number, &kind);
    return static_cast<std::uint16_t>(number);
}

const ComponentKind* kindOf(const platform::Component& component) {
    // A behaviour's number is its class's.
    if (Access::pooled(component)) return nullptr;
    const std::uint16_t number = Access::number(component);
    return number == 0 ? nullptr : kindsByNumber.at(number);
}

std::string refusedSetting(const platform::Component& live, const platform::FieldInfo& setting, const platform::FieldValue& value,
                           std::string_view shownValue) {
    if (setting.accepts && !setting.accepts(value)) return "expected " + setting.expected + ", got " + std::string(shownValue);
    const ComponentKind* kind = kindOf(live);
    if (!kind || !kind->check) return {};
    // As the scene file's check: a component that holds the settings, the new one among them.
    const platform::ComponentPtr built = kind->make();
    for (const platform::FieldInfo& field : kind->info.fields) {
        // The field is told apart by address, so `setting` must be the very entry of the kind's
        // list; with a copy of it, the live value would be tried instead of the new one.
        if (field.set && field.get) field.set(*built, &field == &setting ? value : field.get(live));
    }
    const auto given = [&setting](std::string_view key) { return key == setting.name; };
    return kind->check(*built, given, [](std::string_view text) { return withoutControlBytes(text); });
}

ComponentKinds& componentKinds() {
    // Made on first use and not deleted, so it can still be read while static objects are torn
    // down. addSceneKinds must not call componentKinds, whose result is still being initialised
    // here.
    static ComponentKinds* kinds = [] {
        auto* made = new ComponentKinds();
        addSceneKinds(*made);
        return made;
    }();
    return *kinds;
}

}  // namespace engine
