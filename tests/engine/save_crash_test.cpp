// The save file under fire, on a simulated disk: a process killed at every step of the very first
// open; a write or sync that fails at every step of the open, of a flush and of the final
// checkpoint; and a power loss at every step of a session, with unsynced writes dropped or torn.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/save_store.hpp"
#include "engine/settings/stored_settings.hpp"
#include "save_test_support.hpp"

namespace engine {
namespace {

using engine::testing::RecordingLog;
using engine::testing::TempDir;
using Value = SaveStore::Value;

constexpr std::chrono::milliseconds kNoTimedCheckpoint{std::chrono::hours(24)};

SaveStore::Options onDisk(std::shared_ptr<SimulatedDisk> disk) {
    SaveStore::Options options;
    options.checkpointPeriod = kNoTimedCheckpoint;
    options.disk = std::move(disk);
    return options;
}

// The writes and syncs that `run` makes on a fresh disk in a fresh folder.
std::uint64_t stepsOf(DiskOp op, const std::function<void(const std::filesystem::path&, std::shared_ptr<SimulatedDisk>)>& run,
                      bool trackUnsynced = false) {
    TempDir temp;
    auto disk = std::make_shared<SimulatedDisk>(trackUnsynced);
    run(temp.path() / "save", disk);
    return disk->attempted(op);
}

// What the game's open finds in `dir`: no problem, a file that passes the integrity check. (On a
// disk that models durability, so that its clean close does not wait for real syncs.)
SaveStore::Values opensCleanly(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    auto store = SaveStore::open(dir, problems, onDisk(std::make_shared<SimulatedDisk>(true)));
    EXPECT_TRUE(problems.empty()) << problems.front();
    if (!store) {
        ADD_FAILURE() << "the store did not open";
        return {};
    }
    SaveStore::Values values = store->loaded();
    std::string error;
    EXPECT_TRUE(store->close(error)) << error;
    EXPECT_TRUE(SaveStore::integrityOk(dir));
    return values;
}

// --- A kill during the very first open ----------------------------------------------------------

void firstOpen(const std::filesystem::path& dir, std::shared_ptr<SimulatedDisk> disk) {
    std::vector<std::string> problems;
    auto store = SaveStore::open(dir, problems, onDisk(std::move(disk)));
}

// Wherever the kill lands, the next open finds a usable file: a rollback journal it left is
// rolled back, not taken for damage.
TEST(SaveCrash, KillAtEveryStepOfTheFirstOpenLeavesAFileThatOpensCleanly) {
    const std::uint64_t steps = stepsOf(DiskOp::Any, firstOpen);
    ASSERT_GT(steps, 0u);
    int journals = 0;
    for (std::uint64_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
        TempDir temp;
        auto disk = std::make_shared<SimulatedDisk>();
        const std::filesystem::path after = temp.path() / "after";
        disk->crashAt(DiskOp::Any, step, CrashKind::Kill, after);
        firstOpen(temp.path() / "save", disk);
        ASSERT_TRUE(disk->crashed());
        if (std::filesystem::exists(after / "save.db-journal")) ++journals;
        EXPECT_TRUE(opensCleanly(after).empty());
    }
    EXPECT_GT(journals, 0) << "no kill left a rollback journal behind";
}

// --- A write or sync that fails ------------------------------------------------------------------

enum class Phase { Open, Flush, FinalCheckpoint };

struct FaultCase {
    Phase phase;
    DiskOp op;
    DiskFault fault;
};

std::string faultCaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    const FaultCase& c = info.param;
    const char* phase = c.phase == Phase::Open ? "Open" : c.phase == Phase::Flush ? "Flush" : "FinalCheckpoint";
    const char* op = c.op == DiskOp::Write ? "Write" : "Sync";
    const char* fault = c.fault == DiskFault::IoError ? "IoError" : "DiskFull";
    return std::string(phase) + "_" + op + "_" + fault;
}

// A game session on one folder: what was flushed before the phase under test, then the phase.
struct FaultSession {
    std::filesystem::path dir;
    std::shared_ptr<SimulatedDisk> disk;
    RecordingLog log;
    std::unique_ptr<StoredSettings> settings;

    void open() { settings = StoredSettings::open(dir, log, onDisk(disk)); }

    // Everything before the phase: values flushed and in the file.
    void before(Phase phase) {
        if (phase == Phase::Open) return;
        open();
        settings->setInt("a", 1);
        settings->flush();
        ASSERT_TRUE(settings->waitForWrites());
        if (phase == Phase::FinalCheckpoint) {
            settings->setText("b", "two");
            settings->flush();
            ASSERT_TRUE(settings->waitForWrites());
        }
        ASSERT_TRUE(log.errors.empty()) << log.errors.front();
    }

    void run(Phase phase) {
        switch (phase) {
            case Phase::Open:
                open();
                settings->setText("b", "two");  // pending: the store could not be had
                break;
            case Phase::Flush:
                settings->setText("b", "two");
                settings->flush();
                settings->waitForWrites();
                break;
            case Phase::FinalCheckpoint: settings->quit(); break;
        }
    }
};

class SaveFault : public ::testing::TestWithParam<FaultCase> {};

// At every step of the phase, the Nth write or sync fails and every one after it, until the fault
// clears: no crash, one error line, nothing flushed before is lost, and once the fault clears the
// pending values are written without another error.
TEST_P(SaveFault, EveryStepFailsCleanlyAndRecovers) {
    const FaultCase& c = GetParam();
    std::uint64_t steps = 0;
    {
        TempDir temp;
        FaultSession session{temp.path() / "save", std::make_shared<SimulatedDisk>(), {}, {}};
        session.before(c.phase);
        const std::uint64_t atStart = session.disk->attempted(c.op);
        session.run(c.phase);
        steps = session.disk->attempted(c.op) - atStart;
    }
    if (c.op == DiskOp::Sync && c.phase == Phase::Flush) {
        EXPECT_EQ(steps, 0u) << "a flush should not sync";
        return;
    }
    ASSERT_GT(steps, 0u);
    std::printf("%s: %llu steps\n", faultCaseName({c, 0}).c_str(), static_cast<unsigned long long>(steps));

    for (std::uint64_t step = 1; step <= steps; ++step) {
        SCOPED_TRACE("failing from step " + std::to_string(step) + " of " + std::to_string(steps));
        TempDir temp;
        FaultSession session{temp.path() / "save", std::make_shared<SimulatedDisk>(), {}, {}};
        session.before(c.phase);
        session.disk->failFrom(c.op, step, c.fault);
        session.run(c.phase);
        ASSERT_EQ(session.log.errors.size(), 1u) << (session.log.errors.empty() ? "no error line" : session.log.errors[1]);
        if (c.phase != Phase::Open) {
            EXPECT_EQ(SaveStore::readFromDisk(session.dir, "a"), Value(1)) << "a value flushed before is lost";
        }

        session.disk->setFault(DiskFault::None);
        if (c.phase == Phase::FinalCheckpoint) session.open();  // the next start
        session.settings->flush();
        EXPECT_TRUE(session.settings->waitForWrites());
        session.settings->quit();
        EXPECT_EQ(session.log.errors.size(), 1u) << session.log.errors.back();

        SaveStore::Values expected{{"b", Value(std::string("two"))}};
        if (c.phase != Phase::Open) expected.emplace("a", Value(1));
        EXPECT_EQ(opensCleanly(session.dir), expected);
    }
}

std::vector<FaultCase> allFaultCases() {
    std::vector<FaultCase> cases;
    for (Phase phase : {Phase::Open, Phase::Flush, Phase::FinalCheckpoint}) {
        for (DiskOp op : {DiskOp::Write, DiskOp::Sync}) {
            for (DiskFault fault : {DiskFault::IoError, DiskFault::DiskFull}) cases.push_back({phase, op, fault});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFault, ::testing::ValuesIn(allFaultCases()), faultCaseName);

// --- Power loss -----------------------------------------------------------------------------------

// A session of nine flushes with a checkpoint after every third, then a clean close. `committed`
// gets each value written and the number of syncs the disk had completed by then.
struct Committed {
    std::int32_t value;
    std::uint64_t syncsBefore;
};

void powerSession(const std::filesystem::path& dir, std::shared_ptr<SimulatedDisk> disk, std::vector<Committed>& committed) {
    std::vector<std::string> problems;
    auto store = SaveStore::open(dir, problems, onDisk(disk));
    if (!store) return;
    std::string error;
    for (std::int32_t value = 1; value <= 9; ++value) {
        // Built by appending: GCC 12 warns falsely about overlap for "n" + std::to_string(...).
        std::string padKey = "n";
        padKey += std::to_string(value % 2);
        if (!store->write({{"n", Value(value)}, {padKey, Value(std::string(200, 'x'))}}, error)) return;
        committed.push_back({value, disk->syncsCompleted()});
        if (value % 3 == 0) store->checkpointNow();
    }
    store->close();
}

class SavePowerLoss : public ::testing::TestWithParam<CrashKind> {};

std::string crashKindName(const ::testing::TestParamInfo<CrashKind>& info) {
    return info.param == CrashKind::PowerLossDrop ? "UnsyncedWritesDropped" : "UnsyncedWritesTorn";
}

// Power lost at every step of the session: the file never fails the integrity check nor reads as
// unreadable, and the only flushes lost are those after the last sync.
TEST_P(SavePowerLoss, OnlyFlushesAfterTheLastSyncAreLost) {
    const CrashKind kind = GetParam();
    std::vector<Committed> ignored;
    const std::uint64_t steps = stepsOf(
        DiskOp::Any, [&](const std::filesystem::path& dir, std::shared_ptr<SimulatedDisk> disk) { powerSession(dir, disk, ignored); },
        true);
    ASSERT_GT(steps, 0u);
    const std::vector<std::uint32_t> seeds = kind == CrashKind::PowerLossTear ? std::vector<std::uint32_t>{1, 2, 3, 4}
                                                                               : std::vector<std::uint32_t>{1};
    std::int32_t mostLost = 0;
    for (std::uint64_t step = 1; step <= steps; ++step) {
        for (std::uint32_t seed : seeds) {
            SCOPED_TRACE("power lost at step " + std::to_string(step) + " of " + std::to_string(steps) + ", seed " +
                         std::to_string(seed));
            TempDir temp;
            auto disk = std::make_shared<SimulatedDisk>(true);
            const std::filesystem::path after = temp.path() / "after";
            disk->crashAt(DiskOp::Any, step, kind, after, seed);
            std::vector<Committed> committed;
            powerSession(temp.path() / "save", disk, committed);
            ASSERT_TRUE(disk->crashed());

            const std::uint64_t syncs = disk->syncsCompleted();
            std::int32_t floor = 0;
            for (const Committed& c : committed) {
                if (c.syncsBefore < syncs) floor = c.value;  // a sync completed after its commit
            }
            const std::int32_t last = committed.empty() ? 0 : committed.back().value;
            const SaveStore::Values values = opensCleanly(after);
            auto found = values.find("n");
            const std::int32_t n = found == values.end() ? 0 : std::get<std::int32_t>(found->second);
            EXPECT_GE(n, floor) << "a flush made durable by a sync is lost";
            EXPECT_LE(n, last + 1) << "the file holds a value never written";
            mostLost = std::max(mostLost, last - n);
        }
    }
    std::printf("power loss (%s): %llu crash points, at most %d flushes lost\n", crashKindName({kind, 0}).c_str(),
                static_cast<unsigned long long>(steps), mostLost);
}

INSTANTIATE_TEST_SUITE_P(Crashes, SavePowerLoss, ::testing::Values(CrashKind::PowerLossDrop, CrashKind::PowerLossTear),
                         crashKindName);

}  // namespace
}  // namespace engine
