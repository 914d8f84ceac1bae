/*
 * Plays a timed intro in which onStart schedules the later steps by the names that bind registers
 * as ops. The panel that onStart hides is the one the last step shows.
 */
#include "menus/home.hpp"

#include "game/config.hpp"

namespace game {

void Home::bind(platform::Binder<Home>& b) {
    b.field("player", &Home::player)
        .field("Anim", &Home::Anim)
        .field("DailyReward", &Home::DailyReward)
        .op("A1", &Home::A1)
        .op("A2", &Home::A2)
        .op("AA1", &Home::AA1)
        .op("Dav", &Home::Dav);
}

void Home::onStart() {
    DailyReward->setActive(false);
    // All three delays count from this moment, not from each other, so anim2 follows anim1 by 6
    // seconds (10.5 - 4.5).
    invoke("A1", 4.5f);
    invoke("A2", 10.5f);
    invoke("AA1", 18.0f);
}

void Home::A1() { Anim->play("anim1"); }

// The character stands at the origin, turned 10 degrees about the vertical axis.
void Home::A2() {
    Anim->play("anim2");
    player->setPosition(platform::Vec3(0.0f, 0.0f, 0.0f));
    player->setEulerAngles(platform::Vec3(0.0f, 10.0f, 0.0f));
}

void Home::AA1() { DailyReward->setActive(true); }

void Home::Dav() { runtime().links().openUrl(kVideoChannelLink); }

}  // namespace game
