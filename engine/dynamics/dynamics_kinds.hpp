#pragma once
#include "engine/scene/component_kinds.hpp"

namespace engine {

// Adds Rigidbody and CharacterController to the table, both kept by the dynamics system.
void addDynamicsKinds(ComponentKinds& kinds);

}  // namespace engine
