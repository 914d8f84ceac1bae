#include "app/suite.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include <optional>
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

// One worker: `cityline OPTIONS run --worker FOLDER`, which plays the jobs it is sent, one at a
// time, each in a session of its own. Its standard input and output are one end of a socket pair:
// it reads the number of a job, plays FOLDER/N.scn with its narration, failures and log in
// FOLDER/N.out, N.err and N.log, and answers "N STATUS". Its own standard error (a crash report)
// goes to FOLDER/wK.err. It runs in a process group of its own, so that Ctrl-C on the terminal
// reaches the command alone, which passes the stop on; its signals are as a fresh process's.
pid_t spawnWorker(const Workers& workers, const fs::path& folder, std::size_t number, int socket, std::string& why) {
    std::vector<std::string> args = {workers.command.string()};
    args.insert(args.end(), workers.options.begin(), workers.options.end());
    args.insert(args.end(), {"run", "--worker", folder.string()});
    if (workers.logToFile) args.emplace_back("--worker-log");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::string crashes = (folder / ("w" + std::to_string(number) + ".err")).string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, socket, 0);
    posix_spawn_file_actions_adddup2(&files, socket, 1);
    posix_spawn_file_actions_addopen(&files, 2, crashes.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        std::ofstream(folder.path() / (std::to_string(i) + ".name"), std::ios::binary) << jobs[i].name;
    }
    std::vector<ScriptResult> results(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) results[i] = {jobs[i].name, engine::scenario::kInterrupted, {}, 0.0, false};
    std::vector<bool> done(jobs.size(), false);
    std::vector<Clock::time_point> began(jobs.size());
    auto stem = [&](std::size_t i) { return (folder.path() / std::to_string(i)).string(); };
    std::size_t shown = 0;
    // Writes what each finished job said, in the jobs' order, as far as every one before it is done.
    auto showDone = [&] {
        for (; shown < jobs.size() && done[shown]; ++shown) {
            *workers.out << contents(stem(shown) + ".out") << std::flush;
            if (workers.logToFile && workers.log) *workers.log << contents(stem(shown) + ".log") << std::flush;
            const std::string failures = contents(stem(shown) + ".err");
            *workers.err << failures << std::flush;
            for (const std::string& line : lines(failures)) results[shown].failures.push_back(withoutEscapes(line));
        }
    };
    auto stopped = [&] { return workers.stop && workers.stop->load(std::memory_order_relaxed) != 0; };

    struct Worker {
        pid_t pid = -1;
        int socket = -1;
        std::optional<std::size_t> job;  // the job it plays now
        std::string said;                // what it answered that is not a whole line yet
    };
    std::vector<Worker> pool(std::min<std::size_t>(static_cast<std::size_t>(workers.count), jobs.size()));
    std::size_t next = 0;
    // Sends the next job to the worker, or, with none left (or a stop), closes its input so it ends.
    auto feed = [&](Worker& worker) {
        if (next < jobs.size() && !stopped()) {
            const std::string line = std::to_string(next) + "\n";
            if (send(worker.socket, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
                worker.job = next;
                began[next] = Clock::now();
                ++next;
                return;
            }
        }
        shutdown(worker.socket, SHUT_WR);
    };
    for (std::size_t k = 0; k < pool.size(); ++k) {
        int ends[2];
        std::string why = "no socket pair";
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            std::lock_guard lock(runningMutex);
            pool[k].pid = spawnWorker(workers, folder.path(), k, ends[1], why);
            close(ends[1]);
            pool[k].socket = ends[0];
            if (pool[k].pid > 0) {
                running.insert(pool[k].pid);
                // A stop taken while this one was starting reaches it too.
                if (stopSent != 0) kill(pool[k].pid, stopSent);
            }
        }
        if (pool[k].pid <= 0) {
            if (pool[k].socket >= 0) close(pool[k].socket);
            pool[k].socket = -1;
            *workers.err << "cityline: expected a worker process, got: " << why << '\n';
            continue;
        }
        feed(pool[k]);
    }
    // A worker that ended: its job, if it was playing one, ends with how the worker ended.
    auto ended = [&](Worker& worker) {
        close(worker.socket);
        worker.socket = -1;
        {
            std::lock_guard lock(runningMutex);
            running.erase(worker.pid);
        }
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!worker.job) return;
        const std::size_t i = *worker.job;
        worker.job.reset();
        results[i].played = true;
        results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (results[i].status == 0) results[i].status = engine::scenario::kCannotRun;
        results[i].seconds = std::chrono::duration<double>(Clock::now() - began[i]).count();
        // What the worker said as it died belongs to the job it was playing.
        std::ofstream(stem(i) + ".err", std::ios::app) << contents(folder.path() / ("w" + std::to_string(&worker - pool.data()) + ".err"));
        done[i] = true;
    };
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<Worker*> whose;
        for (Worker& worker : pool) {
            if (worker.socket < 0) continue;
            watched.push_back({worker.socket, POLLIN, 0});
            whose.push_back(&worker);
        }
        if (watched.empty()) break;
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t w = 0; w < watched.size(); ++w) {
            if ((watched[w].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            Worker& worker = *whose[w];
            char buffer[256];
            const ssize_t got = recv(worker.socket, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ended(worker);
                continue;
            }
            worker.said.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = worker.said.find('\n')) != std::string::npos;) {
                const std::string line = worker.said.substr(0, end);
                worker.said.erase(0, end + 1);
                std::size_t index = 0;
                int status = 0;
                if (std::sscanf(line.c_str(), "%zu %d", &index, &status) != 2 || !worker.job || index != *worker.job) continue;
                worker.job.reset();
                results[index].played = true;
                results[index].status = status;
                results[index].seconds = std::chrono::duration<double>(Clock::now() - began[index]).count();
                done[index] = true;
                feed(worker);
            }
        }
        showDone();
    }
    showDone();
    return results;
}

int serveJobs(const std::filesystem::path& folder, bool keepLog, const std::function<int(const Job&, std::ostream&, std::ostream&, std::ostream*)>& play,
              const std::atomic<int>& stop) {
    std::string pending;
    char buffer[256];
    for (;;) {
        const auto end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t got = read(0, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return engine::scenario::kAllHeld;
            pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        const std::string number = pending.substr(0, end);
        pending.erase(0, end + 1);
        const std::string stem = (folder / number).string();
        Job job{contents(stem + ".name"), contents(stem + ".scn")};
        int status = engine::scenario::kCannotRun;
        {
            std::ofstream out(stem + ".out", std::ios::binary);
            std::ofstream err(stem + ".err", std::ios::binary);
            std::ofstream log;
            if (keepLog) log.open(stem + ".log", std::ios::binary);
            status = play(job, out, err, keepLog ? &log : nullptr);
        }
        const std::string answer = number + " " + std::to_string(status) + "\n";
        if (write(1, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return engine::scenario::kCannotRun;
        if (stop.load(std::memory_order_relaxed) != 0) return engine::scenario::kInterrupted;
    }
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
