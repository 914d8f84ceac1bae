/*
 * Checks that settings changed in memory reach the SQLite file save.db, and what happens when they
 * cannot. A set changes the value that reads return at once and counts it as pending; a flush
 * hands the pending changes to a writer thread. The tests then look at the file through
 * SaveStore::readFromDisk or a plain SQLite connection, so a value that is right only in memory
 * does not pass. Failures are judged by the exact number of lines in the test's RecordingLog,
 * which makes an extra or repeated message a failure too. One table of cases drives both the
 * memory-only test and the one that reopens the file.
 */
#include "engine/settings/stored_settings.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "save_test_support.hpp"

namespace engine {
namespace {

using engine::testing::RecordingLog;
using engine::testing::sizeOrZero;
using engine::testing::TempDir;
using engine::testing::writeBytes;
using Value = SaveStore::Value;

// A day is far longer than a test runs, so no timed checkpoint comes due and disk activity follows
// from the test's own calls.
constexpr std::chrono::milliseconds kNoBackgroundCheckpoint{std::chrono::hours(24)};

// Callers declare the folder and the log before the settings, so both are destroyed after them.
std::unique_ptr<StoredSettings> openSettings(const std::filesystem::path& dir, RecordingLog& log) {
    return StoredSettings::open(dir, log, kNoBackgroundCheckpoint);
}

// Changes a value behind the store's back, on a connection of its own.
void plantValue(const std::filesystem::path& dir, const std::string& key, std::int32_t value) {
    sqlite3* db = nullptr;
    // An ASSERT leaves only this function, not the test that called it, which is why the function
    // returns void.
    ASSERT_EQ(sqlite3_open((dir / "save.db").string().c_str(), &db), SQLITE_OK);
    // The store has its own connection to the same file, so wait up to a second for its lock
    // instead of failing at once with a busy error.
    sqlite3_busy_timeout(db, 1000);
    std::string sql = "UPDATE settings SET value = " + std::to_string(value) + " WHERE key = '" + key + "'";
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The count belongs to the connection and must be read before the close. The checks come after
    // the close so that a failed one does not leave the connection open.
    int changed = sqlite3_changes(db);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
    // An UPDATE that matches no row still returns SQLITE_OK; only the count shows that the key was
    // already in the file.
    ASSERT_EQ(changed, 1);
}

// --- Reads return the last value written ---------------------------------------------------------

struct Set {
    std::string key;
    Value value;
};

// What the three reads must give for one key. The number is 0 when the key is missing or holds a
// text, and the text is empty when it is missing or holds an integer, so only "has" tells a stored
// 0 from no key.
struct Read {
    std::string key;
    bool has;
    std::int32_t number;
    std::string text;
};

// The sets run in order, so a key that appears twice tests replacement; the reads are checked
// after all of them.
struct ReadCase {
    const char* name;
    std::vector<Set> sets;
    std::vector<Read> reads;
};

const std::vector<ReadCase>& readCases() {
    // Built on the first call and then shared, so the reference stays good for both tests that
    // loop over it.
    static const std::vector<ReadCase> cases = {
        {"a key never written", {}, {{"missing", false, 0, ""}}},
        {"an integer", {{"coins", Value(7)}}, {{"coins", true, 7, ""}}},
        {"zero is a written key", {{"z", Value(0)}}, {{"z", true, 0, ""}}},
        {"a text", {{"name", Value(std::string("Ana"))}}, {{"name", true, 0, "Ana"}}},
        {"the last integer wins", {{"a", Value(1)}, {"a", Value(-3)}, {"a", Value(INT32_MAX)}}, {{"a", true, INT32_MAX, ""}}},
        {"a text replaces an integer", {{"a", Value(5)}, {"a", Value(std::string("x"))}}, {{"a", true, 0, "x"}}},
        {"an integer replaces a text", {{"a", Value(std::string("x"))}, {"a", Value(9)}}, {{"a", true, 9, ""}}},
        {"keys are independent",
         {{"a", Value(1)}, {"b", Value(std::string("two"))}},
         {{"a", true, 1, ""}, {"b", true, 0, "two"}, {"c", false, 0, ""}}},
    };
    return cases;
}

void apply(StoredSettings& settings, const std::vector<Set>& sets) {
    for (const Set& set : sets) {
        // get_if gives null when the value is not an integer. The other branch then takes it as a
        // text, and std::get would throw for any other type.
        if (const auto* number = std::get_if<std::int32_t>(&set.value)) {
            settings.setInt(set.key, *number);
        } else {
            settings.setText(set.key, std::get<std::string>(set.value));
        }
    }
}

void expectReads(const StoredSettings& settings, const std::vector<Read>& reads, const char* when) {
    for (const Read& read : reads) {
        // The trace names the moment and the key, since the same checks run several times for each
        // case.
        SCOPED_TRACE(std::string(when) + ", key '" + read.key + "'");
        EXPECT_EQ(settings.hasKey(read.key), read.has);
        // Both getters run whatever type the key holds: after a text "x" replaces 5, getInt must
        // give 0, not the old 5.
        EXPECT_EQ(settings.getInt(read.key), read.number);
        EXPECT_EQ(settings.getText(read.key), read.text);
    }
}

TEST(StoredSettings, ReadsReturnTheLastValueWrittenInMemoryOnly) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        // With a null store there is no file at all. A flush still counts as successful here,
        // unlike after an open() that failed to get its store.
        StoredSettings settings(nullptr, log);
        apply(settings, c.sets);
        expectReads(settings, c.reads, "before flush");
        settings.flush();
        EXPECT_TRUE(settings.lastFlushOk());
        expectReads(settings, c.reads, "after flush");
        EXPECT_TRUE(log.errors.empty());
    }
}

TEST(StoredSettings, ReadsReturnTheLastValueWrittenAndSurviveReopening) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        RecordingLog log;
        {
            auto settings = openSettings(temp.path(), log);
            apply(*settings, c.sets);
            expectReads(*settings, c.reads, "before flush");
            settings->flush();
            ASSERT_TRUE(settings->lastFlushOk());
            expectReads(*settings, c.reads, "after flush");
            // Quit before the second open, so that what is read back comes from the file and not
            // from settings still in use.
            settings->quit();
        }
        auto reopened = openSettings(temp.path(), log);
        expectReads(*reopened, c.reads, "after reopening");
        // Values loaded from the file are not changes, so they must not wait for a flush.
        EXPECT_EQ(reopened->pendingCount(), 0u);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    }
}

// --- What a flush writes ------------------------------------------------------------------------

TEST(StoredSettings, FlushWritesOnlyTheKeysChangedSinceTheLastFlush) {
    TempDir temp;
    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    settings->setInt("a", 1);
    settings->setInt("b", 2);
    settings->setText("c", "three");
    EXPECT_EQ(settings->pendingCount(), 3u);
    settings->flush();
    ASSERT_TRUE(settings->lastFlushOk());
    EXPECT_EQ(settings->pendingCount(), 0u);
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "a"), Value(1));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "c"), Value(std::string("three")));

    // Were "a" and "c" written again, these planted values would be overwritten.
    plantValue(temp.path(), "a", 100);
    settings->setInt("b", 20);
    settings->setText("c", "three");  // the value it already has: not a change
    EXPECT_EQ(settings->pendingCount(), 1u);
    settings->flush();
    ASSERT_TRUE(settings->lastFlushOk());
    // Memory still holds 1 for "a", so the planted 100 survives only if the flush wrote the
    // changed keys and not the whole set.
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "a"), Value(100));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "b"), Value(20));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "c"), Value(std::string("three")));
}

TEST(StoredSettings, IdleFlushesWriteNothing) {
    TempDir temp;
    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    settings->setInt("coins", 10);
    settings->setText("car", "taxi");
    settings->flush();
    SaveStore* store = settings->store();
    ASSERT_NE(store, nullptr);
    // The base count for the loop below: a hundred rounds of storing equal values must leave it as
    // it is.
    const std::uint64_t afterFirst = store->diskWrites();

    for (int frame = 0; frame < 100; ++frame) {
        settings->setInt("coins", 10);     // a game that stores its state every frame
        settings->setText("car", "taxi");
        settings->flush();
        // A flush with nothing to write reports success.
        EXPECT_TRUE(settings->lastFlushOk());
    }
    EXPECT_EQ(store->diskWrites(), afterFirst);

    settings->setInt("coins", 11);
    settings->flush();
    // A real change moves the counter, which shows that the equality above did not come from a
    // counter that stands still.
    EXPECT_GT(store->diskWrites(), afterFirst);
}

// Flushes never wait for the writer thread, even while it checkpoints every millisecond: each one
// is handed over, and all of them land, in order.
TEST(StoredSettings, EveryFlushLandsWhileCheckpointsRun) {
    TempDir temp;
    RecordingLog log;
    auto settings = StoredSettings::open(temp.path(), log, std::chrono::milliseconds(1));
    constexpr std::int32_t kFlushes = 2000;
    for (std::int32_t n = 1; n <= kFlushes; ++n) {
        settings->setInt("n", n);
        // A second key that changes only in some flushes, so the batches differ in size: n = 7
        // carries two changes, n = 8 one.
        if (n % 7 == 0) settings->setText("seventh", std::to_string(n));
        settings->flush();
        // Changes stop being pending when they are handed over, before the writer is known to have
        // stored them.
        EXPECT_EQ(settings->pendingCount(), 0u);
    }
    // Wait for the writer first: the written count and the file are settled only after this.
    EXPECT_TRUE(settings->waitForWrites());
    // "n" differs in each round, so no flush is idle and all 2000 are handed over.
    EXPECT_EQ(settings->flushesHandedOver(), static_cast<std::uint64_t>(kFlushes));
    EXPECT_EQ(settings->flushesWritten(), static_cast<std::uint64_t>(kFlushes));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n"), Value(kFlushes));
    // Integer division finds the last multiple of 7: 2000 / 7 is 285, and 285 * 7 is 1995.
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "seventh"), Value(std::to_string(kFlushes / 7 * 7)));
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

class StoredSettingsFault : public ::testing::TestWithParam<SaveStore::DiskFault> {};

std::string faultName(const ::testing::TestParamInfo<SaveStore::DiskFault>& fault) {
    // Test names must be unique, and any fault other than IoError is named DiskFull here, so a
    // further fault in the suite needs a name of its own.
    return fault.param == SaveStore::DiskFault::IoError ? "IoError" : "DiskFull";
}

TEST_P(StoredSettingsFault, FailedFlushKeepsItsChangesForTheNextFlush) {
    TempDir temp;
    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    settings->setInt("coins", 1);
    settings->flush();
    // The value 1 must be in the file before the fault starts, as the checks below compare against
    // it.
    ASSERT_TRUE(settings->waitForWrites());

    settings->store()->simulateDiskFault(GetParam());
    settings->setInt("coins", 2);
    settings->setText("car", "bus");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        settings->flush();  // the second one has nothing new: it tries the failed write again
        EXPECT_FALSE(settings->waitForWrites());
        ASSERT_EQ(log.errors.size(), static_cast<std::size_t>(attempt));  // one line per failed flush
        // The two changes are "coins" and "car". The count stays 2 on the second attempt, so kept
        // changes are not counted twice.
        EXPECT_NE(log.errors.back().find("flush failed, 2 change(s) kept"), std::string::npos) << log.errors.back();
        EXPECT_NE(log.errors.back().find("save.db"), std::string::npos) << log.errors.back();
        EXPECT_EQ(settings->getInt("coins"), 2);
        // Memory is ahead of the file: reads give 2 while the file still holds 1 and has no "car",
        // so nothing of the failed batch was stored.
        EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(1));
        EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "car"), std::nullopt);
    }

    settings->store()->simulateDiskFault(SaveStore::DiskFault::None);
    settings->setInt("lap", 3);
    // This flush carries the two kept changes together with the new "lap", and the log stays at
    // two lines.
    settings->flush();
    EXPECT_TRUE(settings->waitForWrites());
    EXPECT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(2));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "car"), Value(std::string("bus")));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "lap"), Value(3));
}

INSTANTIATE_TEST_SUITE_P(Faults, StoredSettingsFault,
                         ::testing::Values(SaveStore::DiskFault::IoError, SaveStore::DiskFault::DiskFull),
                         faultName);

// --- Opening and quitting ------------------------------------------------------------------------

TEST(StoredSettings, StartsFromWhatTheFileHeldAndWritesNothingUntilAChange) {
    TempDir temp;
    RecordingLog log;
    {
        auto first = openSettings(temp.path(), log);
        first->setInt("coins", 42);
        first->setText("car", "taxi");
        first->quit();
    }
    auto settings = openSettings(temp.path(), log);
    EXPECT_EQ(settings->getInt("coins"), 42);
    EXPECT_EQ(settings->getText("car"), "taxi");
    EXPECT_EQ(settings->pendingCount(), 0u);
    // Counted after opening, so anything the opening itself writes does not blur the check on the
    // idle flush.
    const std::uint64_t atOpen = settings->store()->diskWrites();
    settings->flush();
    EXPECT_EQ(settings->store()->diskWrites(), atOpen);
    settings->setInt("coins", 43);
    EXPECT_EQ(settings->getInt("coins"), 43);
    EXPECT_TRUE(log.errors.empty());
}

TEST(StoredSettings, UnreadableFileIsOneErrorLineAndEmptySettings) {
    TempDir temp;
    writeBytes(temp.path() / "save.db", "this is not a database, just some text that fills a file");
    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find((temp.path() / "save.db").string()), std::string::npos) << log.errors[0];
    // The single line names both the save file and the numbered path beside it.
    EXPECT_NE(log.errors[0].find((temp.path() / "save.db.unreadable-1").string()), std::string::npos) << log.errors[0];
    EXPECT_FALSE(settings->hasKey("coins"));
    // Unlike a full disk or a locked file, an unreadable file still ends with a working store, so
    // the flush below succeeds at once.
    ASSERT_NE(settings->store(), nullptr);
    settings->setInt("coins", 5);
    settings->flush();
    EXPECT_TRUE(settings->lastFlushOk());
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(5));
}

// A nearly full disk at start: no store can be had. Each flush with changes tries again and is a
// failure of its own; once space returns, the next flush opens the file and writes everything.
TEST(StoredSettings, AStoreThatCannotOpenAtStartIsTriedAgainAtEachFlush) {
    TempDir temp;
    RecordingLog log;
    // Shared with the settings, so the test can clear the fault later while they hold the same
    // disk.
    auto disk = std::make_shared<SimulatedDisk>();
    disk->setFault(DiskFault::DiskFull);
    SaveStore::Options options;
    options.checkpointPeriod = kNoBackgroundCheckpoint;
    options.disk = disk;
    auto settings = StoredSettings::open(temp.path(), log, options);
    ASSERT_EQ(settings->store(), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("disk is full"), std::string::npos) << log.errors[0];
    EXPECT_NE(log.errors[0].find("each flush with changes tries the file again"), std::string::npos) << log.errors[0];

    settings->setInt("coins", 10);
    for (std::size_t flush = 1; flush <= 3; ++flush) {
        settings->flush();
        EXPECT_FALSE(settings->waitForWrites());
        // One line came from open() and one comes from each flush: 2, 3, then 4.
        ASSERT_EQ(log.errors.size(), 1u + flush);
        EXPECT_NE(log.errors.back().find("flush failed, 1 change(s) kept for the next flush"), std::string::npos)
            << log.errors.back();
        EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), std::nullopt);
    }

    // Added while the disk is still full, so the flush that succeeds must write an old kept change
    // and a new one.
    settings->setText("car", "taxi");
    disk->setFault(DiskFault::None);
    settings->flush();
    EXPECT_TRUE(settings->waitForWrites());
    // The flush itself opened the store; nothing else tried the file again.
    EXPECT_NE(settings->store(), nullptr);
    EXPECT_EQ(log.errors.size(), 4u) << log.errors.back();
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(10));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "car"), Value(std::string("taxi")));
    settings->quit();
    EXPECT_EQ(log.errors.size(), 4u) << log.errors.back();
}

// Another process holds the file at start: the same, and the retries in later flushes do not wait
// for its lock (a flush runs in a frame).
TEST(StoredSettings, AFileInUseAtStartIsTriedAgainOnceFree) {
    TempDir temp;
    RecordingLog log;
    {
        auto first = openSettings(temp.path(), log);
        first->setInt("coins", 5);
        first->quit();
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((temp.path() / "save.db").string().c_str(), &holder), SQLITE_OK);
    // In WAL mode BEGIN EXCLUSIVE alone would still let others read. The exclusive locking mode,
    // set before the file is first used, keeps them out as well.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    SaveStore::Options options;
    options.checkpointPeriod = kNoBackgroundCheckpoint;
    // The lock is released further down on this same thread, so waiting for it could only delay
    // the failure.
    options.lockWait = std::chrono::milliseconds(0);
    auto settings = StoredSettings::open(temp.path(), log, options);
    ASSERT_EQ(settings->store(), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors[0].find("is in use"), std::string::npos) << log.errors[0];
    settings->setInt("lap", 2);
    settings->flush();
    EXPECT_FALSE(settings->lastFlushOk());
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_NE(log.errors[1].find("is in use"), std::string::npos) << log.errors[1];

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    // In exclusive locking mode the end of the transaction does not give up the file lock; closing
    // the connection does.
    sqlite3_close(holder);
    settings->flush();
    EXPECT_TRUE(settings->waitForWrites());
    // Still one line from open() and one from the failed flush; the retry that works adds none.
    EXPECT_EQ(log.errors.size(), 2u) << log.errors.back();
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "lap"), Value(2));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(5)) << "the file's other values are kept";
}

TEST(StoredSettings, QuitFlushesAndLeavesNoWal) {
    TempDir temp;
    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    settings->setInt("coins", 9);
    // There is no flush before this, so the 9 found in the file was written by quit() itself.
    settings->quit();
    EXPECT_EQ(settings->store(), nullptr);
    // With nothing left in the WAL, save.db holds the last values on its own.
    EXPECT_EQ(sizeOrZero(temp.path() / "save.db-wal"), 0u);
    EXPECT_TRUE(SaveStore::integrityOk(temp.path()));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(9));
    // The store is gone after quit(), yet reads go on from memory.
    EXPECT_EQ(settings->getInt("coins"), 9);
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
// A save file that reads but cannot be written: the game plays with its values, hears once that
// progress cannot be saved, and no flush moves or touches the file.
TEST(StoredSettings, AnUnwritableSaveFileKeepsItsValuesForTheRunAndSaysSoOnce) {
    TempDir temp;
    {
        RecordingLog first;
        auto settings = openSettings(temp.path(), first);
        settings->setInt("money", 42);
        settings->quit();
    }
    // Header byte 18 (the write version) above 2: SQLite reads the file but writes none of it.
    std::string bytes = engine::testing::readBytes(temp.path() / "save.db");
    // Makes sure the byte at offset 18 exists before it is changed.
    ASSERT_GT(bytes.size(), 18u);
    bytes[18] = 3;
    writeBytes(temp.path() / "save.db", bytes);

    RecordingLog log;
    auto settings = openSettings(temp.path(), log);
    EXPECT_EQ(settings->getInt("money"), 42);
    ASSERT_EQ(log.errors.size(), 1u);
    // The line comes from opening, before any change is made.
    EXPECT_NE(log.errors[0].find("progress cannot be saved"), std::string::npos) << log.errors[0];
    settings->setInt("money", 47);
    settings->flush();
    settings->setInt("money", 48);
    settings->flush();
    // Two flushes and a quit with changes add no line, whereas a full disk gives one for each
    // failed flush.
    settings->quit();
    EXPECT_EQ(settings->getInt("money"), 48);
    EXPECT_EQ(log.errors.size(), 1u);
    // Compared byte for byte with the altered copy, so even a write that left "money" at 42 would
    // show.
    EXPECT_EQ(engine::testing::readBytes(temp.path() / "save.db"), bytes);
    // The file can be read, so it must not be set aside as an unreadable one is.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "save.db.unreadable-1"));
}

}  // namespace engine
