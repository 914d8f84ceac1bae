/*
 * Keeps time as a base moment plus seconds elapsed since, and holds the result within the range
 * the platform can show.
 */
#include "engine/standins/device_clock.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

using namespace std::chrono;

platform::UtcTime DeviceClockStandin::defaultStart() {
    return time_point_cast<milliseconds>(sys_days{year{2026} / January / 1});
}

platform::UtcTime DeviceClockStandin::now() const {
    const double room = static_cast<double>((platform::latestUtc() - base_).count());
    // The tiny addition offsets rounding in summed frames: 499.9999999 ms reads as 500, not 499.
    const double millis = std::min(std::floor(sinceBase_ * 1000.0 + 1e-6), room);
    return base_ + milliseconds{static_cast<std::int64_t>(millis)};
}

void DeviceClockStandin::set(platform::UtcTime time) {
    base_ = std::clamp(time, platform::kEarliestUtc, platform::latestUtc());
    // Elapsed time belongs to the old base, so it must restart with the new one.
    sinceBase_ = 0.0;
}

void DeviceClockStandin::advance(double seconds) {
    // Written this way round so that NaN is turned away too.
    if (!(seconds > 0.0)) return;
    const double room = static_cast<double>((platform::latestUtc() - base_).count()) / 1000.0;
    sinceBase_ = std::min(sinceBase_ + seconds, room);
}

}  // namespace engine
