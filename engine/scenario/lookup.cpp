#include "engine/scenario/lookup.hpp"

#include "engine/scenario/values.hpp"

namespace engine::scenario {

std::string missingObject(std::string_view path) { return "expected an object at '" + std::string(path) + "', got nothing"; }

std::string missingComponent(std::string_view kind, const platform::SceneObject& object) {
    return "expected a " + std::string(kind) + " on '" + object.path() + "', got " + componentList(object);
}

std::string componentList(const platform::SceneObject& object) {
    std::string list;
    for (const auto& component : object.components()) {
        if (component->destroyed()) continue;
        if (!list.empty()) list += ", ";
        list += componentName(*component);
    }
    return list.empty() ? "no components" : list;
}

platform::Behaviour* behaviourOf(const platform::SceneObject& object, std::string_view className) {
    for (const auto& component : object.components()) {
        auto* behaviour = dynamic_cast<platform::Behaviour*>(component.get());
        if (behaviour && !behaviour->destroyed() && behaviour->classInfo().name == className) return behaviour;
    }
    return nullptr;
}

}  // namespace engine::scenario
