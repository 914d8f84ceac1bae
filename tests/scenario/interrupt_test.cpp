// The `cityline` command stopped by Ctrl-C, SIGTERM, SIGHUP or another signal that would end it, in
// the middle of a long run: it stops between frames, says so, removes the temporary save folder it
// made, and exits with 128 + the signal.
// The test sends the signal once the command's narration shows the run under way, so it needs no
// timing: the run it interrupts would otherwise last for hours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/temp_folder.hpp"

extern char** environ;

namespace {

struct Stop {
    const char* name;
    int signal;
    int status;
};

// The case by its signal's name, in test names and messages.
void PrintTo(const Stop& stop, std::ostream* os) { *os << stop.name; }

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class InterruptTest : public ::testing::TestWithParam<Stop> {};

// Starts the command with TMPDIR set to `tmp`, its standard error into `errFile`; `out` gets the
// reading end of its standard output.
pid_t startCommand(const std::vector<std::string>& given, const std::filesystem::path& tmp, const std::string& errFile, int& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("TMPDIR=")) continue;
        env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + tmp.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = given;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    out = pipeEnds[0];
    return pid;
}

TEST_P(InterruptTest, StopsBetweenFramesRemovesItsSaveFolderAndSaysSo) {
    const Stop& stop = GetParam();
    engine::TempFolder work("interrupt-test");
    const std::filesystem::path tmp = work.path() / "tmp";
    std::filesystem::create_directory(tmp);
    const std::filesystem::path script = work.path() / "long.scn";
    std::ofstream(script) << "start\nframes 100000000\n";
    const std::string errFile = (work.path() / "stderr").string();
    int out = -1;
    const pid_t pid = startCommand({CITYLINE_COMMAND, "--data", CITYLINE_SOURCE_DIR, "--log", (work.path() / "game.log").string(),
                                    "run", script.string()},
                                   tmp, errFile, out);
    ASSERT_GT(pid, 0);

    // The narration of `start` comes out (flushed) once the run is going; the frames follow it.
    std::string narration;
    bool sent = false;
    char buffer[4096];
    for (ssize_t got; (got = read(out, buffer, sizeof buffer)) > 0;) {
        narration.append(buffer, static_cast<std::size_t>(got));
        if (!sent && narration.find("MainMenu loaded") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::is_empty(tmp)) << "the run plays in a temporary save folder";
            ASSERT_EQ(kill(pid, stop.signal), 0);
            sent = true;
        }
    }
    close(out);
    int wait = 0;
    ASSERT_EQ(waitpid(pid, &wait, 0), pid);
    ASSERT_TRUE(sent) << narration;

    ASSERT_TRUE(WIFEXITED(wait)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(wait), stop.status);
    const std::string err = readFile(errFile);
    EXPECT_NE(err.find("long.scn:2: interrupted\n"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("cityline: interrupted by ") + stop.name), std::string::npos) << err;
    EXPECT_NE(narration.find("long.scn: interrupted"), std::string::npos) << narration;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the temporary save folder was left behind";
}

// With worker processes the signal reaches the command alone (the workers have a process group of
// their own), and the command passes it on: the worker still playing stops, no further file
// starts, and every temporary folder goes. The signal is sent once the first file's narration is
// out, which the command writes only when that file's worker has ended: the two long ones after it
// are then under way (or about to be), and would otherwise play for hours; the last one can only
// start once one of them has ended.
TEST_P(InterruptTest, PassesTheStopOnToItsWorkers) {
    const Stop& stop = GetParam();
    engine::TempFolder work("interrupt-test");
    const std::filesystem::path tmp = work.path() / "tmp";
    std::filesystem::create_directory(tmp);
    std::ofstream(work.path() / "a_quick.scn") << "start\nsay \"the quick one is done\"\n";
    std::ofstream(work.path() / "b_long.scn") << "start\nframes 100000000\n";
    std::ofstream(work.path() / "c_long.scn") << "start\nframes 100000000\n";
    std::ofstream(work.path() / "d_never.scn") << "start\nsay \"the last one played\"\n";
    const std::string errFile = (work.path() / "stderr").string();
    int out = -1;
    const pid_t pid = startCommand({CITYLINE_COMMAND, "--data", CITYLINE_SOURCE_DIR, "run", "-j", "2", work.path().string()}, tmp,
                                   errFile, out);
    ASSERT_GT(pid, 0);
    std::string narration;
    bool sent = false;
    char buffer[4096];
    for (ssize_t got; (got = read(out, buffer, sizeof buffer)) > 0;) {
        narration.append(buffer, static_cast<std::size_t>(got));
        if (!sent && narration.find("the quick one is done") != std::string::npos) {
            ASSERT_EQ(kill(pid, stop.signal), 0);
            sent = true;
        }
    }
    close(out);
    int wait = 0;
    ASSERT_EQ(waitpid(pid, &wait, 0), pid);
    ASSERT_TRUE(sent) << narration;
    ASSERT_TRUE(WIFEXITED(wait)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(wait), stop.status);
    const std::string err = readFile(errFile);
    EXPECT_NE(err.find(std::string("cityline: interrupted by ") + stop.name), std::string::npos) << err;
    EXPECT_EQ(narration.find("the last one played"), std::string::npos) << narration;
    // The second long one was stopped, or never started if the stop came first.
    EXPECT_TRUE(narration.find("1 passed, 2 failed, 1 not run\n") != std::string::npos ||
                narration.find("1 passed, 1 failed, 2 not run\n") != std::string::npos)
        << narration;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "a temporary folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(Stop{"SIGINT", SIGINT, 130}, Stop{"SIGTERM", SIGTERM, 143}, Stop{"SIGHUP", SIGHUP, 129},
                                           Stop{"SIGQUIT", SIGQUIT, 131}, Stop{"SIGPIPE", SIGPIPE, 141}, Stop{"SIGUSR1", SIGUSR1, 138},
                                           Stop{"SIGUSR2", SIGUSR2, 140}, Stop{"SIGALRM", SIGALRM, 142}),
                         [](const ::testing::TestParamInfo<Stop>& signal) { return std::string(signal.param.name); });

}  // namespace
