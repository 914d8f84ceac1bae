/*
 * Maps the template, the count and the three rotation settings to scene fields; it overrides no
 * hook, so it spawns nothing by itself.
 */
#include "effects/terrain_rand.hpp"

namespace game {

void TerrainRand::bind(platform::Binder<TerrainRand>& b) {
    b.field("prefab", &TerrainRand::prefab)
        .field("count", &TerrainRand::count)
        .field("randomRotationX", &TerrainRand::randomRotationX)
        .field("randomRotationY", &TerrainRand::randomRotationY)
        .field("randomRotationZ", &TerrainRand::randomRotationZ);
}

}  // namespace game
