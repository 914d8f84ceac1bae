#include "missions/timer.hpp"

#include <cmath>
#include <string>

namespace game {
namespace {

// Whole seconds, halves away from zero, as the format "0" writes a number.
std::string wholeSeconds(float seconds) {
    const double rounded = std::round(static_cast<double>(seconds));
    return std::to_string(static_cast<long long>(rounded == 0.0 ? 0.0 : rounded));
}

}  // namespace

void Timer::bind(platform::Binder<Timer>& binder) {
    binder.field("forText", &Timer::forText)
        .field("text", &Timer::text)
        .field("time", &Timer::time)
        .field("b", &Timer::b)
        .op("bt", &Timer::bt);
}

void Timer::onStart() {
    tim = self<Timer>();
    forText->setActive(false);
}

void Timer::onFrame() {
    if (b) {
        time -= platform::Behaviour::time().frameTime();
        text->setText(wholeSeconds(time));
        forText->setActive(true);
    }
    if (time <= 0.0f || std::isnan(time)) {
        b = false;
        forText->setActive(false);
    }
    if (!b) forText->setActive(false);
}

void Timer::bt() {
    tim->b = true;
    time = 50.0f;
}

}  // namespace game
