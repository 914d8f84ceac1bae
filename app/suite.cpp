#include "app/suite.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/core/temp_folder.hpp"

extern char** environ;

namespace cityline {
namespace {

namespace fs = std::filesystem;
using engine::scenario::ScriptResult;

// The workers running now, so that a stop signal taken on the signal watcher's thread reaches them.
std::mutex runningMutex;
std::set<pid_t> running;
int stopSent = 0;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> split;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) split.push_back(line);
    return split;
}

// One worker: `cityline OPTIONS --log LOG run --name NAME -` with the script on its standard input
// and its two output streams in files. It runs in a process group of its own, so that Ctrl-C on
// the terminal reaches the command alone, which passes the stop on; its signals are as a fresh
// process's.
pid_t spawnWorker(const Workers& workers, const Job& job, const fs::path& folder, std::size_t index, std::string& why) {
    const std::string stem = (folder / std::to_string(index)).string();
    std::vector<std::string> args = {workers.command.string()};
    args.insert(args.end(), workers.options.begin(), workers.options.end());
    if (workers.logToFile) args.insert(args.end(), {"--log", stem + ".log"});
    args.insert(args.end(), {"run", "--name", job.name, "-"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, (stem + ".scn").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, (stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        why = std::generic_category().message(error);
        return -1;
    }
    return pid;
}

std::string escapeXml(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default:
                // XML 1.0 allows no control character but tab, line feed and carriage return.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    escaped += '?';
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

// ANSI colour escapes are no part of a report.
std::string withoutEscapes(std::string_view text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\033' && at + 1 < text.size() && text[at + 1] == '[') {
            at += 2;
            while (at < text.size() && !(text[at] >= '@' && text[at] <= '~')) ++at;
            continue;
        }
        plain += text[at];
    }
    return plain;
}

}  // namespace

std::vector<fs::path> scenarioFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".scn" && !it->is_directory(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool picks(const std::string& pattern, const std::string& name) {
    const std::string anywhere = "*" + pattern + "*";
    return fnmatch(anywhere.c_str(), name.c_str(), 0) == 0;
}

void stopWorkers(int signal) {
    std::lock_guard lock(runningMutex);
    stopSent = signal;
    for (const pid_t pid : running) kill(pid, signal);
}

std::vector<ScriptResult> playInWorkers(const std::vector<Job>& jobs, const Workers& workers) {
    using Clock = std::chrono::steady_clock;
    engine::TempFolder folder("cityline-workers");
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::ofstream(folder.path() / (std::to_string(i) + ".scn"), std::ios::binary) << jobs[i].text;
    }
    std::vector<ScriptResult> results(jobs.size());
    std::vector<bool> done(jobs.size(), false);
    std::vector<Clock::time_point> began(jobs.size());
    std::map<pid_t, std::size_t> jobOf;
    std::size_t next = 0;
    std::size_t shown = 0;
    auto stopped = [&] { return workers.stop && workers.stop->load(std::memory_order_relaxed) != 0; };
    // Writes what each finished worker said, in the jobs' order, as far as every one before it is done.
    auto showDone = [&] {
        for (; shown < jobs.size() && done[shown]; ++shown) {
            const std::string stem = (folder.path() / std::to_string(shown)).string();
            *workers.out << contents(stem + ".out") << std::flush;
            if (workers.logToFile && workers.log) *workers.log << contents(stem + ".log") << std::flush;
            const std::string failures = contents(stem + ".err");
            *workers.err << failures << std::flush;
            for (const std::string& line : lines(failures)) results[shown].failures.push_back(withoutEscapes(line));
        }
    };
    for (;;) {
        while (jobOf.size() < static_cast<std::size_t>(workers.count) && next < jobs.size() && !stopped()) {
            std::string why;
            std::lock_guard lock(runningMutex);
            const pid_t pid = spawnWorker(workers, jobs[next], folder.path(), next, why);
            results[next].file = jobs[next].name;
            if (pid < 0) {
                results[next].status = engine::scenario::kCannotRun;
                std::ofstream(folder.path() / (std::to_string(next) + ".err")) << jobs[next].name
                                                                               << ": expected a worker process, got: " << why << '\n';
                done[next] = true;
            } else {
                running.insert(pid);
                jobOf[pid] = next;
                began[next] = Clock::now();
                // A stop taken while this one was starting reaches it too.
                if (stopSent != 0) kill(pid, stopSent);
            }
            ++next;
        }
        if (jobOf.empty()) break;
        // Seen without reaping first, so that a stop passed on meanwhile never reaches a process
        // that is gone and whose number was given to another.
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        const pid_t pid = info.si_pid;
        {
            std::lock_guard lock(runningMutex);
            running.erase(pid);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const auto found = jobOf.find(pid);
        if (found == jobOf.end()) continue;
        const std::size_t index = found->second;
        jobOf.erase(found);
        results[index].played = true;
        results[index].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        results[index].seconds = std::chrono::duration<double>(Clock::now() - began[index]).count();
        done[index] = true;
        showDone();
    }
    showDone();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].file.empty()) results[i] = {jobs[i].name, engine::scenario::kInterrupted, {}, 0.0, false};
    }
    return results;
}

std::string summary(const std::vector<ScriptResult>& results) {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t notRun = 0;
    for (const ScriptResult& result : results) {
        if (result.status == engine::scenario::kAllHeld && result.played) ++passed;
        else if (result.status == engine::scenario::kAllHeld || (!result.played && result.status == engine::scenario::kInterrupted)) ++notRun;
        else ++failed;
    }
    std::string line = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
    if (notRun > 0) line += ", " + std::to_string(notRun) + " not run";
    return line;
}

void writeJunit(std::ostream& out, const std::vector<ScriptResult>& results, double seconds) {
    std::size_t failures = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    for (const ScriptResult& result : results) {
        if (!result.played && result.status != engine::scenario::kCannotRun) ++skipped;
        else if (result.status == engine::scenario::kExpectationFailed) ++failures;
        else if (result.status != engine::scenario::kAllHeld) ++errors;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"cityline\" tests=\"" << results.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
        << "\" skipped=\"" << skipped << "\" time=\"" << time << "\">\n";
    out << "  <testsuite name=\"cityline run\" tests=\"" << results.size() << "\" failures=\"" << failures << "\" errors=\""
        << errors << "\" skipped=\"" << skipped << "\" time=\"" << time << "\">\n";
    for (const ScriptResult& result : results) {
        const fs::path path = result.file;
        // The folder reads as the case's class, as JUnit's tools group them: tests.scenarios.wallet.
        std::string classname = path.parent_path().string();
        std::replace(classname.begin(), classname.end(), '/', '.');
        while (classname.starts_with('.')) classname.erase(0, 1);
        if (classname.empty()) classname = "scenarios";
        std::snprintf(time, sizeof time, "%.3f", result.seconds);
        out << "    <testcase name=\"" << escapeXml(result.file) << "\" classname=\"" << escapeXml(classname) << "\" file=\""
            << escapeXml(result.file) << "\" time=\"" << time << "\"";
        const bool notRun = !result.played && result.status != engine::scenario::kCannotRun;
        if (result.status == engine::scenario::kAllHeld && result.played) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        std::string text;
        for (const std::string& line : result.failures) text += line + '\n';
        const std::string first = result.failures.empty() ? std::string() : result.failures.front();
        if (notRun) {
            out << "      <skipped message=\"" << (result.status == engine::scenario::kInterrupted ? "interrupted" : "not run") << "\"/>\n";
        } else if (result.status == engine::scenario::kExpectationFailed) {
            out << "      <failure message=\"" << escapeXml(first) << "\" type=\"expectation\">" << escapeXml(text) << "</failure>\n";
        } else {
            const char* type = result.status == engine::scenario::kCannotRun ? "cannot run" : "interrupted";
            out << "      <error message=\"" << escapeXml(first) << "\" type=\"" << type << "\">" << escapeXml(text) << "</error>\n";
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace cityline
