/*
 * Binds no fields, so a scene can set none here.
 */
#include "effects/animator_player.hpp"

namespace game {

void AnimatorPlayer::bind(platform::Binder<AnimatorPlayer>&) {}

}  // namespace game
