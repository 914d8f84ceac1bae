/*
 * Looks up kinds and their record settings by name, and tells which kind an engine component was
 * made as; a miss gives null.
 */
#include "engine/scene/component_kinds.hpp"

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

const ComponentKind* kindOf(const platform::Component& component) {
    // A cast across two unrelated bases, which works because the concrete class derives from both.
    const auto* engine = dynamic_cast<const EngineComponent*>(&component);
    return engine ? engine->kind() : nullptr;
}

}  // namespace engine
