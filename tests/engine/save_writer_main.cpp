// save_writer <save folder>: the durability test's victim. Opens stored settings on the folder and
// counts "n" upward from what it held, flushing after every step and reporting each value on stdout
// only once its flush has returned, until it is killed. The first line is "ready <n at open>"; a
// problem at open or a failed flush is reported as "problem" or "failed" and ends the program.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/stored_settings.hpp"

namespace {

// One write(2) per line, so that a reader never sees half a line from a killed writer.
void say(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_writer <save folder>\n");
        return 2;
    }
    StderrLog log;
    auto settings = engine::StoredSettings::open(argv[1], log);
    if (log.errors > 0 || !settings->store()) {
        say("problem\n");
        return 1;
    }
    const std::int32_t start = settings->getInt("n");
    say("ready " + std::to_string(start) + "\n");
    for (std::int64_t i = std::int64_t{start} + 1; i <= INT32_MAX; ++i) {
        settings->setInt("n", static_cast<std::int32_t>(i));
        settings->flush();
        if (!settings->lastFlushOk()) {
            say("failed\n");
            return 1;
        }
        say(std::to_string(i) + "\n");
    }
    settings->quit();
    return 0;
}
