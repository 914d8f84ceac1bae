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

TEST_P(InterruptTest, StopsBetweenFramesRemovesItsSaveFolderAndSaysSo) {
    const Stop& stop = GetParam();
    engine::TempFolder work("interrupt-test");
    const std::filesystem::path tmp = work.path() / "tmp";
    std::filesystem::create_directory(tmp);
    const std::filesystem::path script = work.path() / "long.scn";
    std::ofstream(script) << "start\nframes 100000000\n";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string errFile = (work.path() / "stderr").string();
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
    std::vector<std::string> args = {CITYLINE_COMMAND, "--data", CITYLINE_SOURCE_DIR, "--log", (work.path() / "game.log").string(),
                                     "run", script.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // The narration of `start` comes out (flushed) once the run is going; the frames follow it.
    std::string narration;
    bool sent = false;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        narration.append(buffer, static_cast<std::size_t>(got));
        if (!sent && narration.find("MainMenu loaded") != std::string::npos) {
            EXPECT_FALSE(std::filesystem::is_empty(tmp)) << "the run plays in a temporary save folder";
            ASSERT_EQ(kill(pid, stop.signal), 0);
            sent = true;
        }
    }
    close(out[0]);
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

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(Stop{"SIGINT", SIGINT, 130}, Stop{"SIGTERM", SIGTERM, 143}, Stop{"SIGHUP", SIGHUP, 129},
                                           Stop{"SIGQUIT", SIGQUIT, 131}, Stop{"SIGPIPE", SIGPIPE, 141}, Stop{"SIGUSR1", SIGUSR1, 138},
                                           Stop{"SIGUSR2", SIGUSR2, 140}, Stop{"SIGALRM", SIGALRM, 142}),
                         [](const ::testing::TestParamInfo<Stop>& signal) { return std::string(signal.param.name); });

}  // namespace
