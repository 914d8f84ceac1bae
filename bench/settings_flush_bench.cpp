// Flush timings of stored settings, as ratios to a baseline measured in the same run.
//
// Baseline: a plain SQLite connection on a file of the same shape and pragmas (WAL,
// synchronous=NORMAL, no automatic checkpoint) running one prepared INSERT OR REPLACE in its own
// transaction. Against it: a StoredSettings flush after one changed key, with the default
// checkpoint period and with a short one (so that background checkpoints run during the
// measurement), and an idle flush. A plain connection with SQLite's automatic checkpoint left on
// shows the stalls that turning it off avoids.
//
// Each timed case runs 10,000 flushes and reports the median, 99th percentile and maximum of
// the individual flush times, in microseconds and as multiples of the baseline's median.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/stored_settings.hpp"
#include "engine/temp_folder.hpp"

namespace {

constexpr int kFlushes = 10000;

using TempDir = engine::TempFolder;

class NullLog final : public platform::Log {
public:
    void info(std::string_view) override {}
    void error(std::string_view text) override {
        std::fprintf(stderr, "error: %.*s\n", static_cast<int>(text.size()), text.data());
    }
};

struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
};

std::map<std::string, Figures>& results() {
    static std::map<std::string, Figures> all;
    return all;
}

double baselineMedian() {
    auto found = results().find("baseline");
    return found == results().end() ? 0.0 : found->second.median;
}

// Percentiles of the samples (microseconds), recorded as counters and kept for the summary.
void report(benchmark::State& state, const std::string& name, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double fraction) {
        std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
        return samples[index];
    };
    Figures f;
    f.median = at(0.5);
    f.p99 = at(0.99);
    f.max = samples.back();
    double sum = 0;
    for (double s : samples) sum += s;
    f.mean = sum / static_cast<double>(samples.size());
    results()[name] = f;
    state.counters["median_us"] = f.median;
    state.counters["p99_us"] = f.p99;
    state.counters["max_us"] = f.max;
    if (double base = baselineMedian(); base > 0) {
        state.counters["median_x_base"] = f.median / base;
        state.counters["p99_x_base"] = f.p99 / base;
        state.counters["max_x_base"] = f.max / base;
    }
}

using Clock = std::chrono::steady_clock;

double microsecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// One prepared INSERT OR REPLACE in its own transaction on a plain connection.
void plainSqlite(benchmark::State& state, const std::string& name, bool automaticCheckpoint) {
    TempDir temp;
    sqlite3* db = nullptr;
    check(sqlite3_open((temp.path() / "save.db").string().c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
    check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db, "synchronous");
    if (!automaticCheckpoint) check(sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr), db, "ckpt");
    check(sqlite3_exec(db,
                       "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                       "INSERT INTO settings VALUES('coins', 0)",
                       nullptr, nullptr, nullptr),
          db, "table");
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* commit = nullptr;
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "prepare");
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES('coins', ?1)", -1, &upsert, nullptr),
          db, "prepare");
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "prepare");

    std::vector<double> samples;
    samples.reserve(kFlushes);
    int value = 0;
    for (auto _ : state) {
        ++value;
        auto start = Clock::now();
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_int(upsert, 1, value);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
        check(sqlite3_step(commit), db, "commit");
        sqlite3_reset(commit);
        auto end = Clock::now();
        double us = microsecondsBetween(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(upsert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    report(state, name, samples);
}

void BM_Baseline_PlainSqliteOneKey(benchmark::State& state) { plainSqlite(state, "baseline", false); }

void BM_PlainSqliteWithAutomaticCheckpoint(benchmark::State& state) {
    plainSqlite(state, "plain, automatic checkpoint", true);
}

// A flush after one changed key; the argument is the background checkpoint period in ms.
void BM_FlushOneChangedKey(benchmark::State& state) {
    TempDir temp;
    NullLog log;
    const auto period = std::chrono::milliseconds(state.range(0));
    auto settings = engine::StoredSettings::open(temp.path(), log, period);
    settings->setInt("coins", 0);
    settings->flush();

    std::vector<double> samples;
    samples.reserve(kFlushes);
    std::int32_t value = 0;
    for (auto _ : state) {
        settings->setInt("coins", ++value);
        auto start = Clock::now();
        settings->flush();
        auto end = Clock::now();
        double us = microsecondsBetween(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    if (!settings->lastFlushOk()) state.SkipWithError("a flush failed");
    state.counters["checkpoints"] = static_cast<double>(settings->store()->checkpointStats().runs);
    report(state, "flush one key, checkpoint every " + std::to_string(state.range(0)) + " ms", samples);
    settings->quit();
}

// A flush with nothing changed: no SQL at all.
void BM_IdleFlush(benchmark::State& state) {
    TempDir temp;
    NullLog log;
    auto settings = engine::StoredSettings::open(temp.path(), log);
    settings->setInt("coins", 1);
    settings->flush();
    const std::uint64_t writesBefore = settings->store()->diskWrites();

    std::vector<double> samples;
    samples.reserve(kFlushes);
    for (auto _ : state) {
        auto start = Clock::now();
        settings->flush();
        auto end = Clock::now();
        double us = microsecondsBetween(start, end);
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["disk_writes"] = static_cast<double>(settings->store()->diskWrites() - writesBefore);
    report(state, "idle flush", samples);
    settings->quit();
}

BENCHMARK(BM_Baseline_PlainSqliteOneKey)->Iterations(kFlushes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlushOneChangedKey)
    ->Arg(3000)
    ->Arg(20)
    ->Iterations(kFlushes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFlush)->Iterations(kFlushes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSqliteWithAutomaticCheckpoint)->Iterations(kFlushes)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double base = baselineMedian();
    if (base <= 0) return 0;
    std::printf("\n%-44s %10s %10s %10s   %s\n", "per flush (microseconds)", "median", "p99", "max",
                "as multiples of the baseline median");
    for (const auto& [name, f] : results()) {
        std::printf("%-44s %10.2f %10.2f %10.2f   %.3f / %.3f / %.3f\n", name.c_str(), f.median, f.p99, f.max,
                    f.median / base, f.p99 / base, f.max / base);
    }
    return 0;
}
