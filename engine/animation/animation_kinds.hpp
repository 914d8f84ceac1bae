#pragma once
#include "engine/scene/component_kinds.hpp"

namespace engine {

// Adds Animator, SoundSource, ClipPlayer and ParticleEffect to the table.
void addAnimationKinds(ComponentKinds& kinds);

}  // namespace engine
