#include "engine/scene/component_kinds.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "engine/core/access.hpp"
#include "engine/core/shown_text.hpp"
#include "engine/scene/component_class.hpp"
#include "engine/scene/components.hpp"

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
    ComponentClass& slot = cache[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % cache.size()];
    if (slot.type != &type) {
        const bool behaviour = dynamic_cast<const platform::Behaviour*>(&component) != nullptr;
        const ComponentKind* kind = behaviour ? nullptr : kindOf(component);
        slot = {&type, behaviour, kind ? kind->system : nullptr};
    }
    return slot;
}

namespace {

// Every kind by its number (index 0 is no kind's), for the whole program: an entry is set before
// its number is handed to a component, and never changes, so a world on any thread reads it with
// no lock. Kinds are few (the engine's and a test's or a tool's own).
std::atomic<const ComponentKind*> kindsByNumber[4096] = {};
std::atomic<std::uint32_t> kindsNumbered{0};

}  // namespace

std::uint16_t ComponentKinds::numberKind(const ComponentKind& kind) {
    static_assert(kMaxKinds == std::size(kindsByNumber) && kMaxKinds <= 65536, "a kind's number fits the component's 16 bits");
    const std::uint32_t number = kindsNumbered.fetch_add(1) + 1;
    if (number >= kMaxKinds) throw std::length_error("too many component kinds");
    kindsByNumber[number].store(&kind, std::memory_order_release);
    return static_cast<std::uint16_t>(number);
}

const ComponentKind* kindOf(const platform::Component& component) {
    return kindsByNumber[Access::kindNumber(component)].load(std::memory_order_acquire);
}

std::string refusedSetting(const platform::Component& live, const platform::FieldInfo& setting, const platform::FieldValue& value,
                           std::string_view shownValue) {
    if (setting.accepts && !setting.accepts(value)) return "expected " + setting.expected + ", got " + std::string(shownValue);
    const ComponentKind* kind = kindOf(live);
    if (!kind || !kind->check) return {};
    // As the scene file's check: a component that holds the settings, the new one among them.
    const platform::ComponentPtr built = kind->make();
    for (const platform::FieldInfo& field : kind->info.fields) {
        if (field.set && field.get) field.set(*built, &field == &setting ? value : field.get(live));
    }
    const auto given = [&setting](std::string_view key) { return key == setting.name; };
    return kind->check(*built, given, [](std::string_view text) { return withoutControlBytes(text); });
}

ComponentKinds& componentKinds() {
    static ComponentKinds* kinds = [] {
        auto* made = new ComponentKinds();
        addSceneKinds(*made);
        return made;
    }();
    return *kinds;
}

}  // namespace engine
