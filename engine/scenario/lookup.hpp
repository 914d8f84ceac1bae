#pragma once
// Finding what a line names, and saying what is there instead when it is not.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/registry.hpp"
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
// What TYPE names in a line's TYPE.FIELD: a behaviour class of the registry, or else an engine
// component kind (its settings, as scene files name them); null when neither is so named.
const platform::ClassInfo* fieldOwner(const platform::Registry& registry, std::string_view type);
// The first live component on the object of that class or kind (as fieldOwner gives it), or null.
platform::Component* componentOf(const platform::SceneObject& object, const platform::ClassInfo& owner);
// The table of the component's fields: its behaviour class's, or its engine kind's settings; null
// for a component of neither.
const platform::ClassInfo* fieldsOf(const platform::Component& component);
// The field of that name in the class's or kind's table; else, for `enabled` (which every component
// takes in a scene file), enabledField(); null when there is neither.
const platform::FieldInfo* fieldOf(const platform::ClassInfo& owner, std::string_view name);
// A component's enabled flag as a field: it reads the flag; it has no `set`, as the world changes
// the flag (World::setEnabled), so that the component's hooks and system hear of it.
const platform::FieldInfo& enabledField();


// The wallet's fields in the order the game bound them: the counters (integer static fields bound
// with an adder) of the class the game registered as holding the wallet. Empty when none does.
std::vector<const platform::StaticInfo*> walletFields(const platform::Registry& registry);
const platform::StaticInfo* walletField(const platform::Registry& registry, std::string_view name);
// Their names for messages, a numbered run shortened: "money, diamond, car1 ... car4".
std::string walletFieldNames(const platform::Registry& registry);
std::int64_t walletValue(const platform::StaticInfo& field);

}  // namespace engine::scenario
