#include "app/suite.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>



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

// Writes all of `data` to the socket or pipe, through interrupted and partial writes.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// A message between the command and a worker: "KIND JOB LENGTH\n" and LENGTH bytes. The command
// sends a job as its name ('n') then its text ('t'); a worker answers with chunks of the job's
// narration ('o'), failures ('e') and log ('l') as they are flushed, then "d JOB STATUS\n", whose
// status stands where the length would.
std::string frame(char kind, std::size_t job, std::string_view body) {
    std::string message = std::string(1, kind) + ' ' + std::to_string(job) + ' ' + std::to_string(body.size()) + '\n';
    message += body;
    return message;
}

// Takes the first whole message off `pending`: false while it has none yet. For 'd' the number
// after the job is the status, with no body.
bool takeFrame(std::string& pending, char& kind, std::size_t& job, long long& number, std::string& body) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    char tag = 0;
    std::size_t index = 0;
    long long value = 0;
    if (std::sscanf(pending.c_str(), "%c %zu %lld", &tag, &index, &value) != 3 || (tag != 'd' && value < 0)) {
        // Not a message of this protocol: it is dropped, line and all.
        pending.erase(0, end + 1);
        kind = '?';
        return true;
    }
    const std::size_t length = tag == 'd' ? 0 : static_cast<std::size_t>(value);
    if (pending.size() - (end + 1) < length) return false;
    kind = tag;
    job = index;
    number = value;
    body.assign(pending, end + 1, length);
    pending.erase(0, end + 1 + length);
    return true;
}

// A stream whose every flush goes to standard output as one message of a job (see frame()).
class FrameBuffer : public std::streambuf {
public:
    FrameBuffer(char kind, std::size_t job) : kind_(kind), job_(job) {}
    bool good() const { return good_; }

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) text_ += static_cast<char>(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        if (text_.empty()) return 0;
        good_ = sendAll(STDOUT_FILENO, frame(kind_, job_, text_)) && good_;
        text_.clear();
        return good_ ? 0 : -1;
    }

private:
    char kind_;
    std::size_t job_;
    std::string text_;
    bool good_ = true;
};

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

struct WorkerPool::Worker {
    pid_t pid = -1;
    int socket = -1;
    int crashes = -1;                // the reading end of its standard error
    std::optional<std::size_t> job;  // the job it plays now
    std::string said;                // what it sent that is not a whole message yet
    std::string crashReport;         // what it wrote on its standard error
    bool gone = false;               // ended and waited for
    int waitStatus = 0;              // how it ended
};

// Each worker is a fork of the command as it stands before any thread has started and before any
// script is read: the game's classes registered, the options read. Its standard input and output
// are one end of a socket pair, over which it is sent jobs and answers; its standard error (a
// crash report) is the writing end of a pipe. It runs `serve` and ends with what that returns. It
// runs in a process group of its own, so that Ctrl-C on the terminal reaches the command alone,
// which passes the stop on.
WorkerPool::WorkerPool(Workers workers, const std::function<int()>& serve)
    : workers_(std::move(workers)), pool_(static_cast<std::size_t>(std::max(workers_.count, 0))) {
    // What the command has buffered is not the workers' to write again.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    for (std::size_t k = 0; k < pool_.size(); ++k) {
        Worker& worker = pool_[k];
        int ends[2];
        int crashEnds[2] = {-1, -1};
        std::string why = "no socket pair";
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            if (pipe2(crashEnds, O_CLOEXEC) == 0) {
                worker.pid = fork();
                if (worker.pid == 0) {
                    setpgid(0, 0);
                    // A worker passes no stop on: the workers forked before it are not its own.
                    running.clear();
                    dup2(ends[1], STDIN_FILENO);
                    dup2(ends[1], STDOUT_FILENO);
                    dup2(crashEnds[1], STDERR_FILENO);
                    // The command's ends of the workers made so far are theirs alone: a worker that
                    // held one would keep its input from ever ending.
                    for (std::size_t earlier = 0; earlier < k; ++earlier) {
                        close(pool_[earlier].socket);
                        close(pool_[earlier].crashes);
                    }
                    for (const int fd : {ends[0], ends[1], crashEnds[0], crashEnds[1]}) close(fd);
                    std::exit(serve());
                }
                if (worker.pid < 0) why = std::generic_category().message(errno);
                if (worker.pid > 0) setpgid(worker.pid, worker.pid);  // whichever of the two runs first
                close(crashEnds[1]);
                worker.crashes = crashEnds[0];
            } else {
                why = "no pipe";
            }
            close(ends[1]);
            worker.socket = ends[0];
        }
        if (worker.pid > 0) {
            std::lock_guard lock(runningMutex);
            running.insert(worker.pid);
            continue;
        }
        for (int* fd : {&worker.socket, &worker.crashes}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        problems_ += "cityline: expected a worker process, got: " + why + '\n';
    }
}

// A worker given nothing more to do sees its input end, and ends.
WorkerPool::~WorkerPool() {
    for (Worker& worker : pool_) {
        if (worker.pid > 0 && !worker.gone) end(worker);
    }
}

// Closes the worker's ends and waits for it: what its crash pipe still holds is kept.
void WorkerPool::end(Worker& worker) {
    if (worker.socket >= 0) close(worker.socket);
    worker.socket = -1;
    if (worker.crashes >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = read(worker.crashes, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            worker.crashReport.append(buffer, static_cast<std::size_t>(got));
        }
        close(worker.crashes);
        worker.crashes = -1;
    }
    {
        std::lock_guard lock(runningMutex);
        running.erase(worker.pid);
    }
    while (waitpid(worker.pid, &worker.waitStatus, 0) < 0 && errno == EINTR) {
    }
    worker.gone = true;
}

std::vector<ScriptResult> WorkerPool::play(const std::vector<Job>& jobs, const std::vector<double>& expected) {
    using Clock = std::chrono::steady_clock;
    *workers_.err << problems_ << std::flush;
    std::vector<ScriptResult> results(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) results[i] = {jobs[i].name, engine::scenario::kInterrupted, {}, 0.0, false};
    struct Said {
        std::string out, err, log;
    };
    std::vector<Said> said(jobs.size());
    std::vector<bool> done(jobs.size(), false);
    std::vector<Clock::time_point> began(jobs.size());
    std::size_t shown = 0;
    // Writes what each finished job said, in the jobs' order, as far as every one before it is done.
    auto showDone = [&] {
        for (; shown < jobs.size() && done[shown]; ++shown) {
            *workers_.out << said[shown].out << std::flush;
            if (workers_.logToFile && workers_.log) *workers_.log << said[shown].log << std::flush;
            *workers_.err << said[shown].err << std::flush;
            for (const std::string& line : lines(said[shown].err)) results[shown].failures.push_back(withoutEscapes(line));
            said[shown] = {};
        }
    };
    auto stopped = [&] { return workers_.stop && workers_.stop->load(std::memory_order_relaxed) != 0; };

    // The longest expected first, so that no long one is left to play alone at the end while the
    // other workers wait; ties keep the jobs' order.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto guess = [&](std::size_t i) { return i < expected.size() ? expected[i] : 0.0; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return guess(a) > guess(b); });
    std::size_t next = 0;
    // Sends the next job to the worker, or, with none left (or a stop), closes its input so it ends.
    auto feed = [&](Worker& worker) {
        if (next < jobs.size() && !stopped()) {
            const std::size_t job = order[next];
            if (sendAll(worker.socket, frame('n', job, jobs[job].name) + frame('t', job, jobs[job].text))) {
                worker.job = job;
                began[job] = Clock::now();
                ++next;
                return;
            }
        }
        shutdown(worker.socket, SHUT_WR);
    };
    for (Worker& worker : pool_) {
        if (worker.socket >= 0) feed(worker);
    }
    // A worker that ended: its job, if it was playing one, ends with how the worker ended, and what
    // the worker wrote as it died belongs to that job.
    auto ended = [&](Worker& worker) {
        end(worker);
        if (!worker.job) return;
        const std::size_t i = *worker.job;
        worker.job.reset();
        const int status = worker.waitStatus;
        results[i].played = true;
        results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (results[i].status == 0) results[i].status = engine::scenario::kCannotRun;
        results[i].seconds = std::chrono::duration<double>(Clock::now() - began[i]).count();
        said[i].err += worker.crashReport;
        worker.crashReport.clear();
        done[i] = true;
    };
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<std::pair<Worker*, bool>> whose;  // the worker, and whether it is its crash pipe
        for (Worker& worker : pool_) {
            if (worker.socket < 0) continue;
            watched.push_back({worker.socket, POLLIN, 0});
            whose.emplace_back(&worker, false);
            if (worker.crashes < 0) continue;
            watched.push_back({worker.crashes, POLLIN, 0});
            whose.emplace_back(&worker, true);
        }
        if (watched.empty()) break;
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t w = 0; w < watched.size(); ++w) {
            if ((watched[w].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            auto [worker, crashPipe] = whose[w];
            char buffer[65536];
            if (crashPipe) {
                if (worker->crashes < 0) continue;
                const ssize_t got = read(worker->crashes, buffer, sizeof buffer);
                if (got > 0) {
                    worker->crashReport.append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(worker->crashes);
                    worker->crashes = -1;
                }
                continue;
            }
            if (worker->socket < 0) continue;
            const ssize_t got = recv(worker->socket, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended(*worker);
                continue;
            }
            worker->said.append(buffer, static_cast<std::size_t>(got));
            char kind = 0;
            std::size_t index = 0;
            long long number = 0;
            std::string body;
            while (takeFrame(worker->said, kind, index, number, body)) {
                // Only the job it plays now may speak.
                if (!worker->job || index != *worker->job) continue;
                if (kind == 'o') said[index].out += body;
                else if (kind == 'e') said[index].err += body;
                else if (kind == 'l') said[index].log += body;
                if (kind != 'd') continue;
                worker->job.reset();
                results[index].played = true;
                results[index].status = static_cast<int>(std::clamp<long long>(number, 0, 255));
                results[index].seconds = std::chrono::duration<double>(Clock::now() - began[index]).count();
                done[index] = true;
                feed(*worker);
            }
        }
        showDone();
        // Every job shown: the workers end on their own, and are waited for when the pool goes,
        // after the command has written its summary and report.
        if (shown == jobs.size()) break;
    }
    // Jobs never started (after a stop) say nothing; those after them still show what they said.
    std::fill(done.begin(), done.end(), true);
    showDone();
    return results;
}

int serveJobs(bool keepLog, const std::function<int(const Job&, std::ostream&, std::ostream&, std::ostream*)>& play,
              const std::atomic<int>& stop) {
    std::string pending;
    std::string name;
    char buffer[65536];
    for (;;) {
        char kind = 0;
        std::size_t index = 0;
        long long number = 0;
        std::string body;
        if (!takeFrame(pending, kind, index, number, body)) {
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return engine::scenario::kAllHeld;
            pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (kind == 'n') name = std::move(body);
        if (kind != 't') continue;
        FrameBuffer outFrames('o', index);
        FrameBuffer errFrames('e', index);
        FrameBuffer logFrames('l', index);
        std::ostream out(&outFrames);
        std::ostream err(&errFrames);
        std::ostream log(&logFrames);
        const int status = play(Job{name, std::move(body)}, out, err, keepLog ? &log : nullptr);
        for (std::ostream* stream : {&out, &err, &log}) stream->flush();
        const bool sent = outFrames.good() && errFrames.good() && logFrames.good();
        if (!sent || !sendAll(STDOUT_FILENO, "d " + std::to_string(index) + " " + std::to_string(status) + "\n")) {
            return engine::scenario::kCannotRun;
        }
        if (stop.load(std::memory_order_relaxed) != 0) return engine::scenario::kInterrupted;
    }
}

namespace {

// Where -j runs keep how long each scenario file played: $XDG_CACHE_HOME/cityline/durations, or
// ~/.cache/cityline/durations. Empty when neither is known.
fs::path durationsFile() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return fs::path(cache) / "cityline" / "durations";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / ".cache" / "cityline" / "durations";
    return {};
}

// A job's key in the cache: the whole path of its file; empty for one that is no file (-e, -).
std::string durationKey(const std::string& name) {
    std::error_code ec;
    if (name.find('\n') != std::string::npos || !fs::is_regular_file(name, ec)) return {};
    const fs::path whole = fs::absolute(name, ec);
    return ec ? std::string() : whole.lexically_normal().string();
}

// The cache's lines, "SECONDS<tab>PATH", as a map; lines that do not read so are left out.
std::map<std::string, double> readDurations(const fs::path& file) {
    std::map<std::string, double> seconds;
    if (file.empty()) return seconds;
    for (const std::string& line : lines(contents(file))) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size()) continue;
        char* end = nullptr;
        const double value = std::strtod(line.c_str(), &end);
        if (end != line.c_str() + tab || !(value >= 0.0 && value < 1e9)) continue;
        seconds[line.substr(tab + 1)] = value;
    }
    return seconds;
}

// A job the cache knows nothing of is expected to be longer than any it knows, so it goes first.
constexpr double kUnknownSeconds = 1e9;
// At most this many files are remembered; past it, only the last run's are.
constexpr std::size_t kMostRemembered = 10000;

}  // namespace

std::vector<double> expectedSeconds(const std::vector<Job>& jobs) {
    const std::map<std::string, double> known = readDurations(durationsFile());
    std::vector<double> expected;
    expected.reserve(jobs.size());
    for (const Job& job : jobs) {
        const auto found = known.find(durationKey(job.name));
        expected.push_back(found != known.end() ? found->second : kUnknownSeconds + static_cast<double>(job.text.size()));
    }
    return expected;
}

void rememberSeconds(const std::vector<ScriptResult>& results) {
    const fs::path file = durationsFile();
    if (file.empty()) return;
    std::map<std::string, double> seconds = readDurations(file);
    if (seconds.size() > kMostRemembered) seconds.clear();
    bool changed = false;
    for (const ScriptResult& result : results) {
        // A run cut short by a stop says nothing of how long the file plays.
        const bool whole = result.played && result.status != engine::scenario::kInterrupted && result.status <= 128;
        const std::string key = whole ? durationKey(result.file) : std::string();
        if (key.empty()) continue;
        seconds[key] = result.seconds;
        changed = true;
    }
    if (!changed) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A whole new file in place of the old, so that a run beside this one never reads half of it.
    std::string partial = file.string() + ".XXXXXX";
    const int fd = mkstemp(partial.data());
    if (fd < 0) return;
    std::string text;
    char number[32];
    for (const auto& [path, value] : seconds) {
        std::snprintf(number, sizeof number, "%.6f", value);
        text += std::string(number) + '\t' + path + '\n';
    }
    bool written = true;
    for (std::string_view rest = text; written && !rest.empty();) {
        const ssize_t put = write(fd, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(put));
    }
    written = close(fd) == 0 && written;
    if (!written || std::rename(partial.c_str(), file.c_str()) != 0) unlink(partial.c_str());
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
