/*
 * Keeps settings as key and value rows in one SQLite file that runs in WAL mode. open() first
 * loads and checks the whole file on a read-only connection, then opens the connection for writing
 * through a counting VFS and starts a thread that checkpoints on a connection of its own. write()
 * commits a batch as one transaction, and close() stops the thread before the last checkpoint. The
 * connections are opened without SQLite's own mutex, so write() and close() must not overlap;
 * checkpointMutex_ covers only the stop flag and the statistics. The static readers open the file
 * afresh.
 */
#include "engine/save_store.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <system_error>

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading a save file at open, on a read-only connection that never checkpoints, so that a file
// found unreadable is moved aside exactly as it was.

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

// InUse is kept apart from Unreadable because open() moves an unreadable file aside but leaves one
// that is in use where it is.
enum class ReadOutcome { Ok, Unreadable, InUse };

// The default value means success; `reason` is filled only for the other outcomes.
struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Ok;
    std::string reason;
};

// Closes a connection, whatever state it is in, when leaving the scope.
struct ConnectionGuard {
    sqlite3* db = nullptr;
    ConnectionGuard() = default;
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;
    ~ConnectionGuard() { sqlite3_close_v2(db); }
};

// Declared after the connection's guard wherever both are used, so the statement is finalized
// before its connection closes. Finalizing null does nothing, which covers a failed prepare.
struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    StatementGuard() = default;
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// SQLite keeps the text of the latest call on a connection only, so this must run before anything
// else touches `db`. A null `db` (no handle could be allocated) falls back to the generic text of
// the code.
std::string messageOf(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (SQLite error " + std::to_string(rc) + ")";
}

ReadResult failureOf(sqlite3* db, int rc) {
    // The low byte of an extended code is its primary code: 261 (a busy WAL recovery) & 0xff gives
    // 5, SQLITE_BUSY, and so InUse. Codes other than busy and locked, I/O errors included, become
    // Unreadable.
    int primary = rc & 0xff;
    ReadOutcome outcome =
        (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? ReadOutcome::InUse : ReadOutcome::Unreadable;
    return {outcome, messageOf(db, rc)};
}

// The text is fetched before its length, because fetching it may convert the value to UTF-8 and
// the byte count must be that of the converted text. Building the string from the count keeps
// embedded zero bytes. NULL gives an empty string.
std::string columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// SQLite keeps a declared column type as it was spelled, so "text" has to match "TEXT". Only ASCII
// letters are folded, whatever the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Runs `sql` and hands each result row to `row`, which returns an empty text to go on or the reason
// the file is not ours.
template <typename RowFn>
ReadResult eachRow(sqlite3* db, const char* sql, RowFn&& row) {
    StatementGuard stmt;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt.stmt, nullptr);
    if (rc != SQLITE_OK) return failureOf(db, rc);
    while ((rc = sqlite3_step(stmt.stmt)) == SQLITE_ROW) {
        std::string reason = row(stmt.stmt);
        if (!reason.empty()) return {ReadOutcome::Unreadable, reason};
    }
    // The loop ends on any code but a row; only SQLITE_DONE means that the rows ran out, anything
    // else is an error halfway through.
    if (rc != SQLITE_DONE) return failureOf(db, rc);
    return {};
}

// Checks go from the coarse to the fine: page structure, schema, columns, then the rows. `values`
// is filled row by row, so after a failure it may hold part of the file and the caller must drop
// it.
ReadResult readSaveFile(const std::filesystem::path& file, SaveStore::Values& values) {
    ConnectionGuard db;
    // SQLite opens a file lazily, so a success here says little about the content; a file that is
    // no database usually shows up at the first query below.
    int rc = sqlite3_open_v2(file.string().c_str(), &db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return failureOf(db.db, rc);
    sqlite3_extended_result_codes(db.db, 1);
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.db, 1000);

    bool checkedOk = false;
    // A sound file gives the single row "ok", a damaged one gives rows that describe the damage.
    // The first such row ends the check and becomes the reason.
    ReadResult result = eachRow(db.db, "PRAGMA quick_check", [&](sqlite3_stmt* stmt) -> std::string {
        std::string line = columnText(stmt, 0);
        if (line == "ok") {
            checkedOk = true;
            return {};
        }
        return "quick_check: " + line;
    });
    if (result.outcome != ReadOutcome::Ok) return result;
    if (!checkedOk) return {ReadOutcome::Unreadable, "quick_check gave no verdict"};

    // Only the settings table (and, for a rowid table, its key's automatic index) may exist.
    bool hasTable = false;
    result = eachRow(db.db, "SELECT type, name, tbl_name FROM sqlite_schema", [&](sqlite3_stmt* stmt) -> std::string {
        std::string type = columnText(stmt, 0);
        std::string name = columnText(stmt, 1);
        std::string table = columnText(stmt, 2);
        if (type == "table" && name == "settings") {
            hasTable = true;
            return {};
        }
        if (type == "index" && table == "settings" && name.starts_with("sqlite_autoindex_")) return {};
        // Any other table, index, view or trigger rejects the whole file.
        return "unexpected " + type + " '" + name + "'";
    });
    if (result.outcome != ReadOutcome::Ok) return result;
    if (!hasTable) return {};  // an empty database: the table is created on open

    struct Column {
        const char* name;
        const char* type;
        int primaryKey;
    };
    // In the order of the table's columns. `primaryKey` is the column's 1-based place in the
    // primary key, or 0 outside it. The empty type means that `value` is declared without one, so
    // SQLite stores integers and texts as they come.
    static constexpr Column kColumns[] = {{"key", "TEXT", 1}, {"value", "", 0}};
    std::size_t columnIndex = 0;
    result = eachRow(db.db, "SELECT name, type, pk FROM pragma_table_info('settings') ORDER BY cid",
                     [&](sqlite3_stmt* stmt) -> std::string {
                         std::string name = columnText(stmt, 0);
                         // Tested before the array is indexed, so a third column is reported
                         // instead of read past the end.
                         if (columnIndex >= std::size(kColumns)) return "unexpected column '" + name + "'";
                         // The index moves on here, so the message below counts from 1: a wrong
                         // first column reads "column 1 is not 'key'".
                         const Column& expected = kColumns[columnIndex++];
                         if (name != expected.name || !equalsIgnoringCase(columnText(stmt, 1), expected.type) ||
                             sqlite3_column_int(stmt, 2) != expected.primaryKey) {
                             return "column " + std::to_string(columnIndex) + " is not '" + expected.name + "'";
                         }
                         return {};
                     });
    if (result.outcome != ReadOutcome::Ok) return result;
    // Catches a table that ends early; the callback only sees columns that exist.
    if (columnIndex != std::size(kColumns)) return {ReadOutcome::Unreadable, "the settings table lacks columns"};

    return eachRow(db.db, "SELECT key, value FROM settings", [&](sqlite3_stmt* stmt) -> std::string {
        if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return "a key is not a text";
        std::string key = columnText(stmt, 0);
        switch (sqlite3_column_type(stmt, 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(stmt, 1);
                // SQLite integers have 64 bits. A value such as 2147483648, one above the largest
                // that fits, rejects the file instead of being cut down.
                if (number < INT32_MIN || number > INT32_MAX) return "value of '" + key + "' is not a 32-bit integer";
                values[key] = static_cast<std::int32_t>(number);
                return {};
            }
            case SQLITE_TEXT: values[key] = columnText(stmt, 1); return {};
            // Reals, blobs and NULL end up here.
            default: return "value of '" + key + "' is neither an integer nor a text";
        }
    });
}

// Looks at the link itself, so a dangling symbolic link counts as existing and its name as taken.
// A status that cannot be read counts as not existing, and nothing is thrown.
bool existsQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Appends to the whole name and keeps the extension, as SQLite does for its companions: "a.db"
// becomes "a.db-wal".
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    return std::filesystem::path(path.string() + std::string(suffix));
}

// The write-ahead log, its shared-memory index and the rollback journal. SQLite finds them by name
// alone, so they have to move along with the database they belong to.
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

// Renames `file` and its companions to the first free `<file>.unreadable-<n>`. Returns the new
// path of the file, or empty with `error` set.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string& error) {
    std::filesystem::path target;
    for (int n = 1; n <= 100000 && target.empty(); ++n) {
        std::filesystem::path candidate = withSuffix(file, ".unreadable-" + std::to_string(n));
        bool taken = existsQuietly(candidate);
        // A number is free only if all four names are. With just a leftover "-wal" of number 1 on
        // disk, number 2 is taken; otherwise the moved file would be paired with a foreign log, or
        // a rename could replace an older file.
        for (std::string_view companion : kCompanions) taken = taken || existsQuietly(withSuffix(candidate, companion));
        if (!taken) target = candidate;
    }
    if (target.empty()) {
        error = "no free name to move it to";
        return {};
    }
    std::error_code ec;
    std::filesystem::rename(file, target, ec);
    if (ec) {
        error = "cannot rename it to " + target.string() + ": " + ec.message();
        return {};
    }
    for (std::string_view companion : kCompanions) {
        std::filesystem::path from = withSuffix(file, companion);
        if (!existsQuietly(from)) continue;
        std::filesystem::rename(from, withSuffix(target, companion), ec);
        if (ec) {
            // The database itself has already moved by now. The empty result still makes open()
            // give up, so no new database is created next to the companion left behind.
            error = "moved it to " + target.string() + " but cannot move " + from.string() + ": " + ec.message();
            return {};
        }
    }
    return target;
}

// Runs statements that return no rows the caller needs.
int execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a cached statement once and resets it; `message` holds SQLite's text on failure.
int stepOnce(sqlite3* db, sqlite3_stmt* stmt, std::string& message) {
    int rc = sqlite3_step(stmt);
    // A row counts as success too. The text is taken before the reset, which is itself a call on
    // the connection; the reset makes the cached statement ready for its next run.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) message = messageOf(db, sqlite3_extended_errcode(db));
    sqlite3_reset(stmt);
    return rc;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::unique_ptr<SaveStore> SaveStore::open(const std::filesystem::path& saveDir, std::vector<std::string>& problems,
                                           std::chrono::milliseconds checkpointPeriod) {
    // Each null return below adds one entry to `problems`, and the caller then has no store for
    // this run. A missing file is no problem: it is created further down.
    std::error_code ec;
    std::filesystem::create_directories(saveDir, ec);
    if (ec) {
        problems.push_back("save folder " + saveDir.string() + " cannot be created (" + ec.message() +
                           "); settings are kept in memory only this run");
        return nullptr;
    }

    std::unique_ptr<SaveStore> store(new SaveStore());
    store->file_ = fileIn(saveDir);
    const std::string fileName = store->file_.string();

    if (existsQuietly(store->file_)) {
        ReadResult read = readSaveFile(store->file_, store->loaded_);
        if (read.outcome == ReadOutcome::InUse) {
            problems.push_back("save file " + fileName + " is in use: " + read.reason +
                               "; settings are kept in memory only this run");
            return nullptr;
        }
        if (read.outcome == ReadOutcome::Unreadable) {
            // Drops the rows read before the failure, so the new file does not start with half of
            // the old settings.
            store->loaded_.clear();
            std::string moveError;
            std::filesystem::path movedTo = moveAside(store->file_, moveError);
            if (movedTo.empty()) {
                problems.push_back("save file " + fileName + " cannot be read: " + read.reason + ", and " + moveError +
                                   "; settings are kept in memory only this run");
                return nullptr;
            }
            problems.push_back("save file " + fileName + " cannot be read: " + read.reason + "; moved it to " +
                               movedTo.string() + " and started with empty settings");
        }
    }

    std::string error;
    if (!store->openConnections(error)) {
        problems.push_back("save file " + fileName + ": " + error + "; settings are kept in memory only this run");
        return nullptr;
    }
    // Not fatal: the store works without the thread, since close() does a checkpoint on the main
    // connection.
    if (!store->startCheckpointer(checkpointPeriod, error)) {
        problems.push_back("save file " + fileName + ": no background checkpoint: " + error +
                           "; the WAL is checkpointed at quit only");
    }
    return store;
}

// The VFS comes first because the connection is opened under its name. After a failure, whatever
// was opened so far is left to the store's destructor.
bool SaveStore::openConnections(std::string& error) {
    vfs_ = CountingVfs::create(error);
    if (!vfs_) return false;

    int rc = sqlite3_open_v2(file_.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                         vfs_->name());
    if (rc != SQLITE_OK) return fail(error, "open");
    sqlite3_extended_result_codes(db_, 1);
    // A flush should not fail for a momentary lock, nor wait long enough to drop many frames.
    sqlite3_busy_timeout(db_, 100);

    // journal_mode answers with the mode now in force; anything but "wal" means it did not take.
    bool walOn = false;
    rc = sqlite3_exec(
        db_, "PRAGMA journal_mode=WAL",
        [](void* on, int, char** columns, char**) {
            *static_cast<bool*>(on) = columns[0] && std::string_view(columns[0]) == "wal";
            return 0;
        },
        &walOn, nullptr);
    if (rc != SQLITE_OK) return fail(error, "setting WAL mode");
    if (!walOn) {
        error = "the file does not accept WAL mode";
        return false;
    }
    // In WAL mode this leaves the sync to the checkpoints instead of each commit. A power cut may
    // lose the latest commits but does not corrupt the database.
    if (execute(db_, "PRAGMA synchronous=NORMAL") != SQLITE_OK) return fail(error, "setting synchronous=NORMAL");
    // By default the commit that makes the WAL long enough also pays for a checkpoint. Turned off,
    // that work falls to the checkpoint thread and to close().
    if (execute(db_, "PRAGMA wal_autocheckpoint=0") != SQLITE_OK) return fail(error, "turning off the automatic checkpoint");
    if (execute(db_, kCreateTable) != SQLITE_OK) return fail(error, "creating the settings table");

    struct Cached {
        sqlite3_stmt** stmt;
        const char* sql;
    };
    // BEGIN IMMEDIATE takes the write lock at once, so a lock held elsewhere shows up at the start
    // of the batch and not in its middle.
    const Cached cached[] = {{&begin_, "BEGIN IMMEDIATE"},
                             {&commit_, "COMMIT"},
                             {&rollback_, "ROLLBACK"},
                             {&upsert_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)"}};
    for (const Cached& c : cached) {
        rc = sqlite3_prepare_v3(db_, c.sql, -1, SQLITE_PREPARE_PERSISTENT, c.stmt, nullptr);
        if (rc != SQLITE_OK) return fail(error, "preparing statements");
    }
    return true;
}

// On failure `checkpointDb_` goes back to null, after its error text has been read, so that a
// later stopCheckpointer() does not close it twice. The null VFS name picks SQLite's default, so
// this connection's traffic does not pass through `vfs_`.
bool SaveStore::startCheckpointer(std::chrono::milliseconds period, std::string& error) {
    int rc = sqlite3_open_v2(file_.string().c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = messageOf(checkpointDb_, rc);
        sqlite3_close_v2(checkpointDb_);
        checkpointDb_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(checkpointDb_, 1);
    // The game's connection checkpoints on close; this one must not race it for that.
    sqlite3_db_config(checkpointDb_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A connection opens the WAL on its first read; until then it has nothing to checkpoint.
    rc = execute(checkpointDb_, "SELECT count(*) FROM sqlite_schema");
    if (rc != SQLITE_OK) {
        error = messageOf(checkpointDb_, rc);
        sqlite3_close_v2(checkpointDb_);
        checkpointDb_ = nullptr;
        return false;
    }
    // Started last, once the connection it uses is ready.
    checkpointThread_ = std::thread([this, period] { checkpointLoop(period); });
    return true;
}

void SaveStore::checkpointLoop(std::chrono::milliseconds period) {
    std::unique_lock lock(checkpointMutex_);
    // The wait returns false when a full period has passed without a stop, and true as soon as a
    // stop is asked for. The first checkpoint therefore comes one period after the start.
    while (!checkpointWake_.wait_for(lock, period, [this] { return stopCheckpointer_; })) {
        // The checkpoint runs without the lock, so checkpointStats() and stopCheckpointer() need
        // not wait for the disk.
        lock.unlock();
        int walFrames = -1;
        int copied = -1;
        // PASSIVE copies what it can without waiting for readers or the writer, so frames still
        // needed by a reader stay for a later run.
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
        lock.lock();
        ++checkpointStats_.runs;
        checkpointStats_.walFrames = walFrames;
        checkpointStats_.framesCheckpointed = copied;
        checkpointStats_.lastResult = rc;
    }
}

void SaveStore::stopCheckpointer() {
    if (checkpointThread_.joinable()) {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // test of the flag and its sleep.
            std::lock_guard lock(checkpointMutex_);
            stopCheckpointer_ = true;
        }
        checkpointWake_.notify_all();
        sqlite3_interrupt(checkpointDb_);  // cuts short a checkpoint in progress
        // The thread must have ended before its connection is closed below. With no thread
        // running, only the close is left, and closing null does nothing, so this can be called
        // again.
        checkpointThread_.join();
    }
    sqlite3_close_v2(checkpointDb_);
    checkpointDb_ = nullptr;
}

// Reads the latest error of `db_`, so call it right after the call that failed. It returns false
// so that callers can return its result directly.
bool SaveStore::fail(std::string& error, std::string_view what) {
    error = std::string(what) + " failed: " + (db_ ? messageOf(db_, sqlite3_extended_errcode(db_)) : "no connection");
    return false;
}

// All changes are stored or none. If a key occurs twice, the later change wins, as each upsert
// replaces the row. An empty batch succeeds even on a closed store.
bool SaveStore::write(const std::vector<Change>& changes, std::string& error) {
    if (changes.empty()) return true;
    if (!db_) {
        error = file_.string() + ": the save file is closed";
        return false;
    }
    std::string message;
    auto failWith = [&](std::string_view what) {
        // Built before the rollback, whose own outcome is dropped, so the caller sees the first
        // cause. `message` must be set by then.
        error = file_.string() + ": " + std::string(what) + " failed: " + message;
        // Some errors end the transaction by themselves; roll back only if it is still open.
        if (!sqlite3_get_autocommit(db_)) {
            std::string ignored;
            stepOnce(db_, rollback_, ignored);
        }
        return false;
    };

    if (stepOnce(db_, begin_, message) != SQLITE_DONE) return failWith("begin");
    for (const auto& [key, value] : changes) {
        // SQLITE_STATIC makes SQLite use the caller's bytes without a copy. `changes` outlives the
        // step, and the bindings are cleared after it so that the cached statement keeps no
        // pointer into it.
        int rc = sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK) {
            if (const auto* number = std::get_if<std::int32_t>(&value)) {
                rc = sqlite3_bind_int(upsert_, 2, *number);
            } else {
                const std::string& text = std::get<std::string>(value);
                rc = sqlite3_bind_text64(upsert_, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
            }
        }
        if (rc != SQLITE_OK) {
            message = messageOf(db_, rc);
            sqlite3_clear_bindings(upsert_);
            return failWith("writing '" + key + "'");
        }
        rc = stepOnce(db_, upsert_, message);
        sqlite3_clear_bindings(upsert_);
        if (rc != SQLITE_DONE) return failWith("writing '" + key + "'");
    }
    // A commit can fail and leave the transaction open, for example when the database is busy;
    // failWith() then rolls it back.
    if (stepOnce(db_, commit_, message) != SQLITE_DONE) return failWith("commit");
    return true;
}

// Can be called more than once: without a connection it has nothing to checkpoint and reports
// success. After a failure the connections are closed all the same, and false is returned with the
// reason.
bool SaveStore::close(std::string& error) {
    stopCheckpointer();
    if (!db_) {
        closeConnections();
        return true;
    }
    bool ok = true;
    // A checkpoint is refused while its own connection has a transaction open.
    if (!sqlite3_get_autocommit(db_)) {
        std::string ignored;
        stepOnce(db_, rollback_, ignored);
    }
    // The clean-quit path: a checkpoint that syncs fully and leaves an empty WAL behind.
    if (execute(db_, "PRAGMA synchronous=FULL") != SQLITE_OK) ok = fail(error, "setting synchronous=FULL");
    // Unlike the passive kind, TRUNCATE waits for other users, up to the busy timeout, and cuts
    // the WAL to zero bytes once everything is copied.
    if (ok && sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
        ok = fail(error, "the final checkpoint");
    }
    if (!ok) error = file_.string() + ": " + error;
    closeConnections();
    return ok;
}

void SaveStore::close() {
    std::string ignored;
    close(ignored);
}

// Statements go before the connection, because sqlite3_close() refuses while one is left. Each
// pointer is set to null, so a second call finds nothing to release.
void SaveStore::closeConnections() {
    for (sqlite3_stmt** stmt : {&begin_, &commit_, &rollback_, &upsert_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) {
        if (sqlite3_close(db_) != SQLITE_OK) {
            // Only a statement left unfinalized keeps a connection open, and all are finalized
            // above. Should it happen anyway, the connection lives on as a zombie that still uses
            // the VFS, so the VFS stays registered and alive for the rest of the process.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            static_cast<void>(vfs_.release());
            return;
        }
        db_ = nullptr;
    }
    // The VFS object itself lives on with the store, so that its counters stay readable.
    if (vfs_) vfs_->unregister();
}

SaveStore::~SaveStore() { close(); }

// Syncs are added to the writes: 3 writes and 2 syncs give 5. Without a VFS the count is 0.
std::uint64_t SaveStore::diskWrites() const {
    if (!vfs_) return 0;
    return vfs_->writes() + vfs_->syncs();
}

std::uint64_t SaveStore::diskSyncs() const { return vfs_ ? vfs_->syncs() : 0; }

void SaveStore::simulateDiskFault(DiskFault fault) {
    if (vfs_) vfs_->setFault(fault);
}

// Returns a copy made under the lock, because the checkpoint thread updates the fields one after
// another.
SaveStore::CheckpointStats SaveStore::checkpointStats() const {
    std::lock_guard lock(checkpointMutex_);
    return checkpointStats_;
}

namespace {

// A read-only connection on the save file of `saveDir`, or null if there is none.
bool openReadOnly(const std::filesystem::path& saveDir, ConnectionGuard& db) {
    std::filesystem::path file = SaveStore::fileIn(saveDir);
    if (!existsQuietly(file)) return false;
    // A failed open may still leave a handle in `db`; the caller's guard closes it.
    if (sqlite3_open_v2(file.string().c_str(), &db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.db, 1000);
    return true;
}

}  // namespace

// Sees what is committed, including commits still in the WAL. An absent key, a missing file and a
// value of the wrong type or range all give nullopt, so the caller cannot tell them apart.
std::optional<SaveStore::Value> SaveStore::readFromDisk(const std::filesystem::path& saveDir, std::string_view key) {
    ConnectionGuard db;
    if (!openReadOnly(saveDir, db)) return std::nullopt;
    StatementGuard stmt;
    if (sqlite3_prepare_v2(db.db, "SELECT value FROM settings WHERE key = ?1", -1, &stmt.stmt, nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    sqlite3_bind_text64(stmt.stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (sqlite3_step(stmt.stmt) != SQLITE_ROW) return std::nullopt;
    switch (sqlite3_column_type(stmt.stmt, 0)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 number = sqlite3_column_int64(stmt.stmt, 0);
            if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
            return Value(static_cast<std::int32_t>(number));
        }
        case SQLITE_TEXT: return Value(columnText(stmt.stmt, 0));
        default: return std::nullopt;
    }
}

// Applies the same checks as open() but moves nothing. A valid database without a settings table
// gives an empty map, whereas a missing or rejected file gives nullopt.
std::optional<SaveStore::Values> SaveStore::readAllFromDisk(const std::filesystem::path& saveDir) {
    const std::filesystem::path file = fileIn(saveDir);
    if (!existsQuietly(file)) return std::nullopt;
    Values values;
    if (readSaveFile(file, values).outcome != ReadOutcome::Ok) return std::nullopt;
    return values;
}

// integrity_check goes further than the quick_check used at open: it also compares indexes with
// their tables. The result is true only if "ok" was actually seen and the query ran to its end.
bool SaveStore::integrityOk(const std::filesystem::path& saveDir) {
    ConnectionGuard db;
    if (!openReadOnly(saveDir, db)) return false;
    bool ok = false;
    ReadResult result = eachRow(db.db, "PRAGMA integrity_check", [&](sqlite3_stmt* stmt) -> std::string {
        if (columnText(stmt, 0) != "ok") return "not ok";
        ok = true;
        return {};
    });
    return ok && result.outcome == ReadOutcome::Ok;
}

}  // namespace engine
