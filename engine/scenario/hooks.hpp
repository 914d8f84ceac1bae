#pragma once
// What the runner can be given from outside its own tables: physics and the effect players plug in
// here when they exist. (The game's wallet needs no hook: the runner reads it through the registry.)

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/physics.hpp"
#include "platform/scene_object.hpp"

namespace engine::scenario {

struct Hooks {
    // The world bounds of the collider on an object; nullopt when it has none. Left empty, `enter`
    // and `leave` use the bounds of the object's platform::Collider.
    std::function<std::optional<platform::Bounds>(const platform::SceneObject& object)> colliderBounds;
    // How many times something on the object was played; each counter answers nullopt when the
    // object has nothing of its kind. `plays` asks them in order; the core adds the sound source
    // and the animator after these, so clip players and particle effects come first once added.
    std::vector<std::function<std::optional<std::int64_t>(const platform::SceneObject& object)>> playCounters;
};

}  // namespace engine::scenario
