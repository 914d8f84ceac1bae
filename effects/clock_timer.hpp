#pragma once
// Sets up the clock kit's clocks on its object (or its active children) each time it is shown: the
// start time, the speed, the count direction and the separator's blinking; the digital clock's speed
// follows `clockSpeed` every frame.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/clock_kit.hpp"

namespace game {

class ClockTimer : public platform::Behaviour {
public:
    std::int32_t initialHoursValue = 0;
    std::int32_t initialMinutesValue = 0;
    std::int32_t initialSecondsValue = 0;
    float clockSpeed = 1.0f;
    bool pointFlicker = true;
    bool reverse = false;

    static void bind(platform::Binder<ClockTimer>& b);

    void onEnable() override;
    void onFrame() override;

private:
    platform::Ref<platform::DigitalClock> digitalClock;
    platform::Ref<platform::AnalogClock> analogicClock;
};

}  // namespace game
