#pragma once
// Finding what a line names, and saying what is there instead when it is not.

#include <string>
#include <string_view>

#include "platform/behaviour.hpp"
#include "platform/scene_object.hpp"

namespace engine::scenario {

// "expected an object at 'Canvas/Coin', got nothing".
std::string missingObject(std::string_view path);
// "expected a TextLabel on 'Canvas/HUD', got Animator, SoundSource, Money_kanchox".
std::string missingComponent(std::string_view kind, const platform::SceneObject& object);
// The object's components by name, "Animator, SoundSource" ("no components" when it has none).
std::string componentList(const platform::SceneObject& object);
// The first live behaviour of the class on the object, or null.
platform::Behaviour* behaviourOf(const platform::SceneObject& object, std::string_view className);

}  // namespace engine::scenario
