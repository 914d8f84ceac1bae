// The `cityline` command stopped by Ctrl-C, SIGTERM, SIGHUP or another signal that would end it, in
// the middle of a long run: it stops between frames, says so, removes the temporary save folder it
// made, and exits with 128 + the signal. With -j, the stop also shows which files the workers were
// handed first.
// The test sends the signal once the command's narration shows the run under way, so it needs no
// timing: the run it interrupts would otherwise last for hours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// Starts the command with TMPDIR set to `tmp` (and its cache folder beside it), its standard error
// into `errFile`; `out` gets the reading end of its standard output.
pid_t startCommand(const std::vector<std::string>& given, const std::filesystem::path& tmp, const std::string& errFile, int& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("TMPDIR=") || std::string_view(*e).starts_with("XDG_CACHE_HOME=")) continue;
        env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + tmp.string());
    env.push_back("XDG_CACHE_HOME=" + (tmp.parent_path() / "cache").string());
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
        ADD_FAILURE() << "starting " << argv[0] << ": " << std::strerror(spawned);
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

// Watches a temporary folder for the save folders of the sessions that start in it.
class SessionFolders {
public:
    explicit SessionFolders(const std::filesystem::path& tmp)
        : fd_(inotify_init1(IN_CLOEXEC)), watch_(inotify_add_watch(fd_, tmp.c_str(), IN_CREATE)) {}
    ~SessionFolders() { close(fd_); }
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }

    // Reads the command's output into `narration` until `count` save folders have been made, or
    // the output ends first (false).
    bool waitFor(std::size_t count, int out, std::string& narration) {
        char buffer[4096] __attribute__((aligned(__alignof__(inotify_event))));
        while (made_ < count) {
            pollfd watched[] = {{fd_, POLLIN, 0}, {out, POLLIN, 0}};
            if (poll(watched, 2, -1) < 0) return false;
            if (watched[0].revents & POLLIN) {
                const ssize_t got = read(fd_, buffer, sizeof buffer);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if ((event->mask & IN_ISDIR) && event->len > 0 && std::string_view(event->name).starts_with("cityline-")) ++made_;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (watched[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t got = read(out, buffer, sizeof buffer);
                if (got <= 0) return false;
                narration.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return true;
    }

private:
    int fd_;
    int watch_;
    std::size_t made_ = 0;
};

// Reads the rest of the command's output, waits for it, and returns its wait status.
int finish(pid_t pid, int out, std::string& narration) {
    char buffer[4096];
    for (ssize_t got; (got = read(out, buffer, sizeof buffer)) > 0;) narration.append(buffer, static_cast<std::size_t>(got));
    close(out);
    int wait = 0;
    EXPECT_EQ(waitpid(pid, &wait, 0), pid);
    return wait;
}

// Writes three scripts that play for hours, each saying first that it started.
void writeLongOnes(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::ofstream(folder / (name + ".scn")) << "say \"" << name << " started\"\nstart\nframes 100000000\n";
    }
}

std::size_t startedCount(const std::string& narration) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = narration.find(" started\n", at)) != std::string::npos; ++at) ++count;
    return count;
}

// How a -j 2 run of three such files in `work`/scripts ended, stopped by `signal` once two workers
// had each made their session's save folder.
struct Stopped {
    bool bothPlaying = false;
    int wait = 0;
    std::string narration;
    std::string err;
};

Stopped stopOnceTwoPlay(const std::filesystem::path& work, int signal) {
    const std::filesystem::path tmp = work / "tmp";
    const std::filesystem::path scripts = work / "scripts";
    Stopped stopped;
    SessionFolders folders(tmp);
    EXPECT_TRUE(folders.watching());
    if (!folders.watching()) return stopped;
    const std::string errFile = (work / "stderr").string();
    int out = -1;
    const pid_t pid = startCommand({CITYLINE_COMMAND, "--data", CITYLINE_SOURCE_DIR, "run", "-j", "2", scripts.string()}, tmp,
                                   errFile, out);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return stopped;
    stopped.bothPlaying = folders.waitFor(2, out, stopped.narration);
    if (stopped.bothPlaying) {
        EXPECT_EQ(kill(pid, signal), 0);
    }
    stopped.wait = finish(pid, out, stopped.narration);
    stopped.err = readFile(errFile);
    return stopped;
}

// A work folder with tmp/ and scripts/ holding a_long, b_long and c_long.
void makeWork(const std::filesystem::path& work) {
    std::filesystem::create_directories(work / "tmp");
    std::filesystem::create_directories(work / "scripts");
    std::filesystem::create_directories(work / "cache" / "cityline");
    writeLongOnes(work / "scripts", {"a_long", "b_long", "c_long"});
}

// With worker processes the signal reaches the command alone (the workers have a process group of
// their own), and the command passes it on: the workers still playing stop, no further file
// starts, and every temporary folder goes. Of three files that would each play for hours, two
// workers play two; the signal is sent once both have made their session's save folder, so the
// third has not started and never does, whichever two were handed out first.
TEST_P(InterruptTest, PassesTheStopOnToItsWorkers) {
    const Stop& stop = GetParam();
    engine::TempFolder work("interrupt-test");
    makeWork(work.path());
    const Stopped run = stopOnceTwoPlay(work.path(), stop.signal);
    ASSERT_TRUE(run.bothPlaying) << run.narration << run.err;
    ASSERT_TRUE(WIFEXITED(run.wait)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(run.wait), stop.status);
    EXPECT_NE(run.err.find(std::string("cityline: interrupted by ") + stop.name), std::string::npos) << run.err;
    EXPECT_EQ(startedCount(run.narration), 2U) << run.narration;
    EXPECT_NE(run.narration.find("0 passed, 2 failed, 1 not run\n"), std::string::npos) << run.narration;
    EXPECT_TRUE(std::filesystem::is_empty(work.path() / "tmp")) << "a temporary folder was left behind";
}

// Which files -j hands out first: the longest expected, by the times the last -j run kept in the
// cache folder, a file it has no time for before any it has (the longer text first). Two workers
// and three files that would each play for hours: the two handed out first start, the third never
// does once the stop comes, and what the two said is shown in file order around it.
TEST(WorkerSchedule, HandsTheLongestExpectedOutFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, double>> kept;  // the cache's seconds by file
        std::string padded;                                 // a file whose text is the longest
        std::string neverStarts;
    };
    const Case cases[] = {
        {"by the last run's times", {{"a_long", 50.0}, {"b_long", 0.01}, {"c_long", 100.0}}, "b_long", "b_long"},
        {"unknown ones first", {{"a_long", 0.01}}, "", "a_long"},
        {"with no times, by length", {}, "b_long", "c_long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::TempFolder work("schedule-test");
        makeWork(work.path());
        const std::filesystem::path scripts = work.path() / "scripts";
        if (!c.padded.empty()) std::ofstream(scripts / (c.padded + ".scn"), std::ios::app) << "# a comment that makes it the longest\n";
        {
            std::ofstream kept(work.path() / "cache" / "cityline" / "durations");
            kept << "not a line of the cache\n";
            for (const auto& [name, seconds] : c.kept) kept << seconds << '\t' << (scripts / (name + ".scn")).string() << '\n';
        }
        const Stopped run = stopOnceTwoPlay(work.path(), SIGINT);
        ASSERT_TRUE(run.bothPlaying) << run.narration << run.err;
        EXPECT_TRUE(WIFEXITED(run.wait) && WEXITSTATUS(run.wait) == 130) << run.err;
        EXPECT_EQ(startedCount(run.narration), 2U) << run.narration;
        EXPECT_EQ(run.narration.find(c.neverStarts + " started"), std::string::npos) << run.narration;
        for (const char* name : {"a_long", "b_long", "c_long"}) {
            const bool played = c.neverStarts != name;
            // Stopped at whichever of its lines the signal met.
            bool stoppedThere = false;
            for (const char* line : {":1: interrupted", ":2: interrupted", ":3: interrupted"}) {
                stoppedThere = stoppedThere || run.err.find(std::string(name) + ".scn" + line) != std::string::npos;
            }
            EXPECT_EQ(stoppedThere, played) << run.err;
        }
    }
}

// A -j run that plays its files to the end keeps how long each took, in place of what the cache
// held for them; lines that are no part of the cache go.
TEST(WorkerSchedule, RemembersHowLongEachFilePlayed) {
    engine::TempFolder work("schedule-test");
    const std::filesystem::path tmp = work.path() / "tmp";
    const std::filesystem::path scripts = work.path() / "scripts";
    const std::filesystem::path cache = work.path() / "cache" / "cityline" / "durations";
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(scripts);
    std::filesystem::create_directories(cache.parent_path());
    for (const char* name : {"one", "two"}) std::ofstream(scripts / (std::string(name) + ".scn")) << "start\nframes 2\n";
    std::ofstream(cache) << "garbage\n1000.5\t" << (scripts / "one.scn").string() << "\n";
    const std::string errFile = (work.path() / "stderr").string();
    int out = -1;
    const pid_t pid = startCommand({CITYLINE_COMMAND, "--data", CITYLINE_SOURCE_DIR, "--quiet", "run", "-j", "2", scripts.string()},
                                   tmp, errFile, out);
    ASSERT_GT(pid, 0);
    std::string narration;
    const int wait = finish(pid, out, narration);
    ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << narration << readFile(errFile);
    std::istringstream kept(readFile(cache));
    std::vector<std::string> files;
    for (std::string line; std::getline(kept, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const double seconds = std::stod(line.substr(0, tab));
        EXPECT_GT(seconds, 0.0) << line;
        EXPECT_LT(seconds, 1000.0) << "the old time stands: " << line;
        files.push_back(line.substr(tab + 1));
    }
    EXPECT_EQ(files, (std::vector<std::string>{(scripts / "one.scn").string(), (scripts / "two.scn").string()}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(Stop{"SIGINT", SIGINT, 130}, Stop{"SIGTERM", SIGTERM, 143}, Stop{"SIGHUP", SIGHUP, 129},
                                           Stop{"SIGQUIT", SIGQUIT, 131}, Stop{"SIGPIPE", SIGPIPE, 141}, Stop{"SIGUSR1", SIGUSR1, 138},
                                           Stop{"SIGUSR2", SIGUSR2, 140}, Stop{"SIGALRM", SIGALRM, 142}),
                         [](const ::testing::TestParamInfo<Stop>& signal) { return std::string(signal.param.name); });

}  // namespace
