#include "engine/kits/clock_kit.hpp"

#include <cmath>
#include <cstdio>

namespace engine {
namespace {

using platform::ClockGroup;

constexpr double kDial = 12.0 * 3600.0;

std::int64_t limitOf(ClockGroup group) { return group == ClockGroup::Hours ? 24 : 60; }

std::string twoDigits(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

}  // namespace

void HeadlessDigitalClock::bind(platform::Binder<HeadlessDigitalClock>& b) {
    b.field("hours", &HeadlessDigitalClock::hours)
        .field("minutes", &HeadlessDigitalClock::minutes)
        .field("seconds", &HeadlessDigitalClock::seconds)
        .field("clockSpeed", &HeadlessDigitalClock::clockSpeed)
        .field("pointsBlink", &HeadlessDigitalClock::pointsBlink)
        .field("hoursValue", &HeadlessDigitalClock::hoursValue)
        .field("minutesValue", &HeadlessDigitalClock::minutesValue)
        .field("secondsValue", &HeadlessDigitalClock::secondsValue)
        .field("hoursDown", &HeadlessDigitalClock::hoursDown)
        .field("minutesDown", &HeadlessDigitalClock::minutesDown)
        .field("secondsDown", &HeadlessDigitalClock::secondsDown)
        .field("pointsLit", &HeadlessDigitalClock::pointsLit)
        .field("text", &HeadlessDigitalClock::text);
}

bool HeadlessDigitalClock::hasGroup(ClockGroup group) const {
    switch (group) {
        case ClockGroup::Hours: return hours;
        case ClockGroup::Minutes: return minutes;
        case ClockGroup::Seconds: return seconds;
    }
    return false;
}

std::int32_t& HeadlessDigitalClock::valueOf(ClockGroup group) {
    return group == ClockGroup::Hours ? hoursValue : group == ClockGroup::Minutes ? minutesValue : secondsValue;
}

std::int32_t HeadlessDigitalClock::group(ClockGroup group) const {
    return group == ClockGroup::Hours ? hoursValue : group == ClockGroup::Minutes ? minutesValue : secondsValue;
}

bool HeadlessDigitalClock::downOf(ClockGroup group) const {
    return group == ClockGroup::Hours ? hoursDown : group == ClockGroup::Minutes ? minutesDown : secondsDown;
}

void HeadlessDigitalClock::setCountDown(ClockGroup group, bool down) {
    (group == ClockGroup::Hours ? hoursDown : group == ClockGroup::Minutes ? minutesDown : secondsDown) = down;
}

void HeadlessDigitalClock::setBlinking(bool on) {
    pointsBlink = on;
    if (!on) pointsLit = true;
    show();
}

// A value outside the group's range wraps (at or past the limit to 0, below 0 to the highest value)
// and steps the next group on or back by one; hours carry into nothing.
void HeadlessDigitalClock::settle(ClockGroup group, std::int64_t value) {
    const std::int64_t limit = limitOf(group);
    int carry = 0;
    if (value >= limit) {
        value = 0;
        carry = 1;
    } else if (value < 0) {
        value = limit - 1;
        carry = -1;
    }
    valueOf(group) = static_cast<std::int32_t>(value);
    if (carry == 0 || group == ClockGroup::Hours) return;
    const ClockGroup next = group == ClockGroup::Seconds ? ClockGroup::Minutes : ClockGroup::Hours;
    settle(next, static_cast<std::int64_t>(valueOf(next)) + carry);
}

void HeadlessDigitalClock::step(ClockGroup group, bool down) {
    settle(group, static_cast<std::int64_t>(valueOf(group)) + (down ? -1 : 1));
}

void HeadlessDigitalClock::setGroup(ClockGroup group, std::int32_t value) {
    // One step before the value in the group's direction and one step on lands on the value itself;
    // the step's settling does the wrap and the carry.
    settle(group, value);
    show();
}

void HeadlessDigitalClock::onFrame() {
    const double dt = static_cast<double>(time().frameTime());
    const ClockGroup lowest = seconds ? ClockGroup::Seconds : minutes ? ClockGroup::Minutes : ClockGroup::Hours;
    const double unit = lowest == ClockGroup::Seconds ? 1.0 : lowest == ClockGroup::Minutes ? 60.0 : 3600.0;
    elapsed_ += dt * static_cast<double>(clockSpeed) / unit;
    // Whole steps, forwards or (with a negative speed) backwards; a frame of several steps takes
    // them all.
    while (elapsed_ >= 1.0) {
        elapsed_ -= 1.0;
        step(lowest, downOf(lowest));
    }
    while (elapsed_ <= -1.0) {
        elapsed_ += 1.0;
        step(lowest, !downOf(lowest));
    }
    if (pointsBlink) {
        blinkTime_ = std::fmod(blinkTime_ + dt, 1.0);
        pointsLit = blinkTime_ < 0.5;
    }
    show();
}

void HeadlessDigitalClock::show() {
    std::string shown;
    const char* points = pointsLit ? ":" : " ";
    for (const ClockGroup g : {ClockGroup::Hours, ClockGroup::Minutes, ClockGroup::Seconds}) {
        if (!hasGroup(g)) continue;
        if (!shown.empty()) shown += points;
        shown += twoDigits(group(g));
    }
    text = shown;
}

void HeadlessAnalogClock::bind(platform::Binder<HeadlessAnalogClock>& b) {
    b.field("speed", &HeadlessAnalogClock::speed)
        .field("dialSeconds", &HeadlessAnalogClock::dialSeconds)
        .field("hourAngle", &HeadlessAnalogClock::hourAngle)
        .field("minuteAngle", &HeadlessAnalogClock::minuteAngle)
        .field("secondAngle", &HeadlessAnalogClock::secondAngle);
}

void HeadlessAnalogClock::place(double secondsOnDial) {
    double wrapped = std::fmod(secondsOnDial, kDial);
    if (wrapped < 0.0) wrapped += kDial;
    dial_ = wrapped;
    dialSeconds = static_cast<float>(wrapped);
    hourAngle = static_cast<float>(wrapped / kDial * 360.0);
    minuteAngle = static_cast<float>(std::fmod(wrapped, 3600.0) / 3600.0 * 360.0);
    secondAngle = static_cast<float>(std::fmod(wrapped, 60.0) / 60.0 * 360.0);
}

void HeadlessAnalogClock::setHands(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    place(static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 + static_cast<double>(seconds));
}

void HeadlessAnalogClock::onFrame() { place(dial_ + static_cast<double>(time().frameTime()) * static_cast<double>(speed)); }

}  // namespace engine
