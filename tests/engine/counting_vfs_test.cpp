/*
 * Checks a SQLite VFS that counts writes and syncs and can make disk operations fail or stop as in
 * a crash. The tests run SQL on real connections opened through the VFS by name, so the counts and
 * faults come from SQLite's own file traffic. Folder, VFS and connection are declared in that
 * order, so each connection closes before its VFS and folder go away. The simulated-disk tests
 * read the surviving rows back through the default VFS, which the faults don't touch.
 */
#include "engine/settings/counting_vfs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "save_test_support.hpp"

namespace engine {
namespace {

using engine::testing::TempDir;

// A connection on `file`, through the VFS named `vfs` (null: the default one).
struct Connection {
    Connection(const std::filesystem::path& file, const char* vfs) {
        // A non-fatal check, because googletest's ASSERT macros can't be used in a constructor.
        EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
        // Results then carry detail above the low byte, so tests that want the primary code mask
        // with 0xff: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
        sqlite3_extended_result_codes(db, 1);
    }
    // sqlite3_close refuses with SQLITE_BUSY while a statement is unfinalized, so users of db must
    // finalize theirs first.
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs the statements in order and stops at the first that fails, returning its code.
    int run(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    sqlite3* db = nullptr;
};

std::unique_ptr<CountingVfs> makeVfs() {
    std::string error;
    auto vfs = CountingVfs::create(error);
    EXPECT_NE(vfs, nullptr) << error;
    return vfs;
}

TEST(CountingVfs, CountsTheWritesAndSyncsOfItsOwnConnectionsOnly) {
    TempDir temp;
    auto vfs = makeVfs();
    {
        Connection counted(temp.path() / "counted.db", vfs->name());
        ASSERT_EQ(counted.run("PRAGMA synchronous=FULL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"), SQLITE_OK)
            << sqlite3_errmsg(counted.db);
    }
    // Read after the counted connection has closed, so writes made on closing are included and the
    // totals can't move later.
    const std::uint64_t writes = vfs->writes();
    const std::uint64_t syncs = vfs->syncs();
    EXPECT_GT(writes, 0u);
    EXPECT_GT(syncs, 0u);

    Connection other(temp.path() / "other.db", nullptr);
    ASSERT_EQ(other.run("PRAGMA synchronous=FULL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"), SQLITE_OK);
    EXPECT_EQ(vfs->writes(), writes);
    EXPECT_EQ(vfs->syncs(), syncs);
}

TEST(CountingVfs, FaultFailsEveryWriteUntilCleared) {
    struct Case {
        DiskFault fault;
        int primaryCode;
    };
    for (const Case& c : {Case{DiskFault::IoError, SQLITE_IOERR}, Case{DiskFault::DiskFull, SQLITE_FULL}}) {
        SCOPED_TRACE(c.primaryCode);
        TempDir temp;
        auto vfs = makeVfs();
        Connection db(temp.path() / "f.db", vfs->name());
        // The journal mode and the table are set up before the fault, so only the inserts meet it.
        ASSERT_EQ(db.run("PRAGMA journal_mode=WAL; CREATE TABLE t(x)"), SQLITE_OK);
        const std::uint64_t writes = vfs->writes();

        vfs->setFault(c.fault);
        EXPECT_EQ(db.run("INSERT INTO t VALUES(1)") & 0xff, c.primaryCode);
        // The second failure shows that the fault lasts and isn't used up by one write.
        EXPECT_EQ(db.run("INSERT INTO t VALUES(2)") & 0xff, c.primaryCode);
        // A write refused by the fault is not counted.
        EXPECT_EQ(vfs->writes(), writes);

        vfs->setFault(DiskFault::None);
        ASSERT_EQ(db.run("INSERT INTO t VALUES(3)"), SQLITE_OK);
        EXPECT_GT(vfs->writes(), writes);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.db, "SELECT group_concat(x) FROM t", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        // Only row 3 is there: the failed inserts left nothing behind, and the same connection
        // recovers once the fault is cleared.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(count, 0)), "3");
        sqlite3_finalize(count);
    }
}

// Reads "group_concat(x)" of table t in `file` on a plain connection.
std::string rowsIn(const std::filesystem::path& file) {
    Connection db(file, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Stays when the table can't be read, which keeps that case apart from an empty table. The
    // query's coalesce turns the NULL of an empty table into "", as a std::string must not be
    // built from a null pointer.
    std::string rows = "(unreadable)";
    if (sqlite3_prepare_v2(db.db, "SELECT coalesce(group_concat(x), '') FROM t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        rows = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // Must follow the copy above, since finalizing frees the column text. Finalizing a null
    // statement does nothing.
    sqlite3_finalize(stmt);
    return rows;
}

TEST(SimulatedDisk, FailsFromTheNthWriteOnUntilCleared) {
    TempDir temp;
    auto disk = std::make_shared<SimulatedDisk>();
    std::string error;
    auto vfs = CountingVfs::create(error, disk);
    ASSERT_NE(vfs, nullptr) << error;
    Connection db(temp.path() / "f.db", vfs->name());
    ASSERT_EQ(db.run("PRAGMA journal_mode=WAL; CREATE TABLE t(x)"), SQLITE_OK);

    // A one-page commit in WAL mode is two writes (frame header, page): the second one fails.
    disk->failFrom(DiskOp::Write, 2, DiskFault::DiskFull);
    const std::uint64_t before = disk->attempted(DiskOp::Write);
    EXPECT_EQ(db.run("INSERT INTO t VALUES(1)") & 0xff, SQLITE_FULL);
    // Attempts include the write that failed: the first write passes, the second is refused, which
    // makes two. The next insert fails as well, because the fault holds from that write on.
    EXPECT_EQ(disk->attempted(DiskOp::Write), before + 2);
    EXPECT_EQ(db.run("INSERT INTO t VALUES(2)") & 0xff, SQLITE_FULL);
    disk->setFault(DiskFault::None);
    ASSERT_EQ(db.run("INSERT INTO t VALUES(3)"), SQLITE_OK);
    EXPECT_EQ(rowsIn(temp.path() / "f.db"), "3");
}

// What a crash leaves: a kill keeps every write made; a power loss keeps only what a sync made
// durable. Row 1 is checkpointed (synced), row 2 only appended to the WAL, row 3 never written.
TEST(SimulatedDisk, ACrashLeavesWhatItsKindKeeps) {
    struct Case {
        CrashKind kind;
        const char* rows;
    };
    for (const Case& c : {Case{CrashKind::Kill, "1,2"}, Case{CrashKind::PowerLossDrop, "1"}}) {
        SCOPED_TRACE(c.rows);
        TempDir temp;
        auto disk = std::make_shared<SimulatedDisk>(true);
        std::string error;
        auto vfs = CountingVfs::create(error, disk);
        ASSERT_NE(vfs, nullptr) << error;
        Connection db(temp.path() / "f.db", vfs->name());
        // With synchronous=NORMAL a WAL commit isn't synced, which is what separates the two
        // crashes. FULL would sync row 2 at its commit, and it would survive the power loss too.
        ASSERT_EQ(db.run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)"),
                  SQLITE_OK);
        // The checkpoint syncs the WAL, copies row 1 into the database file and syncs that, so
        // both kinds of crash keep it.
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(db.db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(db.run("INSERT INTO t VALUES(2)"), SQLITE_OK);

        const std::filesystem::path after = temp.path() / "after";
        // Counting starts here, so the very first disk operation of the next insert crashes. What
        // survives is left in a separate folder and read apart from the live connection.
        disk->crashAt(DiskOp::Any, 1, c.kind, after);
        EXPECT_NE(db.run("INSERT INTO t VALUES(3)"), SQLITE_OK);
        ASSERT_TRUE(disk->crashed());
        EXPECT_NE(db.run("INSERT INTO t VALUES(4)"), SQLITE_OK) << "the disk works after its crash";
        EXPECT_EQ(rowsIn(after / "f.db"), c.rows);
    }
}

TEST(CountingVfs, EachInstanceHasItsOwnNameUntilDestroyed) {
    auto first = makeVfs();
    auto second = makeVfs();
    // Copied into a string because the name is looked up again after its instance is destroyed.
    const std::string firstName = first->name();
    EXPECT_NE(firstName, std::string(second->name()));
    EXPECT_NE(sqlite3_vfs_find(firstName.c_str()), nullptr);
    first.reset();
    EXPECT_EQ(sqlite3_vfs_find(firstName.c_str()), nullptr);
    EXPECT_NE(sqlite3_vfs_find(second->name()), nullptr);
}

}  // namespace
}  // namespace engine
