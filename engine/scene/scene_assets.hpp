#pragma once
// The named assets of a loaded scene: the textures, materials and state machines its file lists.
// They are kept with the scene's slot while it is loaded (and freed with it), so that a setting
// that takes an asset can be given one by name at run time, as the scene file gives it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace engine {

struct SceneAssets {
    std::map<std::string, std::shared_ptr<const platform::AnimatorController>, std::less<>> animators;
    std::map<std::string, std::shared_ptr<platform::Material>, std::less<>> materials;
    std::map<std::string, std::shared_ptr<const platform::Texture>, std::less<>> textures;

    // Whether a value of the kind names an asset (a state machine, a material or a texture).
    static bool holdsAssets(platform::ValueKind kind) {
        return kind == platform::ValueKind::StateMachine || kind == platform::ValueKind::Material || kind == platform::ValueKind::Texture;
    }
    // The asset of the kind named `name`, as a field of that kind holds it; empty when the scene
    // has none of that name (or the kind names no asset).
    std::optional<platform::FieldValue> find(platform::ValueKind kind, std::string_view name) const {
        const auto in = [name](const auto& table) -> std::optional<platform::FieldValue> {
            const auto it = table.find(name);
            if (it == table.end()) return std::nullopt;
            return platform::FieldValue{it->second};
        };
        switch (kind) {
            case platform::ValueKind::StateMachine: return in(animators);
            case platform::ValueKind::Material: return in(materials);
            case platform::ValueKind::Texture: return in(textures);
            default: return std::nullopt;
        }
    }
    // The names of the scene's assets of the kind, in name order.
    std::vector<std::string> names(platform::ValueKind kind) const {
        std::vector<std::string> found;
        const auto from = [&found](const auto& table) {
            for (const auto& entry : table) found.push_back(entry.first);
        };
        if (kind == platform::ValueKind::StateMachine) from(animators);
        if (kind == platform::ValueKind::Material) from(materials);
        if (kind == platform::ValueKind::Texture) from(textures);
        return found;
    }
};

}  // namespace engine
