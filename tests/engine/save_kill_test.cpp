// Durability: a writer killed at any moment leaves every flushed value in place. The writer
// (save_writer) counts "n" upward, flushing each step and reporting it once the store has it in
// the file; it is killed with SIGKILL at a random moment (in its open, the very first open of a
// folder included, among its flushes, or in a checkpoint), and the file must then open cleanly
// with no problem reported, pass the integrity check and hold at least the last value reported.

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
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/settings/save_store.hpp"
#include "save_kill_protocol.hpp"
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
    std::chrono::microseconds toReady{0};  // from the start to the "ready" line, when awaited
};

// Starts the writer on `dir`, waits for its "ready" line if asked, then `delay`, and kills it.
RoundResult runAndKill(const std::filesystem::path& dir, int checkpointMs, bool waitForReady,
                       std::chrono::microseconds delay) {
    RoundResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    const std::string program = CITYLINE_SAVE_WRITER;
    const std::string folder = dir.string();
    const std::string period = std::to_string(checkpointMs);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl(program.c_str(), program.c_str(), folder.c_str(), period.c_str(), static_cast<char*>(nullptr));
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
        result.toReady = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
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

enum class Phase { Open, Flushes, Checkpoint };

// Where the kill landed, from the last line the writer printed.
Phase phaseOf(const std::vector<std::string>& lines) {
    Phase phase = Phase::Open;
    for (const std::string& line : lines) {
        if (line + "\n" == save_kill::kCheckpointLine) {
            phase = Phase::Checkpoint;
        } else if (phase != Phase::Open || line.starts_with(save_kill::kReadyPrefix) ||
                   line + "\n" == save_kill::kCheckpointedLine) {
            phase = Phase::Flushes;
        }
    }
    return phase;
}

int environmentNumber(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : otherwise;
}

// Rounds: CITYLINE_SAVE_KILL_ROUNDS (60 by default; 1,000 or more for a long run by hand).
// Seed: CITYLINE_SAVE_KILL_SEED.
TEST(SaveKill, KilledWriterLeavesEveryFlushedValue) {
    const int rounds = environmentNumber("CITYLINE_SAVE_KILL_ROUNDS", 60);
    const auto seed = static_cast<std::uint32_t>(environmentNumber("CITYLINE_SAVE_KILL_SEED", 20240611));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A checkpoint every few milliseconds, so that kills land in checkpoints as well.
    constexpr int kCheckpointMs = 5;

    TempDir temp;
    int folderNumber = 0;
    std::filesystem::path dir = temp.path() / "save-0";
    std::int32_t previous = 0;
    std::chrono::microseconds startup{20000};  // measured at the first awaited start
    std::map<Phase, int> kills;
    int firstOpens = 0;
    int reported = 0;

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every seventh round starts over in a fresh folder, killing the very first open; every
        // fifth kills the writer somewhere in its start; the others let it flush a while first.
        const bool fresh = round % 7 == 6;
        if (fresh) {
            dir = temp.path() / ("save-" + std::to_string(++folderNumber));
            previous = 0;
            ++firstOpens;
        }
        const bool waitForReady = !fresh && round % 5 != 4;
        const auto upTo = waitForReady ? 30000 : static_cast<int>(startup.count() * 3 / 2);
        std::uniform_int_distribution<int> delay(waitForReady ? 500 : 0, upTo);
        RoundResult result = runAndKill(dir, kCheckpointMs, waitForReady, std::chrono::microseconds(delay(random)));
        ASSERT_TRUE(result.killed) << "the writer ended by itself";
        if (round == 0) startup = result.toReady;
        ++kills[phaseOf(result.lines)];

        std::optional<std::int64_t> lastReported;
        for (const std::string& line : result.lines) {
            ASSERT_NE(line + "\n", save_kill::kProblemLine) << "the writer found a problem at open";
            ASSERT_NE(line + "\n", save_kill::kFailedLine);
            if (line.starts_with(save_kill::kReadyPrefix)) {
                EXPECT_EQ(numberIn(std::string_view(line).substr(save_kill::kReadyPrefix.size())), previous)
                    << "the writer did not start from the file";
                continue;
            }
            if (line + "\n" == save_kill::kCheckpointLine || line + "\n" == save_kill::kCheckpointedLine) continue;
            std::optional<std::int64_t> value = numberIn(line);
            ASSERT_TRUE(value.has_value()) << line;
            EXPECT_EQ(*value, lastReported.value_or(previous) + 1) << "reports are not consecutive";
            lastReported = value;
            ++reported;
        }

        // A kill in the very first open can leave a rollback journal, which only a connection
        // that may write rolls back: the game's own open.
        const bool journal = std::filesystem::exists(dir / "save.db-journal");
        if (std::filesystem::exists(dir / "save.db") && !journal) {
            ASSERT_TRUE(SaveStore::integrityOk(dir));
        }
        const std::int32_t stored = journal ? previous : storedN(dir);
        const std::int64_t floor = lastReported.value_or(previous);
        EXPECT_GE(stored, floor) << "a value reported flushed is lost";
        EXPECT_LE(stored, floor + static_cast<std::int64_t>(save_kill::kMaxInFlight))
            << "the file holds a value never flushed";

        // Now and then, and after every first open, the game's own open and clean close run over
        // what the kill left behind: no problem, the same value.
        if (round % 3 == 2 || journal || fresh) {
            std::vector<std::string> problems;
            auto store = SaveStore::open(dir, problems, std::chrono::hours(24));
            ASSERT_TRUE(problems.empty()) << problems.front();
            ASSERT_NE(store, nullptr);
            auto found = store->loaded().find("n");
            const std::int32_t opened = found == store->loaded().end() ? 0 : std::get<std::int32_t>(found->second);
            if (journal) {
                EXPECT_GE(opened, floor);
            } else {
                EXPECT_EQ(opened, stored);
            }
            std::string error;
            EXPECT_TRUE(store->close(error)) << error;
            EXPECT_EQ(sizeOrZero(dir / "save.db-wal"), 0u);
            EXPECT_TRUE(SaveStore::integrityOk(dir));
            previous = storedN(dir);
        } else {
            previous = stored;
        }
    }
    std::printf("kill rounds %d: %d in the open, %d in flushes, %d in a checkpoint; %d first opens; %d values reported\n",
                rounds, kills[Phase::Open], kills[Phase::Flushes], kills[Phase::Checkpoint], firstOpens, reported);
    EXPECT_GT(reported, 0) << "no round got as far as a flush";
}

}  // namespace
}  // namespace engine
