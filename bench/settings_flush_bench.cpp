// Flush timings of stored settings, as ratios to a baseline measured in the same run.
//
// At the game's pace: 60 frames a second, each writing the wallet's "money" (changed every frame)
// and "diamond" (every tenth) and flushing, for the same duration and data on every side, with
// the time of each flush measured on the thread that calls it:
//  - baseline: a plain SQLite connection on a file of the same shape and pragmas (WAL,
//    synchronous=NORMAL, no automatic checkpoint) committing the changed keys in one transaction;
//  - a plain writer thread: the game's thread puts the changed keys in a map under a mutex and
//    wakes a thread that commits them as the baseline does; the time on the game's thread is the
//    hand-off (what a plain design of the same work costs the game), counted as median_x_writer;
//  - the game's stored settings, whose writer thread commits and checkpoints in the background
//    (its checkpoint counter shows that checkpoints ran during the measurement; its
//    frames_writer_behind counts the frames that found the previous flush not yet in the file);
//  - the plain writer thread until written: its hand-off timed until its commit is in, the floor
//    that waking a sleeping thread sets under the row below;
//  - the game's stored settings until written: each frame's flush timed until its values are in
//    the file (the flush wakes the writer, as in the game), against the baseline's commit and
//    against the plain writer thread until written (median_x_written);
//  - plain SQLite with its automatic checkpoint left on, which shows the stalls avoided.
// Each side runs several repetitions; the counters are the median, 99th percentile and maximum
// flush of one repetition, and the summary gives their min / median / max over the repetitions.
//
// By default a run lasts 1 s with a checkpoint every 200 ms, so that CI spends a moment on it;
// `--flush_seconds=60 --checkpoint_ms=3000` measures a minute with the game's checkpoint period.
//
// Also: an idle flush (nothing changed: no SQL at all), and the open's integrity check on a save
// file of the game's size against the quicker check that misses rows out of key order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/settings/stored_settings.hpp"
#include "engine/core/temp_folder.hpp"

namespace {

using TempDir = engine::TempFolder;
using Clock = std::chrono::steady_clock;

struct Pace {
    double seconds = 1.0;
    int checkpointMs = 200;
};

Pace& pace() {
    static Pace settings;
    return settings;
}

constexpr std::chrono::nanoseconds kFrame{16'666'667};  // 60 frames a second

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
};

// Every repetition's figures, by side.
std::map<std::string, std::vector<Figures>>& results() {
    static std::map<std::string, std::vector<Figures>> all;
    return all;
}

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double medianOfSide(const std::string& side) {
    auto found = results().find(side);
    if (found == results().end()) return 0;
    std::vector<double> medians;
    for (const Figures& f : found->second) medians.push_back(f.median);
    return medianOf(medians);
}

double baselineMedian() { return medianOfSide("baseline"); }

const char* const kWriterThread = "plain SQLite writer thread, hand-off";
const char* const kWriterThreadWritten = "plain SQLite writer thread, until written";

// Percentiles of the samples (microseconds), recorded as counters and kept for the summary.
void report(benchmark::State& state, const std::string& name, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double fraction) {
        auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
        return samples[index];
    };
    Figures f{at(0.5), at(0.99), samples.back()};
    results()[name].push_back(f);
    state.counters["flushes"] = static_cast<double>(samples.size());
    state.counters["median_us"] = f.median;
    state.counters["p99_us"] = f.p99;
    state.counters["max_us"] = f.max;
    if (double base = baselineMedian(); base > 0) state.counters["median_x_base"] = f.median / base;
    if (double writer = medianOfSide(kWriterThread); writer > 0 && name != kWriterThread) {
        state.counters["median_x_writer"] = f.median / writer;
    }
    // Until written, against the plain writer thread timed the same way (it runs first).
    const bool untilWritten = name.find("until written") != std::string::npos;
    if (double written = medianOfSide(kWriterThreadWritten); written > 0 && untilWritten && name != kWriterThreadWritten) {
        state.counters["median_x_written"] = f.median / written;
    }
}

double microsecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// Runs `frame(n)` at 60 frames a second for the chosen duration and times each call; `between`
// runs untimed before each frame.
std::vector<double> atGamePace(const std::function<void(std::int32_t)>& frame,
                               const std::function<void()>& between = [] {}) {
    const auto frames = static_cast<std::int32_t>(pace().seconds * 60.0);
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(frames));
    const auto start = Clock::now();
    for (std::int32_t n = 1; n <= frames; ++n) {
        std::this_thread::sleep_until(start + kFrame * n);
        between();
        const auto before = Clock::now();
        frame(n);
        samples.push_back(microsecondsBetween(before, Clock::now()));
    }
    return samples;
}

// The wallet's per-frame save: "money" changes every frame, "diamond" every tenth.
std::int32_t diamondsAt(std::int32_t frame) { return frame / 10; }

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

void run(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// A plain connection on the game's pragmas, with the statements of one commit of changed keys.
class PlainSqlite {
public:
    PlainSqlite(const std::filesystem::path& file, bool automaticCheckpoint) {
        check(sqlite3_open(file.string().c_str(), &db_), db_, "open");
        run(db_, "PRAGMA journal_mode=WAL");
        run(db_, "PRAGMA synchronous=NORMAL");
        if (!automaticCheckpoint) run(db_, "PRAGMA wal_autocheckpoint=0");
        run(db_, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID");
        run(db_, "INSERT INTO settings VALUES('money', 0), ('diamond', 0)");
        check(sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr), db_, "prepare");
        check(sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", -1, &upsert_, nullptr),
              db_, "prepare");
        check(sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr), db_, "prepare");
    }
    ~PlainSqlite() {
        sqlite3_finalize(begin_);
        sqlite3_finalize(upsert_);
        sqlite3_finalize(commit_);
        sqlite3_close(db_);
    }
    PlainSqlite(const PlainSqlite&) = delete;
    PlainSqlite& operator=(const PlainSqlite&) = delete;

    void commit(const std::map<std::string, std::int32_t>& changes) {
        check(sqlite3_step(begin_), db_, "begin");
        sqlite3_reset(begin_);
        for (const auto& [key, value] : changes) {
            sqlite3_bind_text(upsert_, 1, key.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(upsert_, 2, value);
            check(sqlite3_step(upsert_), db_, "upsert");
            sqlite3_reset(upsert_);
        }
        check(sqlite3_step(commit_), db_, "commit");
        sqlite3_reset(commit_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

// A plain writer thread: changes handed over under a mutex, the thread woken, the commit its own.
class PlainWriterThread {
public:
    explicit PlainWriterThread(const std::filesystem::path& file) : sqlite_(file, false), thread_([this] { run(); }) {}
    ~PlainWriterThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    PlainWriterThread(const PlainWriterThread&) = delete;
    PlainWriterThread& operator=(const PlainWriterThread&) = delete;

    // Returns the number of this hand-off (1, 2, ...): it is in the file once committed() reaches it.
    std::uint64_t handOver(const std::map<std::string, std::int32_t>& changes) {
        std::uint64_t number = 0;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, value] : changes) pending_[key] = value;
            number = ++handedOver_;
        }
        wake_.notify_one();
        return number;
    }
    std::uint64_t committed() const { return committed_.load(std::memory_order_acquire); }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return;
            std::map<std::string, std::int32_t> changes;
            changes.swap(pending_);
            const std::uint64_t upTo = handedOver_;
            lock.unlock();
            sqlite_.commit(changes);
            committed_.store(upTo, std::memory_order_release);
            lock.lock();
        }
    }

    PlainSqlite sqlite_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::int32_t> pending_;
    bool stopping_ = false;
    std::uint64_t handedOver_ = 0;
    std::atomic<std::uint64_t> committed_{0};
    std::thread thread_;
};

// The changed keys of frame `n`.
std::map<std::string, std::int32_t> changesAt(std::int32_t n) {
    std::map<std::string, std::int32_t> changes{{"money", n}};
    if (n % 10 == 0) changes["diamond"] = n / 10;
    return changes;
}

double totalSeconds(const std::vector<double>& samples) {
    double total = 0;
    for (double s : samples) total += s;
    return total / 1e6;
}

void BM_Baseline_PlainWriterThreadAtGamePace(benchmark::State& state) {
    for (auto _ : state) {
        TempDir temp;
        std::vector<double> samples;
        {
            PlainWriterThread writer(temp.path() / "save.db");
            std::map<std::string, std::int32_t> changes;
            // The map of changed keys is made outside the timed hand-off, as the game's settings
            // keep theirs as they are set.
            samples = atGamePace([&](std::int32_t) { writer.handOver(changes); }, [&, n = 0]() mutable { changes = changesAt(++n); });
        }
        state.SetIterationTime(totalSeconds(samples));
        report(state, kWriterThread, samples);
    }
}

// Polls `done` until it holds (so that the time is the write's, not also that of waking the polling
// thread); false if it does not within 5 s.
bool pollUntil(const std::function<bool()>& done) {
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() >= giveUp) return false;
    }
    return true;
}

// The plain writer thread's hand-off timed until the commit is in: what waking a sleeping thread
// to commit adds to a plain commit on this machine, the floor under any writer thread's.
void BM_Baseline_PlainWriterThreadUntilWrittenAtGamePace(benchmark::State& state) {
    for (auto _ : state) {
        TempDir temp;
        std::vector<double> samples;
        bool lost = false;
        {
            PlainWriterThread writer(temp.path() / "save.db");
            std::map<std::string, std::int32_t> changes;
            samples = atGamePace(
                [&](std::int32_t) {
                    const std::uint64_t mine = writer.handOver(changes);
                    if (!pollUntil([&] { return writer.committed() >= mine; })) lost = true;
                },
                [&, n = 0]() mutable { changes = changesAt(++n); });
        }
        state.SetIterationTime(totalSeconds(samples));
        if (lost) state.SkipWithError("a hand-off was not committed");
        report(state, kWriterThreadWritten, samples);
    }
}

// The changed keys in one transaction on a plain connection.
void plainSqliteAtGamePace(benchmark::State& state, const std::string& name, bool automaticCheckpoint) {
    for (auto _ : state) {
        TempDir temp;
        sqlite3* db = nullptr;
        check(sqlite3_open((temp.path() / "save.db").string().c_str(), &db), db, "open");
        run(db, "PRAGMA journal_mode=WAL");
        run(db, "PRAGMA synchronous=NORMAL");
        if (!automaticCheckpoint) run(db, "PRAGMA wal_autocheckpoint=0");
        run(db, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID");
        run(db, "INSERT INTO settings VALUES('money', 0), ('diamond', 0)");
        sqlite3_stmt* begin = nullptr;
        sqlite3_stmt* upsert = nullptr;
        sqlite3_stmt* commit = nullptr;
        check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db, "prepare");
        check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", -1, &upsert, nullptr),
              db, "prepare");
        check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db, "prepare");
        auto put = [&](const char* key, std::int32_t value) {
            sqlite3_bind_text(upsert, 1, key, -1, SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, value);
            check(sqlite3_step(upsert), db, "upsert");
            sqlite3_reset(upsert);
        };

        std::vector<double> samples = atGamePace([&](std::int32_t n) {
            sqlite3_step(begin);
            sqlite3_reset(begin);
            put("money", n);
            if (diamondsAt(n) != diamondsAt(n - 1)) put("diamond", diamondsAt(n));
            check(sqlite3_step(commit), db, "commit");
            sqlite3_reset(commit);
        });
        double total = 0;
        for (double s : samples) total += s;
        state.SetIterationTime(total / 1e6);
        sqlite3_finalize(begin);
        sqlite3_finalize(upsert);
        sqlite3_finalize(commit);
        sqlite3_close(db);
        report(state, name, samples);
    }
}

void BM_Baseline_PlainSqliteAtGamePace(benchmark::State& state) { plainSqliteAtGamePace(state, "baseline", false); }

void BM_PlainSqliteAutomaticCheckpointAtGamePace(benchmark::State& state) {
    plainSqliteAtGamePace(state, "plain SQLite, automatic checkpoint", true);
}

void BM_FlushAtGamePace(benchmark::State& state) {
    for (auto _ : state) {
        TempDir temp;
        NullLog log;
        auto settings = engine::StoredSettings::open(temp.path(), log, std::chrono::milliseconds(pace().checkpointMs));
        settings->setInt("money", 0);
        settings->setInt("diamond", 0);
        settings->flush();
        settings->waitForWrites();

        // Frames that found the previous frame's flush not yet in the file (what a kill then loses).
        int behind = 0;
        std::vector<double> samples = atGamePace(
            [&](std::int32_t n) {
                settings->setInt("money", n);
                settings->setInt("diamond", diamondsAt(n));
                settings->flush();
            },
            [&] { behind += settings->flushesWritten() < settings->flushesHandedOver() ? 1 : 0; });
        double total = 0;
        for (double s : samples) total += s;
        state.SetIterationTime(total / 1e6);
        if (!settings->waitForWrites()) state.SkipWithError("a flush failed");
        state.counters["checkpoints"] = static_cast<double>(settings->store()->checkpointStats().runs);
        state.counters["flushes_written"] = static_cast<double>(settings->flushesWritten());
        state.counters["frames_writer_behind"] = behind;
        report(state, "stored settings, checkpoint every " + std::to_string(pace().checkpointMs) + " ms", samples);
        settings->quit();
    }
}

// Each frame's flush timed until its values are in the file: the flush wakes the writer, as in the
// game, and the game's thread waits for the write without doing any of it.
void BM_FlushUntilWrittenAtGamePace(benchmark::State& state) {
    for (auto _ : state) {
        TempDir temp;
        NullLog log;
        auto settings = engine::StoredSettings::open(temp.path(), log, std::chrono::milliseconds(pace().checkpointMs));
        settings->setInt("money", 0);
        settings->setInt("diamond", 0);
        settings->flush();
        settings->waitForWrites();
        bool lost = false;
        std::vector<double> samples = atGamePace([&](std::int32_t n) {
            settings->setInt("money", n);
            settings->setInt("diamond", diamondsAt(n));
            settings->flush();
            const std::uint64_t mine = settings->flushesHandedOver();
            if (!pollUntil([&] { return settings->flushesWritten() >= mine; })) lost = true;
        });
        state.SetIterationTime(totalSeconds(samples));
        if (lost || !settings->waitForWrites()) state.SkipWithError("a flush was not written");
        report(state, "stored settings until written", samples);
        settings->quit();
    }
}

// A flush with nothing changed: no SQL at all.
void BM_IdleFlush(benchmark::State& state) {
    TempDir temp;
    NullLog log;
    auto settings = engine::StoredSettings::open(temp.path(), log);
    settings->setInt("money", 1);
    settings->flush();
    settings->waitForWrites();
    const std::uint64_t writesBefore = settings->store()->diskWrites();
    for (auto _ : state) settings->flush();
    state.counters["disk_writes"] = static_cast<double>(settings->store()->diskWrites() - writesBefore);
    settings->quit();
}

// The check that the open runs on a save file of the game's size (the ten keys of the game).
void openCheck(benchmark::State& state, const char* pragma) {
    TempDir temp;
    {
        NullLog log;
        auto settings = engine::StoredSettings::open(temp.path(), log);
        for (const char* key : {"money", "diamond", "car1", "car2", "car3", "car4", "FerBuy", "rateInt", "ads", "LastReward"}) {
            settings->setInt(key, 1);
        }
        settings->setText("LastRewardTime", "2026-12-24 12:00:00");
        settings->quit();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open_v2((temp.path() / "save.db").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr), db, "prepare");
    for (auto _ : state) {
        if (sqlite3_step(stmt) != SQLITE_ROW || std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") != 0) {
            state.SkipWithError("the check did not say ok");
            break;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_Baseline_OpenQuickCheck(benchmark::State& state) { openCheck(state, "PRAGMA quick_check"); }
void BM_OpenIntegrityCheck(benchmark::State& state) { openCheck(state, "PRAGMA integrity_check"); }

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void registerAll() {
    auto paced = [](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", minimum)
            ->ComputeStatistics("max", maximum);
    };
    paced("BM_Baseline_PlainSqliteAtGamePace", BM_Baseline_PlainSqliteAtGamePace);
    paced("BM_Baseline_PlainWriterThreadAtGamePace", BM_Baseline_PlainWriterThreadAtGamePace);
    paced("BM_FlushAtGamePace", BM_FlushAtGamePace);
    paced("BM_Baseline_PlainWriterThreadUntilWrittenAtGamePace", BM_Baseline_PlainWriterThreadUntilWrittenAtGamePace);
    paced("BM_FlushUntilWrittenAtGamePace", BM_FlushUntilWrittenAtGamePace);
    paced("BM_PlainSqliteAutomaticCheckpointAtGamePace", BM_PlainSqliteAutomaticCheckpointAtGamePace);
    benchmark::RegisterBenchmark("BM_IdleFlush", BM_IdleFlush)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("BM_Baseline_OpenQuickCheck", BM_Baseline_OpenQuickCheck)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_OpenIntegrityCheck", BM_OpenIntegrityCheck)->Unit(benchmark::kMicrosecond);
}

// Takes `--name=value` out of the arguments; true if it was there.
bool takeFlag(int& argc, char** argv, std::string_view name, double& value) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') continue;
        std::string_view text = arg.substr(name.size() + 1);
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() || value <= 0) {
            throw std::invalid_argument(std::string(arg) + ": not a positive number");
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        double seconds = pace().seconds;
        double checkpointMs = pace().checkpointMs;
        if (takeFlag(argc, argv, "--flush_seconds", seconds)) pace().seconds = seconds;
        if (takeFlag(argc, argv, "--checkpoint_ms", checkpointMs)) pace().checkpointMs = static_cast<int>(checkpointMs);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "settings_flush_bench: %s\n", e.what());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double base = baselineMedian();
    if (base <= 0) return 0;
    std::printf("\nAt 60 flushes a second for %.0f s (checkpoint every %d ms), per flush on the calling thread, in\n"
                "microseconds: min / median / max over %s\n",
                pace().seconds, pace().checkpointMs, "the repetitions");
    std::printf("%-46s %-26s %-26s %-26s %s\n", "", "median", "p99", "max", "median / baseline median");
    for (const auto& [name, runs] : results()) {
        std::vector<double> medians, p99s, maxima;
        for (const Figures& f : runs) {
            medians.push_back(f.median);
            p99s.push_back(f.p99);
            maxima.push_back(f.max);
        }
        auto triple = [](const std::vector<double>& v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f", minimum(v), medianOf(v), maximum(v));
            return std::string(text);
        };
        std::printf("%-46s %-26s %-26s %-26s %.3f\n", name.c_str(), triple(medians).c_str(), triple(p99s).c_str(),
                    triple(maxima).c_str(), medianOf(medians) / base);
    }
    return 0;
}
