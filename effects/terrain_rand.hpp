#pragma once
// Settings for scattering copies of a template over the terrain; the behaviour only carries them.

#include <cstdint>

#include "platform/binder.hpp"

namespace game {

class TerrainRand : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> prefab;
    std::int32_t count = 1000;
    float randomRotationX = 0.0f;
    float randomRotationY = 0.0f;
    float randomRotationZ = 0.0f;

    static void bind(platform::Binder<TerrainRand>& b);
};

}  // namespace game
