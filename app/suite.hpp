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

// How workers are started: the command itself, with the options every worker shares (before
// `run`), and where the log lines of each worker go.
struct Workers {
    std::filesystem::path command;
    std::vector<std::string> options;
    int count = 1;
    bool logToFile = false;         // each worker writes its log; it is copied to `log` in file order
    std::ostream* log = nullptr;    // null: the log is not kept
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Set when the command was asked to stop; the signal is passed on to the running workers.
    const std::atomic<int>* stop = nullptr;
};

// Plays the jobs in `count` worker processes, each job in a session of its own; a worker that is
// done with one is given the next. Writes each job's narration, log and failures in the jobs'
// order as soon as it and every one before it are done. The results come in the jobs' order; a
// job never started (after a stop) is not played.
std::vector<engine::scenario::ScriptResult> playInWorkers(const std::vector<Job>& jobs, const Workers& workers);

// A worker's side (`run --worker FOLDER`): reads job numbers from standard input, plays each with
// `play` (its narration, failures and, with `keepLog`, its log into the job's files), answers
// "N STATUS" on standard output. Ends when its input ends, or after a job once `stop` is set.
int serveJobs(const std::filesystem::path& folder, bool keepLog,
              const std::function<int(const Job&, std::ostream& out, std::ostream& err, std::ostream* log)>& play,
              const std::atomic<int>& stop);

// Passes a stop signal on to the workers running now; safe to call from another thread.
void stopWorkers(int signal);

// "12 passed, 1 failed" (and ", 3 not run" when some were not).
std::string summary(const std::vector<engine::scenario::ScriptResult>& results);

// A JUnit XML report: one test case per scenario file, its failure lines (FILE:LINE: ...) in a
// <failure> (a failed expectation) or an <error> (a script that cannot run), <skipped/> for one
// not run.
void writeJunit(std::ostream& out, const std::vector<engine::scenario::ScriptResult>& results, double seconds);

}  // namespace cityline
