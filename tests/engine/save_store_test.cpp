#include "engine/settings/save_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "save_test_support.hpp"

namespace engine {
namespace {

using engine::testing::readBytes;
using engine::testing::sizeOrZero;
using engine::testing::TempDir;
using engine::testing::writeBytes;
using Value = SaveStore::Value;

// With a day between timed checkpoints, none comes due during a test. WAL sizes, sync counts and
// checkpoint runs then change through the test's own calls, not through the timer.
constexpr std::chrono::milliseconds kNoBackgroundCheckpoint{std::chrono::hours(24)};

// SQLite names the WAL by appending "-wal" to the database's file name, so this path is tied to
// "save.db".
std::filesystem::path walOf(const std::filesystem::path& dir) { return dir / "save.db-wal"; }

// Opens a store that should have nothing to complain about. The checks here record a failure
// without stopping the caller, and the result is returned even when it is null. The message
// calling front() is evaluated when the check fails, which means the list has an entry by then.
std::unique_ptr<SaveStore> openClean(const std::filesystem::path& dir,
                                     std::chrono::milliseconds period = kNoBackgroundCheckpoint) {
    std::vector<std::string> problems;
    auto store = SaveStore::open(dir, problems, period);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_NE(store, nullptr);
    return store;
}

// Runs SQL on a plain connection, for building files that the store did not write.
void runSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // The message is copied before it is freed, and the connection is closed before the result is
    // asserted, so a failing statement still releases both. sqlite3_free accepts null, which is
    // what a successful run leaves.
    std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// Frames in a WAL of 4096-byte pages.
std::uintmax_t walFrames(const std::filesystem::path& dir) {
    std::uintmax_t size = sizeOrZero(walOf(dir));
    // A WAL has a 32-byte header, then a 24-byte header plus one page for each frame: 12392 bytes
    // give (12392 - 32) / 4120 = 3. The test for 32 or less also keeps the unsigned subtraction
    // from wrapping. The file size shows growth as long as no checkpoint lets SQLite reuse the
    // file from its start.
    return size <= 32 ? 0 : (size - 32) / (4096 + 24);
}

TEST(SaveStore, OpenCreatesFolderAndAnEmptyStore) {
    TempDir temp;
    // Two levels are missing below the temporary folder, so open has to create the parent as well
    // as the folder itself.
    std::filesystem::path dir = temp.path() / "nested" / "saves";
    auto store = openClean(dir);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->loaded().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "save.db"));
    store->close();
    EXPECT_TRUE(SaveStore::integrityOk(dir));
    EXPECT_EQ(SaveStore::readFromDisk(dir, "anything"), std::nullopt);
}

TEST(SaveStore, ValuesRoundTripThroughTheFile) {
    // Values at the edges of what must survive: both ends of the 32-bit range, empty text, an
    // empty key, and "12" as text, which must not come back as the integer 12. The text with a nul
    // is built with its length, 3, since the plain constructor would stop after "a".
    const std::vector<SaveStore::Change> changes = {
        {"zero", Value(0)},
        {"negative", Value(-17)},
        {"min", Value(INT32_MIN)},
        {"max", Value(INT32_MAX)},
        {"empty text", Value(std::string())},
        {"digits stay text", Value(std::string("12"))},
        {"unicode", Value(std::string("Straße \xE2\x82\xAC"))},
        {"embedded nul", Value(std::string("a\0b", 3))},
        {"", Value(5)},
    };
    TempDir temp;
    auto store = openClean(temp.path());
    std::string error;
    ASSERT_TRUE(store->write(changes, error)) << error;
    // Read while the store is open, with no checkpoint due: the values may still be in the WAL,
    // and a separate read has to find them there.
    for (const auto& [key, value] : changes) {
        EXPECT_EQ(SaveStore::readFromDisk(temp.path(), key), value) << "key '" << key << "' while open";
    }
    store->close();

    auto reopened = openClean(temp.path());
    // The keys in the list are distinct, so the map holds all of them, and comparing whole maps
    // also catches a key that should not be there.
    SaveStore::Values expected(changes.begin(), changes.end());
    EXPECT_EQ(reopened->loaded(), expected);
}

// The same key goes from integer to text and back. Value comparison includes the kind, so text "2"
// would not pass for the integer 2.
TEST(SaveStore, LaterWriteReplacesValueAndKind) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::string error;
    ASSERT_TRUE(store->write({{"k", Value(1)}}, error)) << error;
    ASSERT_TRUE(store->write({{"k", Value(std::string("one"))}}, error)) << error;
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "k"), Value(std::string("one")));
    ASSERT_TRUE(store->write({{"k", Value(2)}}, error)) << error;
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "k"), Value(2));
}

// One write is one transaction: the WAL gains the pages touched once, not a commit per change,
// and a commit does not sync (synchronous=NORMAL).
TEST(SaveStore, WriteIsOneTransactionWithoutSync) {
    constexpr int kChanges = 100;
    TempDir temp;
    auto store = openClean(temp.path());
    std::vector<SaveStore::Change> batch;
    for (int i = 0; i < kChanges; ++i) batch.emplace_back("key" + std::to_string(i), Value(i));

    std::string error;
    // Opening may already have put frames in the WAL, so the batch is measured as a difference
    // from here.
    std::uintmax_t before = walFrames(temp.path());
    std::uint64_t syncsBefore = store->diskSyncs();
    ASSERT_TRUE(store->write(batch, error)) << error;
    std::uintmax_t batchFrames = walFrames(temp.path()) - before;

    before = walFrames(temp.path());
    for (int i = 0; i < kChanges; ++i) {
        // Writing i + 1 changes each key from the i that the batch stored, so no write in this
        // loop repeats a value already there.
        ASSERT_TRUE(store->write({{"key" + std::to_string(i), Value(i + 1)}}, error)) << error;
    }
    std::uintmax_t separateFrames = walFrames(temp.path()) - before;

    EXPECT_GE(batchFrames, 1u);
    // With 100 changes this allows at most 9 frames: 9 * 10 = 90 is below 100, while 10 * 10 is
    // not. One commit per change would need at least 100, which is what the separate writes must
    // show.
    EXPECT_LT(batchFrames * 10, static_cast<std::uintmax_t>(kChanges));
    EXPECT_GE(separateFrames, static_cast<std::uintmax_t>(kChanges));
    // Covers the batch and the 100 separate writes together: 101 commits without one sync.
    EXPECT_EQ(store->diskSyncs(), syncsBefore);
}

TEST(SaveStore, EmptyWriteTouchesNothing) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::uint64_t before = store->diskWrites();
    std::string error;
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->write({}, error));
    EXPECT_EQ(store->diskWrites(), before);
    // Shows that the counter does move for a real change; otherwise the equality above would prove
    // nothing.
    ASSERT_TRUE(store->write({{"k", Value(1)}}, error)) << error;
    EXPECT_GT(store->diskWrites(), before);
}

// Has no state of its own; it carries the simulated fault as the parameter, so the test body runs
// once for each fault listed in the instantiation.
class SaveStoreFault : public ::testing::TestWithParam<SaveStore::DiskFault> {};

std::string faultName(const ::testing::TestParamInfo<SaveStore::DiskFault>& fault) {
    // Anything other than IoError is named DiskFull, which fits the two faults instantiated below.
    // A third fault needs its own name here, because test names must be unique.
    return fault.param == SaveStore::DiskFault::IoError ? "IoError" : "DiskFull";
}

TEST_P(SaveStoreFault, FailedWriteLeavesTheFileAsItWasAndTheStoreUsable) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::string error;
    ASSERT_TRUE(store->write({{"a", Value(1)}}, error)) << error;

    store->simulateDiskFault(GetParam());
    std::uint64_t writesBefore = store->diskWrites();
    // The batch both replaces "a" and adds "b", so a half-applied write would show up in either
    // key. The reads below expect the old 1 and no "b".
    EXPECT_FALSE(store->write({{"a", Value(2)}, {"b", Value(std::string("new"))}}, error));
    EXPECT_NE(error.find("save.db"), std::string::npos) << error;
    EXPECT_EQ(store->diskWrites(), writesBefore);
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "a"), Value(1));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "b"), std::nullopt);

    // The same batch is repeated on the same store without reopening it: the failed transaction
    // must not leave the connection stuck.
    store->simulateDiskFault(SaveStore::DiskFault::None);
    ASSERT_TRUE(store->write({{"a", Value(2)}, {"b", Value(std::string("new"))}}, error)) << error;
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "a"), Value(2));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "b"), Value(std::string("new")));
    ASSERT_TRUE(store->close(error)) << error;
    EXPECT_TRUE(SaveStore::integrityOk(temp.path()));
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveStoreFault,
                         ::testing::Values(SaveStore::DiskFault::IoError, SaveStore::DiskFault::DiskFull),
                         faultName);

TEST(SaveStore, CleanCloseLeavesNoWalContent) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::string error;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(store->write({{"n", Value(i)}}, error)) << error;
    // Proves that the WAL had content before the close; without this, the zero size afterwards
    // could come from a WAL that was not used at all.
    ASSERT_GT(sizeOrZero(walOf(temp.path())), 0u);
    ASSERT_TRUE(store->close(error)) << error;
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(sizeOrZero(walOf(temp.path())), 0u);
    EXPECT_TRUE(SaveStore::integrityOk(temp.path()));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n"), Value(19));
    // After the close a write reports failure through its result, and the object remains usable
    // for further calls.
    EXPECT_FALSE(store->write({{"n", Value(20)}}, error));
    EXPECT_TRUE(store->close(error));  // a second close is harmless
}

// The writer thread copies the WAL into the database file by itself, every period: a copy of
// save.db alone, without its WAL, then holds the value. Its work is not counted as the game's writes.
TEST(SaveStore, TimedCheckpointCopiesTheWalIntoTheFile) {
    TempDir temp;
    std::filesystem::path dir = temp.path() / "live";
    auto store = openClean(dir, std::chrono::milliseconds(10));
    std::string error;
    ASSERT_TRUE(store->write({{"coins", Value(250)}}, error)) << error;
    // Taken before waiting, so the comparison after the timed checkpoint shows whether the writer
    // thread's copying was added to the game's count.
    std::uint64_t gameWrites = store->diskWrites();

    // A generous bound only so that a broken timer cannot hang the test.
    std::optional<SaveStore::CheckpointStats> stats = store->waitForTimedCheckpoint(std::chrono::seconds(30));
    ASSERT_TRUE(stats.has_value()) << "no timed checkpoint ran";
    ASSERT_EQ(stats->lastResult, SQLITE_OK);
    ASSERT_GT(stats->walFrames, 0);
    // SQLite can copy just part of a WAL, for example while a reader still needs older pages.
    // Equal numbers mean that all of it is in the file, which the copy below depends on.
    ASSERT_EQ(stats->framesCheckpointed, stats->walFrames);
    EXPECT_EQ(store->diskWrites(), gameWrites);

    std::filesystem::path copy = temp.path() / "copy";
    std::filesystem::create_directories(copy);
    // Only the database file is copied. With no WAL beside it, a read of 250 must come from
    // save.db itself.
    std::filesystem::copy_file(dir / "save.db", copy / "save.db");
    EXPECT_EQ(SaveStore::readFromDisk(copy, "coins"), Value(250));
    store->close();
}

TEST(SaveStore, CheckpointNowRunsBetweenWrites) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::string error;
    ASSERT_TRUE(store->write({{"coins", Value(7)}}, error)) << error;
    SaveStore::CheckpointStats stats = store->checkpointNow();
    // Exactly one run, since the day-long period keeps the timer from adding its own.
    EXPECT_EQ(stats.runs, 1u);
    EXPECT_EQ(stats.lastResult, SQLITE_OK);
    EXPECT_GT(stats.walFrames, 0);
    EXPECT_EQ(stats.framesCheckpointed, stats.walFrames);
}

// A write handed over with post() is made by the writer thread; written() says when.
TEST(SaveStore, PostedWritesLandInOrder) {
    TempDir temp;
    auto store = openClean(temp.path());
    std::uint64_t last = 0;
    for (int i = 1; i <= 50; ++i) {
        std::string otherKey = "n";  // appended: GCC 12 warns falsely about "n" + std::to_string(...)
        otherKey += std::to_string(i % 3);
        std::uint64_t number = store->post({{"n", Value(i)}, {otherKey, Value(i)}});
        // Numbers start at 1 and rise by one for each post, so the test can compare the last one
        // with written().
        EXPECT_EQ(number, last + 1);
        last = number;
    }
    // An empty post is given 0 and uses up no number, so written() can still end at the last real
    // post.
    EXPECT_EQ(store->post({}), 0u);
    // Waits for the writer thread to work through what was posted; reading the file earlier would
    // race with it.
    store->settle();
    EXPECT_EQ(store->written(), last);
    EXPECT_FALSE(store->failing());
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n"), Value(50));
    // The second key is chosen by i % 3, so the last writes are 48 to "n0", 49 to "n1" and 50 to
    // "n2". "n" is written each time and ends at 50.
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n0"), Value(48));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n1"), Value(49));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n2"), Value(50));
}

// A handover lands with nobody waiting for it: whether it comes right after a write, as the
// writer goes to sleep, or to a writer asleep already, the handover wakes it. Background
// checkpoints are off, so a sleeping writer that is not woken never lands the write.
TEST(SaveStore, HandoversLandWithoutAnyoneSettling) {
    TempDir temp;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t asleepAfter = 0;  // the last write attempted when the writer last went to sleep
    SaveStore::Options options;
    options.checkpointPeriod = kNoBackgroundCheckpoint;
    options.sleepObserver = [&](std::uint64_t attempted) {
        std::lock_guard lock(mutex);
        asleepAfter = attempted;
        changed.notify_all();
    };
    std::vector<std::string> problems;
    auto store = SaveStore::open(temp.path(), problems, options);
    ASSERT_NE(store, nullptr);
    // A generous bound only, so that a lost wake-up fails the test instead of hanging it.
    constexpr std::chrono::seconds kBound{30};
    auto hand = [&](int coins) {
        SaveStore::Handover handover = store->tryPost({{"coins", Value(coins)}});
        EXPECT_NE(handover.number, 0u);
        return handover;
    };
    // The first write is posted, which takes the lock: a handover made while the starting writer
    // holds it would wait in the mailbox for the next handover, as the game's next frame makes one.
    ASSERT_TRUE(store->waitForAttempt(store->post({{"coins", Value(1)}}), kBound));
    EXPECT_TRUE(store->waitForAttempt(hand(2).number, kBound)) << "right after a write";

    // The writer stops looking once writes stop coming, and lets go of the lock only as it sleeps:
    // holding the lock after that, the test knows the writer sleeps.
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return asleepAfter == 2; })) << "the writer never slept";
    }
    { auto asleep = store->holdLockForTest(); }
    const SaveStore::Handover third = hand(3);
    ASSERT_TRUE(third.reported) << "the handover took the lock the sleeping writer let go";
    EXPECT_TRUE(store->waitForAttempt(third.number, kBound)) << "to a sleeping writer, which it wakes";
    EXPECT_EQ(store->written(), 3u);
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "coins"), Value(3));
    store->close();
}

// Changes handed over while the writer held the lock keep their place among those queued behind
// it: an older value waiting in the mailbox never lands over a newer one.
TEST(SaveStore, HandoversAroundTheLockLandInOrder) {
    // The observer refers to these by reference. They are declared before the store, so they are
    // destroyed after it and outlive any checkpoint its closing may run.
    TempDir temp;
    std::mutex mutex;
    std::condition_variable changed;
    bool inCheckpoint = false;
    bool release = false;
    SaveStore::Options options;
    options.checkpointPeriod = kNoBackgroundCheckpoint;
    options.checkpointObserver = [&](bool starting) {
        // The observer blocks at the start of a checkpoint and lets the end pass. Once release is
        // true it stays true, so later checkpoints go straight through.
        if (!starting) return;
        std::unique_lock lock(mutex);
        inCheckpoint = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    std::vector<std::string> problems;
    auto store = SaveStore::open(temp.path(), problems, options);
    ASSERT_NE(store, nullptr);

    // The writer waits inside a checkpoint, without the lock, until the three handovers are made.
    std::thread checkpoint([&] { store->checkpointNow(); });
    {
        std::unique_lock lock(mutex);
        // From here the writer is known to be inside the checkpoint, so it cannot take up a
        // handover before all three are made.
        changed.wait(lock, [&] { return inCheckpoint; });
    }
    // Makes one handover while another thread holds the store's lock. The first promise guarantees
    // that the lock is taken before tryPost runs, and the second keeps it held until tryPost has
    // returned. The holder must be told to finish before it is joined, or the join would wait
    // forever.
    auto handOverWhileLocked = [&](std::vector<SaveStore::Change> changes) {
        std::promise<void> held;
        std::promise<void> done;
        std::thread holder([&] {
            auto lock = store->holdLockForTest();
            held.set_value();
            done.get_future().wait();
        });
        held.get_future().wait();
        const SaveStore::Handover handover = store->tryPost(std::move(changes));
        done.set_value();
        holder.join();
        return handover;
    };
    // With the lock taken, the changes are accepted but not reported; the next call finds the lock
    // free and is reported, and the third is unreported again. If the first were applied last,
    // "seventh" would end as "old" and "n" as 1.
    EXPECT_FALSE(handOverWhileLocked({{"seventh", Value(std::string("old"))}, {"n", Value(1)}}).reported);
    EXPECT_TRUE(store->tryPost({{"seventh", Value(std::string("new"))}, {"n", Value(2)}}).reported);
    EXPECT_FALSE(handOverWhileLocked({{"n", Value(3)}}).reported);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex that the observer waits with, so the wake-up cannot slip in between
        // its test of the flag and its sleep.
        release = true;
    }
    changed.notify_all();
    checkpoint.join();

    store->settle();
    // Each handover counts as one write, including the two made while the lock was held.
    EXPECT_EQ(store->written(), 3u);
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "seventh"), Value(std::string("new")));
    EXPECT_EQ(SaveStore::readFromDisk(temp.path(), "n"), Value(3));
}

// A store whose checkpoint period is a day still closes at once (a slow stop would hang here).
TEST(SaveStore, CloseStopsAnIdleCheckpointThread) {
    TempDir temp;
    auto store = openClean(temp.path(), std::chrono::hours(24));
    std::string error;
    ASSERT_TRUE(store->write({{"k", Value(3)}}, error)) << error;
    EXPECT_TRUE(store->close(error)) << error;
    // Stopping the idle thread must not count as a checkpoint run.
    EXPECT_EQ(store->checkpointStats().runs, 0u);
}

// --- Files that cannot be read -----------------------------------------------------------------

struct UnreadableCase {
    const char* name;
    void (*make)(const std::filesystem::path& dir);
    const char* says = "cannot be read";
};

void garbage(const std::filesystem::path& dir) {
    std::string bytes;
    // A fixed formula keeps the bytes the same on each run. The first is 11, not the "S" that
    // begins an SQLite file.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) % 251));
    writeBytes(dir / "save.db", bytes);
}

void garbageWithWal(const std::filesystem::path& dir) {
    garbage(dir);
    writeBytes(dir / "save.db-wal", "not a wal either");
}

void truncatedHeader(const std::filesystem::path& dir) {
    // The length is given because the literal contains nul bytes. The file begins like a real
    // database but stops after 20 of the header's 100 bytes.
    writeBytes(dir / "save.db", std::string("SQLite format 3\0\x10\0\x01\x01", 20));
}

void foreignTable(const std::filesystem::path& dir) {
    runSql(dir / "save.db", "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);");
}

void textAffinityTable(const std::filesystem::path& dir) {
    // A TEXT column turns the inserted 1 into the text "1", so such a table cannot keep integers
    // apart from text.
    runSql(dir / "save.db", "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT); INSERT INTO settings VALUES('a', 1);");
}

void realValue(const std::filesystem::path& dir) {
    // The value column has no declared type, so 1.5 stays a floating-point value, a kind the store
    // does not hold.
    runSql(dir / "save.db",
           "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
           "INSERT INTO settings VALUES('speed', 1.5);");
}

void wideInteger(const std::filesystem::path& dir) {
    // The number is 2 to the power of 40. Its low 32 bits are all zero, so a careless narrowing
    // would load it as 0 coins without any error.
    runSql(dir / "save.db",
           "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
           "INSERT INTO settings VALUES('coins', 1099511627776);");
}

void corruptPage(const std::filesystem::path& dir) {
    {
        auto store = openClean(dir);
        std::vector<SaveStore::Change> many;
        // 400 values of 100 characters need at least 40000 bytes, well beyond the four pages
        // asserted below.
        for (int i = 0; i < 400; ++i) many.emplace_back("key" + std::to_string(i), Value(std::string(100, 'x')));
        std::string error;
        ASSERT_TRUE(store->write(many, error)) << error;
        store->close();
    }
    std::string bytes = readBytes(dir / "save.db");
    ASSERT_GT(bytes.size(), 4u * 4096u);
    // Overwrites the first half of the fourth page, bytes 12288 to 14335, which includes the
    // page's own header. The file keeps its length and its first page, so the damage is not
    // visible from the database header.
    for (std::size_t i = 3 * 4096; i < 3 * 4096 + 2048; ++i) bytes[i] = static_cast<char>(0xA5);
    writeBytes(dir / "save.db", bytes);
}

// The game's keys, as a save file of this size holds them.
void gameSave(const std::filesystem::path& dir) {
    auto store = openClean(dir);
    std::string error;
    ASSERT_TRUE(store->write({{"car1", Value(1)},
                              {"car2", Value(0)},
                              {"car3", Value(0)},
                              {"car4", Value(0)},
                              {"diamond", Value(3)},
                              {"money", Value(42)}},
                             error))
        << error;
    // The close is checked because the callers edit save.db directly and need the whole content
    // there, not in a WAL.
    ASSERT_TRUE(store->close(error)) << error;
}

std::string pragmaVerdict(const std::filesystem::path& file, const char* pragma) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return verdict;
}

// One key renamed in place, "money" to "aoney": the rows are out of key order, which quick_check
// does not see, so a later write of "aoney" would land where no read finds it.
void keyOutOfOrder(const std::filesystem::path& dir) {
    gameSave(dir);
    std::string bytes = readBytes(dir / "save.db");
    const std::size_t at = bytes.find("money");
    ASSERT_NE(at, std::string::npos);
    // The word must occur once, or the edit could hit a copy other than the key. The replacement
    // has the same length, so the page layout stays valid and just the order is wrong: "aoney" now
    // follows "diamond".
    ASSERT_EQ(bytes.find("money", at + 1), std::string::npos);
    bytes[at] = 'a';
    writeBytes(dir / "save.db", bytes);
    ASSERT_EQ(pragmaVerdict(dir / "save.db", "PRAGMA quick_check"), "ok");
    ASSERT_NE(pragmaVerdict(dir / "save.db", "PRAGMA integrity_check"), "ok");
}

// Header byte 18 (the write version) above 2: SQLite reads the file but refuses to write it.
void readOnlyHeader(const std::filesystem::path& dir) {
    gameSave(dir);
    std::string bytes = readBytes(dir / "save.db");
    bytes[18] = 3;
    writeBytes(dir / "save.db", bytes);
    // The content is sound, so an integrity check alone would accept this file; what is left to
    // notice is that it cannot be written.
    ASSERT_EQ(pragmaVerdict(dir / "save.db", "PRAGMA integrity_check"), "ok");
}

const UnreadableCase kUnreadable[] = {
    {"garbage bytes", garbage},
    {"garbage bytes with a WAL beside them", garbageWithWal},
    {"truncated header", truncatedHeader},
    {"a database of another shape", foreignTable},
    {"a settings table with text affinity", textAffinityTable},
    {"a value that is neither integer nor text", realValue},
    {"an integer wider than 32 bits", wideInteger},
    {"a corrupted page", corruptPage},
    {"a key out of order that passes quick_check", keyOutOfOrder},
};

TEST(SaveStore, UnusableFileIsMovedAsideAndTheStoreStartsEmpty) {
    for (const UnreadableCase& c : kUnreadable) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the number in the moved file's name starts at 1 every
        // time.
        TempDir temp;
        const std::filesystem::path dir = temp.path();
        c.make(dir);
        const std::string original = readBytes(dir / "save.db");
        const bool hadWal = std::filesystem::exists(walOf(dir));
        const std::string originalWal = hadWal ? readBytes(walOf(dir)) : std::string();
        // An empty file would count as a fresh database and report no problem, so the case must
        // have produced content.
        ASSERT_FALSE(original.empty());

        std::vector<std::string> problems;
        auto store = SaveStore::open(dir, problems, kNoBackgroundCheckpoint);
        ASSERT_NE(store, nullptr);
        const std::filesystem::path moved = dir / "save.db.unreadable-1";
        // One problem is expected even when a WAL is moved along with the database. It must name
        // both the old and the new path and give the reason.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find((dir / "save.db").string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(moved.string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
        EXPECT_TRUE(store->loaded().empty());
        EXPECT_EQ(readBytes(moved), original);
        if (hadWal) {
            // The suffix goes after the number, so the moved WAL still has the name SQLite expects
            // beside the moved database.
            EXPECT_EQ(readBytes(dir / "save.db.unreadable-1-wal"), originalWal);
        }

        std::string error;
        ASSERT_TRUE(store->write({{"fresh", Value(1)}}, error)) << error;
        store->close();
        // Compared again after a write and a close, to show that the new store does not touch the
        // file set aside.
        EXPECT_EQ(readBytes(moved), original);
        EXPECT_TRUE(SaveStore::integrityOk(dir));
        EXPECT_EQ(SaveStore::readFromDisk(dir, "fresh"), Value(1));
    }
}

// A file that reads well but refuses every write holds the player's progress: it stays where it
// is, its values come back for the run to keep, and one line says that progress cannot be saved.
TEST(SaveStore, AFileThatReadsButCannotBeWrittenStaysAndHandsBackItsValues) {
    TempDir temp;
    readOnlyHeader(temp.path());
    const std::string original = readBytes(temp.path() / "save.db");
    std::vector<std::string> problems;
    std::optional<SaveStore::Values> unwritable;
    SaveStore::Options options;
    options.checkpointPeriod = kNoBackgroundCheckpoint;
    EXPECT_EQ(SaveStore::open(temp.path(), problems, options, &unwritable), nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "save file " + (temp.path() / "save.db").string() +
                               " cannot be written: the file is read-only; its settings are kept for this run, but progress cannot be saved");
    ASSERT_TRUE(unwritable.has_value());
    EXPECT_EQ(unwritable->at("money"), Value(42));
    EXPECT_EQ(readBytes(temp.path() / "save.db"), original);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "save.db.unreadable-1"));
}

// A link at the save file's name (planted by someone else, or left by a tool) is never read or
// written through: it is moved aside like any unusable file, and what it points to stays as it was.
TEST(SaveStore, ALinkAtTheSaveFilesNameIsMovedAsideAndItsTargetIsUntouched) {
    TempDir temp;
    const std::filesystem::path outside = temp.path() / "outside";
    const std::filesystem::path dir = temp.path() / "save";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(dir);
    gameSave(outside);
    const std::string target = readBytes(outside / "save.db");
    std::filesystem::create_symlink(outside / "save.db", dir / "save.db");

    std::vector<std::string> problems;
    auto store = SaveStore::open(dir, problems, kNoBackgroundCheckpoint);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "save file " + (dir / "save.db").string() + " cannot be used: it is a symbolic link (to " +
                               (outside / "save.db").string() + "), which is not followed; moved it to " +
                               (dir / "save.db.unreadable-1").string() + " and started with empty settings");
    EXPECT_TRUE(store->loaded().empty());
    std::string error;
    ASSERT_TRUE(store->write({{"money", Value(47)}}, error)) << error;
    ASSERT_TRUE(store->close(error)) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "save.db"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "save.db.unreadable-1"));
    EXPECT_EQ(SaveStore::readFromDisk(dir, "money"), Value(47));
    EXPECT_EQ(readBytes(outside / "save.db"), target);
    EXPECT_EQ(SaveStore::readFromDisk(outside, "money"), Value(42));
}

// However permissive the umask, the folders the store makes for the save file are the owner's alone.
TEST(SaveStore, TheFoldersItMakesAreTheOwnersAloneWhateverTheUmask) {
    TempDir temp;
    const mode_t before = ::umask(0);
    std::vector<std::string> problems;
    auto store = SaveStore::open(temp.path() / "a" / "b" / "c", problems, kNoBackgroundCheckpoint);
    ::umask(before);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(problems.empty());
    for (const auto& folder : {temp.path() / "a", temp.path() / "a" / "b", temp.path() / "a" / "b" / "c"}) {
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
    }
}

TEST(SaveStore, MovingAsideKeepsEarlierMovedFiles) {
    TempDir temp;
    writeBytes(temp.path() / "save.db.unreadable-1", "first");
    garbage(temp.path());
    const std::string second = readBytes(temp.path() / "save.db");

    std::vector<std::string> problems;
    auto store = SaveStore::open(temp.path(), problems, kNoBackgroundCheckpoint);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(readBytes(temp.path() / "save.db.unreadable-1"), "first");
    // The name with 1 is taken, so the second file gets 2 and the first keeps its content.
    EXPECT_EQ(readBytes(temp.path() / "save.db.unreadable-2"), second);
}

TEST(SaveStore, EmptyFileIsAFreshDatabase) {
    TempDir temp;
    // SQLite treats a file of zero bytes as a new, empty database, so it must be used in place,
    // without a problem or a move.
    writeBytes(temp.path() / "save.db", "");
    auto store = openClean(temp.path());
    ASSERT_NE(store, nullptr);
    std::string error;
    EXPECT_TRUE(store->write({{"k", Value(1)}}, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "save.db.unreadable-1"));
}

TEST(SaveStore, ReadingAMissingFileFindsNothing) {
    TempDir temp;
    EXPECT_EQ(SaveStore::readFromDisk(temp.path() / "absent", "k"), std::nullopt);
    EXPECT_FALSE(SaveStore::integrityOk(temp.path() / "absent"));
    // Neither read may create the folder as a side effect: looking for a save must not leave one
    // behind.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "absent"));
}

}  // namespace
}  // namespace engine
