#pragma once
#include "engine/scene/component_kinds.hpp"

namespace engine {

// Adds Camera and Renderer to the table.
void addRenderKinds(ComponentKinds& kinds);

}  // namespace engine
