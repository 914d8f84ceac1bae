#include "missions/timer.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace game {
namespace {

// Whole seconds, halves away from zero, as the format "0" writes a number: every digit of the
// float's whole value, however large (a designer's 1e20 reads 100000002004087734272), never a
// number cut to 64 bits. An infinity reads "Infinity"; not-a-number shows 0 (the display hides it
// on the same frame).
std::string wholeSeconds(float seconds) {
    if (std::isnan(seconds)) return "0";
    if (std::isinf(seconds)) return seconds > 0 ? "Infinity" : "-Infinity";
    const double rounded = std::round(static_cast<double>(seconds));
    // A float's whole value has at most 39 digits; %.0f writes a double's exact value.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", rounded == 0.0 ? 0.0 : rounded);
    return digits;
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
