#pragma once
// The headless engine's device clock. It starts at a fixed moment, so that a run is a pure function
// of its inputs, and runs on with the real time of each frame. Tests and scenarios set it and move
// it on as a user changing the phone's clock would. It belongs to the device, not to a run: a
// session keeps one clock across its runs.

#include "platform/device_clock.hpp"

namespace engine {

class DeviceClockStandin final : public platform::DeviceClock {
public:
    // Where a device clock starts: 2026-01-01T00:00:00Z.
    static platform::UtcTime defaultStart();

    platform::UtcTime now() const override;

    // The clock shows `time` from now on (and runs on from there).
    void set(platform::UtcTime time);
    // The clock moves on by `seconds`, zero or more: real time passing, or the user's jump. It stops
    // at the last moment it can show (the end of 9999).
    void advance(double seconds);

private:
    platform::UtcTime base_ = defaultStart();
    double sinceBase_ = 0.0;  // seconds, kept apart so that frames of 1/60 s add up exactly enough
};

}  // namespace engine
