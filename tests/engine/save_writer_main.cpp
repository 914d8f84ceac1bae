// save_writer <save folder> [checkpoint period in ms]: the durability test's victim. Opens stored
// settings on the folder and counts "n" upward from what it held, flushing after every step, and
// reports each value on stdout only once the store says its flush is in the file, until it is
// killed. The first line is "ready <n at open>"; each checkpoint between writes is bracketed by
// "checkpoint" and "checkpointed" lines, so that the killer knows where its kill landed. A problem
// at open or a failed flush is reported as "problem" or "failed" and ends the program.
//
// At most kMaxInFlight flushes wait for the disk at any time (the game, at 60 flushes a second,
// has one at most), so the file never holds a value more than that beyond the last one reported.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "engine/settings/stored_settings.hpp"
#include "save_kill_protocol.hpp"

namespace {

// One write(2) per line, so that a reader never sees half a line from a killed writer.
void say(std::string_view line) {
    while (!line.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

class StderrLog final : public platform::Log {
public:
    void info(std::string_view text) override { std::fprintf(stderr, "save_writer: %.*s\n", static_cast<int>(text.size()), text.data()); }
    void error(std::string_view text) override {
        ++errors;
        std::fprintf(stderr, "save_writer: error: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace engine::save_kill;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: save_writer <save folder> [checkpoint period in ms]\n");
        return 2;
    }
    engine::SaveStore::Options options;
    if (argc == 3) {
        int ms = 0;
        const std::string_view text(argv[2]);
        if (std::from_chars(text.data(), text.data() + text.size(), ms).ec != std::errc() || ms <= 0) return 2;
        options.checkpointPeriod = std::chrono::milliseconds(ms);
    }
    options.checkpointObserver = [](bool starting) { say(starting ? kCheckpointLine : kCheckpointedLine); };

    StderrLog log;
    auto settings = engine::StoredSettings::open(argv[1], log, options);
    if (log.errors > 0 || !settings->store()) {
        say(kProblemLine);
        return 1;
    }
    const std::int32_t start = settings->getInt("n");
    say(std::string(kReadyPrefix) + std::to_string(start) + "\n");

    std::deque<std::pair<std::uint64_t, std::int64_t>> inFlight;  // (flush number, value)
    auto reportWritten = [&] {
        const std::uint64_t written = settings->flushesWritten();
        while (!inFlight.empty() && inFlight.front().first <= written) {
            say(std::to_string(inFlight.front().second) + "\n");
            inFlight.pop_front();
        }
    };
    for (std::int64_t i = std::int64_t{start} + 1; i <= INT32_MAX; ++i) {
        settings->setInt("n", static_cast<std::int32_t>(i));
        settings->flush();
        if (!settings->lastFlushOk()) {
            say(kFailedLine);
            return 1;
        }
        inFlight.emplace_back(settings->flushesHandedOver(), i);
        if (inFlight.size() >= kMaxInFlight && !settings->waitForWrites()) {
            say(kFailedLine);
            return 1;
        }
        reportWritten();
    }
    settings->quit();
    return 0;
}
