#pragma once
// The device's clock: the current date and time in UTC, as the phone keeps it. It is the device's,
// not the game's: it runs on while the game is paused or closed, and the user may set it anywhere.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A moment in UTC, to the millisecond, counted from 1970-01-01T00:00:00Z.
using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    virtual UtcTime now() const = 0;
};

// The first and last moments a clock shows: years 1970 to 9999, so that every moment has one
// ISO 8601 form.
inline constexpr UtcTime kEarliestUtc{};
UtcTime latestUtc();

// ISO 8601 in UTC, "2026-12-24T10:00:00Z"; milliseconds are shown when there are any
// ("2026-12-24T10:00:00.250Z").
std::string formatUtc(UtcTime time);
// Reads "2026-12-24", "2026-12-24T10:00", "2026-12-24T10:00:30", each with an optional ".SSS"
// fraction of the seconds and an optional "Z"; a space may stand for the "T". Empty when the text is
// no such moment (a 31st of a month that has 30 days, hour 24, any other zone, a year outside 1970
// to 9999).
std::optional<UtcTime> parseUtc(std::string_view text);

}  // namespace platform
