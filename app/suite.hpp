#pragma once
// What `cityline run` does for a suite of scenarios beyond playing them: finding the scenario
// files of folders, picking files by pattern, playing them in worker processes, the closing
// summary and the JUnit report that CI systems read.

#include <atomic>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/scenario/runner.hpp"

namespace cityline {

// The `.scn` files under a folder, at any depth, in the order of their paths.
std::vector<std::filesystem::path> scenarioFiles(const std::filesystem::path& folder);

// Whether a shell pattern (`*`, `?`, `[...]`) matches some part of the name: `wallet/`,
// `daily_*`, `pickups.scn`.
bool picks(const std::string& pattern, const std::string& name);

// A checked script to play in a worker, with the text it was checked from.
struct Job {
    std::string name;
    std::string text;
};

// How workers are started, and where what they say goes.
struct Workers {
    int count = 1;
    bool logToFile = false;         // each worker sends its log; it is copied to `log` in file order
    std::ostream* log = nullptr;    // null: the log is not kept
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Set when the command was asked to stop; the signal is passed on to the running workers.
    const std::atomic<int>* stop = nullptr;
};

// The worker processes of `run -j`: forks of the command made before the scripts are checked (and
// before the command starts any thread), each running `serve` (see serveJobs); they play the jobs
// they are sent, one at a time, each in a session of its own. A pool that is given no jobs ends
// them.
class WorkerPool {
public:
    WorkerPool(Workers workers, const std::function<int()>& serve);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Plays the jobs, a worker that is done with one given the next, the longest expected first
    // (`expected`: a guess at each job's seconds, by index). Writes each job's narration, log and
    // failures in the jobs' order as soon as it and every one before it are done. The results come
    // in the jobs' order; a job never started (after a stop) is not played. Once only.
    std::vector<engine::scenario::ScriptResult> play(const std::vector<Job>& jobs, const std::vector<double>& expected);
    // Where the jobs' log lines go (null: not kept), once the log file is open.
    void setLog(std::ostream* log) { workers_.log = log; }

    struct Worker;

private:
    void end(Worker& worker);

    Workers workers_;
    std::vector<Worker> pool_;
    std::string problems_;  // why workers could not be started, one line each
};

// A worker's side: reads jobs from standard input, plays each with `play`,
// sending its narration, failures and, with `keepLog`, its log on standard output as they are
// flushed, then its status. Ends when its input ends, or after a job once `stop` is set.
int serveJobs(bool keepLog, const std::function<int(const Job&, std::ostream& out, std::ostream& err, std::ostream* log)>& play,
              const std::atomic<int>& stop);

// Passes a stop signal on to the workers running now; safe to call from another thread.
void stopWorkers(int signal);

// A guess at how long each job plays, in seconds: what it took when a -j run last played it
// (kept in the user's cache folder), else its length in bytes as a fraction of a second's worth.
std::vector<double> expectedSeconds(const std::vector<Job>& jobs);
// Keeps how long the played jobs took, for the next run's guess; a cache that cannot be written is
// left as it was.
void rememberSeconds(const std::vector<engine::scenario::ScriptResult>& results);

// "12 passed, 1 failed" (and ", 3 not run" when some were not).
std::string summary(const std::vector<engine::scenario::ScriptResult>& results);

// A JUnit XML report: one test case per scenario file, its failure lines (FILE:LINE: ...) in a
// <failure> (a failed expectation) or an <error> (a script that cannot run), <skipped/> for one
// not run.
void writeJunit(std::ostream& out, const std::vector<engine::scenario::ScriptResult>& results, double seconds);

}  // namespace cityline
