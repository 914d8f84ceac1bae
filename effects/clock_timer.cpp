#include "effects/clock_timer.hpp"

namespace game {
namespace {

using platform::ClockGroup;

// The first T on `top` or below it whose object is active as far up as `top`. The enable hook runs
// as `top` is shown, before the engine has marked the children below it active, so the children's
// own flags say which of them are being shown with it.
template <typename T>
platform::Ref<T> firstShown(const platform::SceneObject& top) {
    for (const auto& found : top.componentsInChildren<T>(true)) {
        const platform::SceneObject* at = &found->gameObject();
        bool shown = true;
        for (; at && at != &top; at = at->parent()) shown = shown && at->activeSelf();
        if (shown) return found;
    }
    return {};
}

}  // namespace

void ClockTimer::bind(platform::Binder<ClockTimer>& b) {
    b.field("initialHoursValue", &ClockTimer::initialHoursValue)
        .field("initialMinutesValue", &ClockTimer::initialMinutesValue)
        .field("initialSecondsValue", &ClockTimer::initialSecondsValue)
        .field("clockSpeed", &ClockTimer::clockSpeed)
        .field("pointFlicker", &ClockTimer::pointFlicker)
        .field("reverse", &ClockTimer::reverse);
}

void ClockTimer::onEnable() {
    digitalClock = firstShown<platform::DigitalClock>(gameObject());
    analogicClock = firstShown<platform::AnalogClock>(gameObject());
    if (platform::DigitalClock* clock = digitalClock.getIfAlive()) {
        clock->setSpeed(clockSpeed);
        for (const ClockGroup group : {ClockGroup::Hours, ClockGroup::Minutes, ClockGroup::Seconds}) clock->setCountDown(group, reverse);
        if (!pointFlicker) clock->setBlinking(false);
        const std::int32_t start[] = {initialHoursValue, initialMinutesValue, initialSecondsValue};
        int index = 0;
        for (const ClockGroup group : {ClockGroup::Hours, ClockGroup::Minutes, ClockGroup::Seconds}) {
            if (clock->hasGroup(group)) clock->setGroup(group, start[index]);
            ++index;
        }
    }
    if (platform::AnalogClock* clock = analogicClock.getIfAlive()) {
        clock->setHandSpeed(reverse ? -clockSpeed : clockSpeed);
        clock->setHands(initialHoursValue, initialMinutesValue, initialSecondsValue);
    }
}

void ClockTimer::onFrame() {
    if (platform::DigitalClock* clock = digitalClock.getIfAlive()) clock->setSpeed(clockSpeed);
}

}  // namespace game
