/*
 * Converts UTC moments to ISO 8601 text and back, to the millisecond. The parser walks the text
 * with a single cursor, which its two helpers move only when they succeed, so an optional part can
 * be tried in place. Whatever the cursor has not consumed by the end makes the whole text invalid.
 * No state is kept between calls.
 */
#include "platform/device_clock.hpp"

#include <cstdio>

namespace platform {
namespace {

using namespace std::chrono;

// Reads exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t digits) {
    // Checked before any digit is read, so the loop can index freely; on failure `at` stays put.
    if (text.size() < at + digits) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

bool take(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

}  // namespace

UtcTime latestUtc() {
    // Midnight of the last day, plus a day, less one millisecond: 9999-12-31T23:59:59.999Z.
    return time_point_cast<milliseconds>(sys_days{year{9999} / December / 31}) + hours{24} - milliseconds{1};
}

std::string formatUtc(UtcTime time) {
    // floor goes to the earlier midnight even before 1970, so the time of day below is never
    // negative.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{time - day};
    char text[40];
    const long long fraction = clock.subseconds().count();
    if (fraction == 0) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                      static_cast<long long>(clock.seconds().count()));
    } else {
        // The fraction is padded to three digits: 50 ms prints as ".050", which parseUtc reads
        // back as 50, not 500.
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                      static_cast<long long>(clock.seconds().count()), fraction);
    }
    return text;
}

std::optional<UtcTime> parseUtc(std::string_view text) {
    std::size_t at = 0;
    const auto y = number(text, at, 4);
    if (!y || !take(text, at, '-')) return std::nullopt;
    const auto mo = number(text, at, 2);
    if (!mo || !take(text, at, '-')) return std::nullopt;
    const auto d = number(text, at, 2);
    if (!d) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Rejects dates such as 2026-02-30 before the conversion to days below. Four digits already
    // cap the year at 9999.
    if (!date.ok() || *y < 1970) return std::nullopt;
    int hour = 0, minute = 0, second = 0, millis = 0;
    // A date alone means midnight; once a separator is present, hour and minute are required.
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        const auto h = number(text, at, 2);
        if (!h || !take(text, at, ':')) return std::nullopt;
        const auto mi = number(text, at, 2);
        if (!mi) return std::nullopt;
        hour = *h;
        minute = *mi;
        if (take(text, at, ':')) {
            const auto s = number(text, at, 2);
            if (!s) return std::nullopt;
            second = *s;
            if (take(text, at, '.')) {
                // One to three digits of a second: ".5" is half a second.
                int digits = 0;
                // A fourth digit is left unread, so the end check refuses it.
                while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
                    millis = millis * 10 + (text[at] - '0');
                    ++at;
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
                // Scales short fractions to milliseconds: ".25" gives 25 after two digits, then
                // one multiplication makes it 250.
                for (; digits < 3; ++digits) millis *= 10;
            }
        }
    }
    // The result is ignored because the "Z" is optional. Any other zone, such as "+01:00", stays
    // unread and fails the next check.
    take(text, at, 'Z');
    if (at != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return time_point_cast<milliseconds>(sys_days{date}) + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{millis};
}

}  // namespace platform
