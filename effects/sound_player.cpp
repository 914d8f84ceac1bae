/*
 * A trigger entry either plays `Audio` directly or schedules PlaySound by name, so the text given
 * to `invoke` and the op name in `bind` must stay the same.
 */
#include "effects/sound_player.hpp"

namespace game {

void SoundPlayer::bind(platform::Binder<SoundPlayer>& b) {
    b.field("Audio", &SoundPlayer::Audio)
        .field("delayTime", &SoundPlayer::delayTime)
        .field("timer", &SoundPlayer::timer)
        .op("PlaySound", &SoundPlayer::PlaySound);
}

void SoundPlayer::onTriggerEnter(platform::Collider&) {
    if (delayTime) {
        invoke("PlaySound", timer);
    } else {
        Audio->play();
    }
}

void SoundPlayer::PlaySound() { Audio->play(); }

}  // namespace game
