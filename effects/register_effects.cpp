/*
 * Ties each effect behaviour to the text name under which the registry knows it. Every name equals
 * its class name, letter for letter, but the two are linked only here: renaming a class does not
 * change its registered name. The Noise class has no entry because it is a plain object built
 * through its constructor, not a Behaviour.
 */
#include "effects/register_effects.hpp"

#include "effects/animated_uvs.hpp"
#include "effects/animation_delay.hpp"
#include "effects/animation_player.hpp"
#include "effects/animator_player.hpp"
#include "effects/camera_shake.hpp"
#include "effects/car_lights.hpp"
#include "effects/caustics_projector.hpp"
#include "effects/clean_up_all.hpp"
#include "effects/clock_timer.hpp"
#include "effects/de_activator.hpp"
#include "effects/display_frame.hpp"
#include "effects/dynamic_lights_activator.hpp"
#include "effects/game_manager.hpp"
#include "effects/items_manager.hpp"
#include "effects/light_activator.hpp"
#include "effects/mesh_sorting_order.hpp"
#include "effects/obscured.hpp"
#include "effects/point_light21.hpp"
#include "effects/sound_player.hpp"
#include "effects/terrain_rand.hpp"
#include "effects/water_scroller.hpp"
#include "effects/wheel_rot.hpp"

namespace game {

void registerEffects(platform::Registry& registry) {
    registry.add<WaterScroller>("WaterScroller");
    registry.add<AnimatedUVs>("AnimatedUVs");
    // The class name itself starts with a lower-case letter, and the text keeps that spelling.
    registry.add<causticsProjector>("causticsProjector");
    registry.add<Obscured>("Obscured");
    registry.add<MeshSortingOrder>("MeshSortingOrder");
    registry.add<CameraShake>("CameraShake");
    registry.add<AnimationPlayer>("AnimationPlayer");
    registry.add<AnimatorPlayer>("AnimatorPlayer");
    registry.add<CarLights>("CarLights");
    registry.add<DeActivator>("DeActivator");
    registry.add<DynamicLightsActivator>("DynamicLightsActivator");
    registry.add<LightActivator>("LightActivator");
    registry.add<PointLight21>("PointLight21");
    registry.add<SoundPlayer>("SoundPlayer");
    registry.add<AnimationDelay>("AnimationDelay");
    registry.add<WheelRot>("WheelRot");
    registry.add<ClockTimer>("ClockTimer");
    registry.add<CleanUpAll>("CleanUpAll");
    registry.add<DisplayFrame>("DisplayFrame");
    registry.add<TerrainRand>("TerrainRand");
    // GameManager looks for an ItemsManager on the items it shows. An item without one is still
    // shown, but is neither centred nor turned, and is destroyed directly when replaced.
    registry.add<GameManager>("GameManager");
    registry.add<ItemsManager>("ItemsManager");
}

}  // namespace game
