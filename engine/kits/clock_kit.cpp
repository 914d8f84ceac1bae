/*
 * Runs two clocks that advance once per frame and publish their readings through bound fields. The
 * digital clock gathers scaled frame time until it makes whole units, steps its lowest group for
 * each one, lets settle() wrap and carry upwards, then rebuilds its text. Setting a group by hand
 * takes the same settle() path, so carries behave alike in both cases. The analog clock keeps one
 * running position on the dial, and place() derives all three hand angles from it.
 */
#include "engine/kits/clock_kit.hpp"

#include <cmath>
#include <cstdio>

namespace engine {
namespace {

using platform::ClockGroup;

constexpr double kDial = 12.0 * 3600.0;

std::int64_t limitOf(ClockGroup group) { return group == ClockGroup::Hours ? 24 : 60; }

std::string twoDigits(std::int32_t value) {
    // Sixteen bytes hold any 32-bit value with its sign and terminator; two digits is only the
    // minimum width, so 7 gives "07".
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

}  // namespace

void DigitalClockComponent::bind(platform::Binder<DigitalClockComponent>& b) {
    b.field("hours", &DigitalClockComponent::hours)
        .field("minutes", &DigitalClockComponent::minutes)
        .field("seconds", &DigitalClockComponent::seconds)
        .field("clockSpeed", &DigitalClockComponent::clockSpeed)
        .field("pointsBlink", &DigitalClockComponent::pointsBlink)
        .field("hoursValue", &DigitalClockComponent::hoursValue)
        .field("minutesValue", &DigitalClockComponent::minutesValue)
        .field("secondsValue", &DigitalClockComponent::secondsValue)
        .field("hoursDown", &DigitalClockComponent::hoursDown)
        .field("minutesDown", &DigitalClockComponent::minutesDown)
        .field("secondsDown", &DigitalClockComponent::secondsDown)
        .field("pointsLit", &DigitalClockComponent::pointsLit)
        .field("text", &DigitalClockComponent::text);
}

bool DigitalClockComponent::hasGroup(ClockGroup group) const {
    switch (group) {
        case ClockGroup::Hours: return hours;
        case ClockGroup::Minutes: return minutes;
        case ClockGroup::Seconds: return seconds;
    }
    return false;
}

std::int32_t& DigitalClockComponent::valueOf(ClockGroup group) {
    return group == ClockGroup::Hours ? hoursValue : group == ClockGroup::Minutes ? minutesValue : secondsValue;
}

std::int32_t DigitalClockComponent::group(ClockGroup group) const {
    return group == ClockGroup::Hours ? hoursValue : group == ClockGroup::Minutes ? minutesValue : secondsValue;
}

bool DigitalClockComponent::downOf(ClockGroup group) const {
    return group == ClockGroup::Hours ? hoursDown : group == ClockGroup::Minutes ? minutesDown : secondsDown;
}

void DigitalClockComponent::setCountDown(ClockGroup group, bool down) {
    (group == ClockGroup::Hours ? hoursDown : group == ClockGroup::Minutes ? minutesDown : secondsDown) = down;
}

// Switching blinking off lights the points at once, because onFrame() then leaves pointsLit alone
// and a dark phase would otherwise last.
void DigitalClockComponent::setBlinking(bool on) {
    pointsBlink = on;
    if (!on) pointsLit = true;
    show();
}

// A value outside the group's range wraps (at or past the limit to 0, below 0 to the highest value)
// and steps the next group on or back by one; hours carry into nothing.
void DigitalClockComponent::settle(ClockGroup group, std::int64_t value) {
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
    // The carry's sign comes from the end of the range that was crossed, not from the next group's
    // own direction. From 23:59:59, a step up turns seconds, minutes and hours to 0 in turn, and
    // the recursion ends at hours. A group that is not shown still takes the carry.
    if (carry == 0 || group == ClockGroup::Hours) return;
    const ClockGroup next = group == ClockGroup::Seconds ? ClockGroup::Minutes : ClockGroup::Hours;
    settle(next, static_cast<std::int64_t>(valueOf(next)) + carry);
}

void DigitalClockComponent::step(ClockGroup group, bool down) {
    settle(group, static_cast<std::int64_t>(valueOf(group)) + (down ? -1 : 1));
}

// Minutes set to 75 become 0 and move the hours on by one. The part of a unit already gathered in
// elapsed_ stays, so the next step may come sooner than a full unit later.
void DigitalClockComponent::setGroup(ClockGroup group, std::int32_t value) {
    // One step before the value in the group's direction and one step on lands on the value itself;
    // the step's settling does the wrap and the carry.
    settle(group, value);
    show();
}

void DigitalClockComponent::onFrame() {
    const double dt = static_cast<double>(time().frameTime());
    const ClockGroup lowest = seconds ? ClockGroup::Seconds : minutes ? ClockGroup::Minutes : ClockGroup::Hours;
    const double unit = lowest == ClockGroup::Seconds ? 1.0 : lowest == ClockGroup::Minutes ? 60.0 : 3600.0;
    // Kept as a fraction of the lowest group's unit: with minutes lowest and a speed of 60, a 0.02
    // s frame adds 0.02, so a minute passes every 50 frames. The remainder carries over between
    // frames.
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
        // Blinking uses the unscaled dt, so clockSpeed does not alter its rhythm.
        blinkTime_ = std::fmod(blinkTime_ + dt, 1.0);
        pointsLit = blinkTime_ < 0.5;
    }
    show();
}

void DigitalClockComponent::show() {
    std::string shown;
    // A dark point is a space, which keeps the text the same length while blinking.
    const char* points = pointsLit ? ":" : " ";
    for (const ClockGroup g : {ClockGroup::Hours, ClockGroup::Minutes, ClockGroup::Seconds}) {
        if (!hasGroup(g)) continue;
        if (!shown.empty()) shown += points;
        shown += twoDigits(group(g));
    }
    text = shown;
}

void AnalogClockComponent::bind(platform::Binder<AnalogClockComponent>& b) {
    b.field("speed", &AnalogClockComponent::speed)
        .field("dialSeconds", &AnalogClockComponent::dialSeconds)
        .field("hourAngle", &AnalogClockComponent::hourAngle)
        .field("minuteAngle", &AnalogClockComponent::minuteAngle)
        .field("secondAngle", &AnalogClockComponent::secondAngle);
}

void AnalogClockComponent::place(double secondsOnDial) {
    double wrapped = std::fmod(secondsOnDial, kDial);
    // fmod keeps the sign of its input, so a position before twelve is lifted onto the dial: -60
    // becomes 43140, with the hour hand at 359.5 degrees and the minute hand at 354.
    if (wrapped < 0.0) wrapped += kDial;
    // The running position stays a double; near the end of the dial a float's steps are about
    // 0.004 s, coarse enough to distort small frame additions.
    dial_ = wrapped;
    dialSeconds = static_cast<float>(wrapped);
    hourAngle = static_cast<float>(wrapped / kDial * 360.0);
    minuteAngle = static_cast<float>(std::fmod(wrapped, 3600.0) / 3600.0 * 360.0);
    secondAngle = static_cast<float>(std::fmod(wrapped, 60.0) / 60.0 * 360.0);
}

void AnalogClockComponent::setHands(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    // Converting before multiplying avoids integer overflow. 15:30:00 gives 55800, which wraps to
    // 12600: hour hand at 105 degrees, minute hand at 180.
    place(static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 + static_cast<double>(seconds));
}

// Advances from dial_, so a value written straight to dialSeconds is overwritten here. A negative
// speed turns the hands backwards.
void AnalogClockComponent::onFrame() { place(dial_ + static_cast<double>(time().frameTime()) * static_cast<double>(speed)); }

}  // namespace engine
