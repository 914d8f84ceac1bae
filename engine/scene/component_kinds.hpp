#pragma once
// The engine's component kinds as the game and scenarios name them when they add one at run time:
// how to make one, and the settings a designer gives it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/binder.hpp"

namespace engine {

struct EngineSetting {
    std::string name;
    platform::ValueType type;
    // Sets the value, of `type`'s kind, on a component of the kind.
    void (*apply)(platform::Component& component, const platform::FieldValue& value);
};

struct EngineComponentKind {
    std::string_view name;
    platform::ComponentPtr (*make)();
    std::vector<EngineSetting> settings;

    const EngineSetting* setting(std::string_view settingName) const;
};

// TextLabel, Button, Animator, SoundSource, ClipPlayer, ParticleEffect, BoxCollider, SphereCollider, Camera.
const std::vector<EngineComponentKind>& engineComponentKinds();
// The kind of that name, or null.
const EngineComponentKind* findEngineComponentKind(std::string_view name);

}  // namespace engine
