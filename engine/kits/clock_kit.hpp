#pragma once
// The headless clock kit. A digital clock has the groups its designer gives it (hours, minutes,
// seconds), each counting up or down; it steps its lowest group once per unit of its time (a second
// with a seconds group, else a minute), carrying into the next group and wrapping hours at 24, and
// shows "HH:MM:SS" (its groups only) with separator points that blink twice a second unless told
// not to. An analog clock turns its hands on a twelve-hour dial at its hand speed.

#include <cstdint>
#include <string>

#include "platform/binder.hpp"
#include "platform/clock_kit.hpp"

namespace engine {

class DigitalClockComponent final : public platform::DigitalClock {
public:
    // Designer settings.
    bool hours = true;
    bool minutes = true;
    bool seconds = true;
    float clockSpeed = 1.0f;
    bool pointsBlink = true;
    // State, bound so that scenarios read it.
    std::int32_t hoursValue = 0;
    std::int32_t minutesValue = 0;
    std::int32_t secondsValue = 0;
    bool hoursDown = false;
    bool minutesDown = false;
    bool secondsDown = false;
    bool pointsLit = true;
    std::string text;

    static void bind(platform::Binder<DigitalClockComponent>& b);

    void onWake() override { show(); }
    void onFrame() override;

    float speed() const override { return clockSpeed; }
    void setSpeed(float speed) override { clockSpeed = speed; }
    bool hasGroup(platform::ClockGroup group) const override;
    void setCountDown(platform::ClockGroup group, bool down) override;
    bool blinking() const override { return pointsBlink; }
    void setBlinking(bool on) override;
    void setGroup(platform::ClockGroup group, std::int32_t value) override;
    std::int32_t group(platform::ClockGroup group) const override;

private:
    // One step of `group` in its count direction, with the carry into the next group.
    void step(platform::ClockGroup group, bool down);
    void settle(platform::ClockGroup group, std::int64_t value);
    std::int32_t& valueOf(platform::ClockGroup group);
    bool downOf(platform::ClockGroup group) const;
    void show();

    double elapsed_ = 0.0;  // clock time since the last step, in its units
    double blinkTime_ = 0.0;
};

class AnalogClockComponent final : public platform::AnalogClock {
public:
    float speed = 1.0f;
    // State, bound so that scenarios read it: the time the hands show, in seconds on the dial
    // (0 to 43200), and the hands' angles in degrees clockwise from twelve.
    float dialSeconds = 0.0f;
    float hourAngle = 0.0f;
    float minuteAngle = 0.0f;
    float secondAngle = 0.0f;

    static void bind(platform::Binder<AnalogClockComponent>& b);

    void onFrame() override;

    float handSpeed() const override { return speed; }
    void setHandSpeed(float handSpeed) override { speed = handSpeed; }
    void setHands(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) override;

private:
    void place(double secondsOnDial);

    double dial_ = 0.0;
};

}  // namespace engine
