#include "missions/timer.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace game {
namespace {

// Whole seconds, halves away from zero, as the format "0" writes a number. A value beyond the
// 64-bit range (a designer's 1e20, an infinity) shows the range's end on its own side, never a
// wrapped number; not-a-number shows 0 (the display hides it on the same frame).
std::string wholeSeconds(float seconds) {
    constexpr double limit = 9223372036854775808.0;  // 2^63, the first value a long long cannot hold
    const double rounded = std::round(static_cast<double>(seconds));
    long long whole = 0;
    if (rounded >= limit) {
        whole = std::numeric_limits<long long>::max();
    } else if (rounded <= -limit) {
        whole = std::numeric_limits<long long>::min();
    } else if (!std::isnan(rounded)) {
        whole = static_cast<long long>(rounded);
    }
    return std::to_string(whole);
}

}  // namespace

void Timer::bind(platform::Binder<Timer>& binder) {
    binder.staticField("tim", &Timer::tim);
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
