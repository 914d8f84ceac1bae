#pragma once
// What the runner needs from outside the engine. The engine cannot see the game's folders, so the
// wallet is reached through two functions that app/ and the tests fill from game::Money; physics
// and the effect players plug in through the others when they exist.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/physics.hpp"
#include "platform/scene_object.hpp"

namespace engine::scenario {

struct Hooks {
    // The wallet's static field by name (money, diamond, car1 ... car4); nullopt for another name.
    std::function<std::optional<std::int64_t>(std::string_view field)> walletField;
    // Adds `amount` to the wallet's field as the game's own writers do; false for an unknown name.
    std::function<bool(std::string_view field, std::int64_t amount)> walletAdd;
    // The world bounds of the collider on an object; nullopt when it has none. Left empty, `enter`
    // and `leave` use the bounds of the object's platform::Collider.
    std::function<std::optional<platform::Bounds>(const platform::SceneObject& object)> colliderBounds;
    // How many times something on the object was played; each counter answers nullopt when the
    // object has nothing of its kind. `plays` asks them in order; the core adds the sound source
    // and the animator after these, so clip players and particle effects come first once added.
    std::vector<std::function<std::optional<std::int64_t>(const platform::SceneObject& object)>> playCounters;
};

// The wallet fields the language knows by name, in the order `print wallet` shows them.
inline constexpr std::string_view kWalletFields[] = {"money", "diamond", "car1", "car2", "car3", "car4"};

}  // namespace engine::scenario
