#pragma once
#include "engine/scene/component_kinds.hpp"

namespace engine {

// Adds BoxCollider and SphereCollider to the table.
void addPhysicsKinds(ComponentKinds& kinds);

}  // namespace engine
