#include "world/parkour.hpp"

namespace game {
namespace {

// The largest time scale a debugger may set; beyond it a frame's game time is no longer a number
// the frame can use.
constexpr float kMaxTimeScale = 1e6f;

bool usableTimeScale(const float& scale) { return scale > 0.0f && scale <= kMaxTimeScale; }

}  // namespace

void parkour::bind(platform::Binder<parkour>& b) {
    b.field("darpasss", &parkour::darpasss)
        .field("tim", &parkour::tim)
        .accepting("a time scale above 0 and at most 1000000", usableTimeScale)
        .field("VirtualCamera", &parkour::VirtualCamera)
        .op("Smbp", &parkour::Smbp);
}

void parkour::onStart() { VirtualCamera->setActive(false); }

void parkour::onTriggerEnter(platform::Collider& other) {
    if (other.gameObject().compareTag("Player") && darpasss == 1) {
        VirtualCamera->setActive(true);
        time().setTimeScale(tim);
        darpasss = 0;
        invoke("Smbp", 1.3f);
    }
}

void parkour::Smbp() {
    VirtualCamera->setActive(false);
    darpasss = 1;
    time().setTimeScale(1.0f);
}

}  // namespace game
