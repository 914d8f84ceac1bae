#pragma once
// The clock kit, as the game drives it: a digital clock of hours, minutes and seconds groups (any of
// them may be missing), and an analog clock with hands. Both run with scaled game time times their
// speed.

#include <cstdint>

#include "platform/behaviour.hpp"

namespace platform {

enum class ClockGroup { Hours, Minutes, Seconds };

class DigitalClock : public Behaviour {
public:
    // A multiplier of game time: 1 ticks one step a second (a minute a minute without seconds).
    virtual float speed() const = 0;
    virtual void setSpeed(float speed) = 0;
    virtual bool hasGroup(ClockGroup group) const = 0;
    // Whether the group counts down when the clock ticks.
    virtual void setCountDown(ClockGroup group, bool down) = 0;
    // Whether the separator points blink (twice a second); when off they stay lit.
    virtual bool blinking() const = 0;
    virtual void setBlinking(bool on) = 0;
    // Places the group one step before `value` in its count direction and steps once: a value at or
    // past the group's limit wraps to 0 and steps the next group on by one; a negative one wraps to
    // the group's highest value and steps the next group back by one. Hours wrap on their own.
    virtual void setGroup(ClockGroup group, std::int32_t value) = 0;
    virtual std::int32_t group(ClockGroup group) const = 0;
};

class AnalogClock : public Behaviour {
public:
    // A multiplier of game time; below 0 the hands run backwards.
    virtual float handSpeed() const = 0;
    virtual void setHandSpeed(float speed) = 0;
    // Puts the hands at the time, on a twelve-hour dial.
    virtual void setHands(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) = 0;
};

}  // namespace platform
