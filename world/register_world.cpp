/*
 * Registers the world's behaviour classes under the names they are known by. Each name repeats its
 * class name exactly, lower case included, as in "parkour" and "bbb". A new behaviour needs both
 * its include and its own add call here.
 */
#include "world/register_world.hpp"

#include "world/add_rig.hpp"
#include "world/additive_load.hpp"
#include "world/animator_switch.hpp"
#include "world/bbb.hpp"
#include "world/character_movement.hpp"
#include "world/checkpoint.hpp"
#include "world/coursor.hpp"
#include "world/mard_jur.hpp"
#include "world/object_click.hpp"
#include "world/parkour.hpp"
#include "world/saq.hpp"

namespace game {

void registerWorld(platform::Registry& registry) {
    registry.add<Animator_switch>("Animator_switch");
    registry.add<Mard_Jur>("Mard_Jur");
    registry.add<CharacterMovement>("CharacterMovement");
    registry.add<parkour>("parkour");
    registry.add<Saq>("Saq");
    registry.add<Coursor>("Coursor");
    registry.add<ObjectClick>("ObjectClick");
    registry.add<Checkpoint>("Checkpoint");
    registry.add<bbb>("bbb");
    registry.add<AdditiveLoad>("AdditiveLoad");
    registry.add<AddRig>("AddRig");
}

}  // namespace game
