// Durability: a writer killed at any moment leaves every flushed value in place. The writer
// (save_writer) counts "n" upward, flushing each step and reporting it after the flush returns;
// it is killed with SIGKILL at a random moment, and the file must then open cleanly, pass the
// integrity check and hold at least the last value reported.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/save_store.hpp"
#include "save_test_support.hpp"

#ifndef CITYLINE_SAVE_WRITER
#error "CITYLINE_SAVE_WRITER must name the save_writer program"
#endif

namespace engine {
namespace {

using engine::testing::sizeOrZero;
using engine::testing::TempDir;

// Lines read from a pipe, whole lines only.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // Waits up to `timeoutMs` for more output; false once the writer's end is closed.
    bool pump(int timeoutMs) {
        if (eof_) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return true;
        char buffer[4096];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        partial_.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    std::vector<std::string> lines;

private:
    int fd_;
    bool eof_ = false;
    std::string partial_;
};

std::optional<std::int64_t> numberIn(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

struct RoundResult {
    std::vector<std::string> lines;
    bool killed = false;
};

// Starts the writer on `dir`, waits for its "ready" line if asked, then `delay`, and kills it.
RoundResult runAndKill(const std::filesystem::path& dir, bool waitForReady, std::chrono::microseconds delay) {
    RoundResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    const std::string program = CITYLINE_SAVE_WRITER;
    const std::string folder = dir.string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "fork failed";
        return result;
    }
    LineReader reader(fds[0]);
    if (waitForReady) {
        // A generous bound only so that a broken writer cannot hang the test.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reader.lines.empty() && std::chrono::steady_clock::now() < giveUp && reader.pump(50)) {
        }
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (reader.pump(1000)) {
    }
    ::close(fds[0]);
    result.lines = std::move(reader.lines);
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

std::int32_t storedN(const std::filesystem::path& dir) {
    std::optional<SaveStore::Value> value = SaveStore::readFromDisk(dir, "n");
    if (!value) return 0;  // nothing flushed yet reads as 0, as the writer sees it
    const auto* number = std::get_if<std::int32_t>(&*value);
    EXPECT_NE(number, nullptr) << "\"n\" is not an integer";
    return number ? *number : -1;
}

TEST(SaveKill, KilledWriterLeavesEveryFlushedValue) {
    constexpr int kRounds = 60;
    std::uint32_t seed = 20240611u;
    if (const char* chosen = std::getenv("CITYLINE_SAVE_KILL_SEED")) seed = static_cast<std::uint32_t>(std::strtoul(chosen, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(1000, 30000);

    TempDir temp;
    const std::filesystem::path dir = temp.path() / "save";
    std::int32_t previous = 0;
    int roundsWithFlushes = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Most rounds kill the writer while it flushes; every fifth may catch it starting up.
        const bool waitForReady = round % 5 != 4;
        RoundResult result = runAndKill(dir, waitForReady, std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_TRUE(result.killed) << "the writer ended by itself";

        std::optional<std::int64_t> lastReported;
        for (const std::string& line : result.lines) {
            ASSERT_NE(line, "problem");
            ASSERT_NE(line, "failed");
            if (line.starts_with("ready ")) {
                EXPECT_EQ(numberIn(std::string_view(line).substr(6)), previous) << "the writer did not start from the file";
                continue;
            }
            std::optional<std::int64_t> value = numberIn(line);
            ASSERT_TRUE(value.has_value()) << line;
            EXPECT_EQ(*value, lastReported.value_or(previous) + 1) << "reports are not consecutive";
            lastReported = value;
        }
        if (lastReported) ++roundsWithFlushes;

        if (std::filesystem::exists(dir / "save.db")) {
            ASSERT_TRUE(SaveStore::integrityOk(dir));
        }
        const std::int32_t stored = storedN(dir);
        const std::int64_t floor = lastReported.value_or(previous);
        EXPECT_GE(stored, floor);
        EXPECT_LE(stored, floor + 1) << "the file holds a value never flushed";

        // Now and then the game's own open and clean close run over what the kill left behind.
        if (round % 3 == 2) {
            std::vector<std::string> problems;
            auto store = SaveStore::open(dir, problems, std::chrono::hours(24));
            ASSERT_TRUE(problems.empty()) << problems.front();
            ASSERT_NE(store, nullptr);
            auto found = store->loaded().find("n");
            EXPECT_EQ(found == store->loaded().end() ? 0 : std::get<std::int32_t>(found->second), stored);
            std::string error;
            EXPECT_TRUE(store->close(error)) << error;
            EXPECT_EQ(sizeOrZero(dir / "save.db-wal"), 0u);
        }
        previous = stored;
    }
    EXPECT_GT(roundsWithFlushes, 0) << "no round got as far as a flush";
}

}  // namespace
}  // namespace engine
