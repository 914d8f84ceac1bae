#pragma once
#include "engine/scene/component_kinds.hpp"

namespace engine {

// Adds the vehicle kit's Traffic, OnFootCharacter and FollowCamera to the table, kept by its system.
void addKitKinds(ComponentKinds& kinds);

}  // namespace engine
