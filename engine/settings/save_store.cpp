#include "engine/settings/save_store.hpp"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>

namespace engine {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading a save file at open, on a read-only connection that never checkpoints, so that a file
// found unreadable is moved aside exactly as it was.

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

enum class ReadOutcome { Ok, Unreadable, InUse };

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

struct StatementGuard {
    sqlite3_stmt* stmt = nullptr;
    StatementGuard() = default;
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

std::string messageOf(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return text + " (SQLite error " + std::to_string(rc) + ")";
}

ReadResult failureOf(sqlite3* db, int rc) {
    int primary = rc & 0xff;
    ReadOutcome outcome =
        (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? ReadOutcome::InUse : ReadOutcome::Unreadable;
    return {outcome, messageOf(db, rc)};
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    int bytes = sqlite3_column_bytes(stmt, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
    if (rc != SQLITE_DONE) return failureOf(db, rc);
    return {};
}

// A rollback journal left by a process killed in the middle of a transaction (on this store, only
// while the very first open turns a new file to WAL mode) is rolled back by the first connection
// that may write. A read-only connection cannot, and reports SQLITE_READONLY_ROLLBACK.
bool isHotJournal(int rc) { return rc == SQLITE_READONLY_ROLLBACK; }

// Rolls back the hot journal of `file` the way any writable connection does on its first read.
ReadResult recoverJournal(const std::filesystem::path& file, int lockWaitMs) {
    ConnectionGuard db;
    int rc = sqlite3_open_v2(file.string().c_str(), &db.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db.db, 1);
        sqlite3_db_config(db.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db.db, lockWaitMs);
        rc = sqlite3_exec(db.db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) return failureOf(db.db, rc);
    return {};
}

ReadResult readSaveFileOnce(const std::filesystem::path& file, SaveStore::Values& values, int lockWaitMs,
                            int& firstCode);

ReadResult readSaveFile(const std::filesystem::path& file, SaveStore::Values& values, int lockWaitMs = 1000) {
    int firstCode = SQLITE_OK;
    ReadResult result = readSaveFileOnce(file, values, lockWaitMs, firstCode);
    if (result.outcome == ReadOutcome::Ok || !isHotJournal(firstCode)) return result;
    values.clear();
    ReadResult recovered = recoverJournal(file, lockWaitMs);
    if (recovered.outcome != ReadOutcome::Ok) {
        recovered.reason = "its rollback journal cannot be rolled back: " + recovered.reason;
        return recovered;
    }
    return readSaveFileOnce(file, values, lockWaitMs, firstCode);
}

// `firstCode` gets the extended code of the first SQLite call that failed, if any.
ReadResult readSaveFileOnce(const std::filesystem::path& file, SaveStore::Values& values, int lockWaitMs,
                            int& firstCode) {
    ConnectionGuard db;
    int rc = sqlite3_open_v2(file.string().c_str(), &db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        firstCode = rc;
        return failureOf(db.db, rc);
    }
    sqlite3_extended_result_codes(db.db, 1);
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.db, lockWaitMs);

    // The full check, not quick_check: only it finds rows out of key order, which would let a
    // flushed value be shadowed by a stale one. On a file of a few pages it costs microseconds.
    bool checkedOk = false;
    ReadResult result = eachRow(db.db, "PRAGMA integrity_check", [&](sqlite3_stmt* stmt) -> std::string {
        std::string line = columnText(stmt, 0);
        if (line == "ok") {
            checkedOk = true;
            return {};
        }
        return "integrity_check: " + line;
    });
    if (result.outcome != ReadOutcome::Ok) {
        firstCode = sqlite3_extended_errcode(db.db);
        return result;
    }
    if (!checkedOk) return {ReadOutcome::Unreadable, "integrity_check gave no verdict"};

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
        return "unexpected " + type + " '" + name + "'";
    });
    if (result.outcome != ReadOutcome::Ok) return result;
    if (!hasTable) return {};  // an empty database: the table is created on open

    struct Column {
        const char* name;
        const char* type;
        int primaryKey;
    };
    static constexpr Column kColumns[] = {{"key", "TEXT", 1}, {"value", "", 0}};
    std::size_t columnIndex = 0;
    result = eachRow(db.db, "SELECT name, type, pk FROM pragma_table_info('settings') ORDER BY cid",
                     [&](sqlite3_stmt* stmt) -> std::string {
                         std::string name = columnText(stmt, 0);
                         if (columnIndex >= std::size(kColumns)) return "unexpected column '" + name + "'";
                         const Column& expected = kColumns[columnIndex++];
                         if (name != expected.name || !equalsIgnoringCase(columnText(stmt, 1), expected.type) ||
                             sqlite3_column_int(stmt, 2) != expected.primaryKey) {
                             return "column " + std::to_string(columnIndex) + " is not '" + expected.name + "'";
                         }
                         return {};
                     });
    if (result.outcome != ReadOutcome::Ok) return result;
    if (columnIndex != std::size(kColumns)) return {ReadOutcome::Unreadable, "the settings table lacks columns"};

    return eachRow(db.db, "SELECT key, value FROM settings", [&](sqlite3_stmt* stmt) -> std::string {
        if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return "a key is not a text";
        std::string key = columnText(stmt, 0);
        switch (sqlite3_column_type(stmt, 1)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 number = sqlite3_column_int64(stmt, 1);
                if (number < INT32_MIN || number > INT32_MAX) return "value of '" + key + "' is not a 32-bit integer";
                values[key] = static_cast<std::int32_t>(number);
                return {};
            }
            case SQLITE_TEXT: values[key] = columnText(stmt, 1); return {};
            default: return "value of '" + key + "' is neither an integer nor a text";
        }
    });
}

// Makes `dir` and the folders above it that are missing, each the owner's alone (0700): the
// umask may take bits away from a new folder, never give it more, and the mode is set again after.
void makePrivateFolders(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    std::filesystem::path made;
    for (const auto& part : dir) {
        if (part.empty()) continue;
        made /= part;
        if (std::filesystem::exists(std::filesystem::symlink_status(made, ec))) continue;
        if (::mkdir(made.c_str(), S_IRWXU) != 0) {
            if (errno == EEXIST) continue;
            ec = std::error_code(errno, std::generic_category());
            return;
        }
        if (::chmod(made.c_str(), S_IRWXU) != 0) {
            ec = std::error_code(errno, std::generic_category());
            return;
        }
    }
    if (!std::filesystem::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
}

bool existsQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    return std::filesystem::path(path.string() + std::string(suffix));
}

constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

// Renames `file` and its companions to the first free `<file>.unreadable-<n>`. Returns the new
// path of the file, or empty with `error` set.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string& error) {
    std::filesystem::path target;
    for (int n = 1; n <= 100000 && target.empty(); ++n) {
        std::filesystem::path candidate = withSuffix(file, ".unreadable-" + std::to_string(n));
        bool taken = existsQuietly(candidate);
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
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) message = messageOf(db, sqlite3_extended_errcode(db));
    sqlite3_reset(stmt);
    return rc;
}

// The open stores of this process by file, so that a reader of a file first lets the store's
// writer thread finish what was posted to it.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::multimap<std::string, SaveStore*>& registry() {
    static std::multimap<std::string, SaveStore*> stores;
    return stores;
}

std::string registryKey(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) canonical = std::filesystem::absolute(file, ec);
    return canonical.lexically_normal().string();
}

void settleStoreOf(const std::filesystem::path& file) {
    std::lock_guard lock(registryMutex());
    auto [from, to] = registry().equal_range(registryKey(file));
    for (auto it = from; it != to; ++it) it->second->settle();
}

constexpr std::chrono::milliseconds kLongestPeriod = std::chrono::hours(24 * 365);

int lockWaitOf(const SaveStore::Options& options) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(options.lockWait.count(), 0, 60000));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::unique_ptr<SaveStore> SaveStore::open(const std::filesystem::path& saveDir, std::vector<std::string>& problems,
                                           std::chrono::milliseconds checkpointPeriod) {
    Options options;
    options.checkpointPeriod = checkpointPeriod;
    return open(saveDir, problems, options);
}

std::unique_ptr<SaveStore> SaveStore::open(const std::filesystem::path& saveDir, std::vector<std::string>& problems,
                                           const Options& options, std::optional<Values>* unwritable) {
    std::error_code ec;
    makePrivateFolders(saveDir, ec);
    if (ec) {
        problems.push_back("save folder " + saveDir.string() + " cannot be created (" + ec.message() + ")");
        return nullptr;
    }

    std::unique_ptr<SaveStore> store(new SaveStore());
    store->options_ = options;
    store->file_ = fileIn(saveDir);
    const std::string fileName = store->file_.string();

    // Moves the file aside after `what` went wrong with it; false when even that fails.
    auto moveAsideAfter = [&](std::string_view what, const std::string& reason) {
        store->loaded_.clear();
        std::string moveError;
        std::filesystem::path movedTo = moveAside(store->file_, moveError);
        if (movedTo.empty()) {
            problems.push_back("save file " + fileName + " " + std::string(what) + ": " + reason + ", and " + moveError);
            return false;
        }
        problems.push_back("save file " + fileName + " " + std::string(what) + ": " + reason + "; moved it to " +
                           movedTo.string() + " and started with empty settings");
        return true;
    };

    // The file is read and written at its own name, never through a link someone put there.
    const auto status = std::filesystem::symlink_status(store->file_, ec);
    if (std::filesystem::is_symlink(status) || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))) {
        std::error_code ignored;
        const std::string kind = std::filesystem::is_symlink(status)
                                     ? "a symbolic link (to " + std::filesystem::read_symlink(store->file_, ignored).string() + "), which is not followed"
                                     : "not a regular file";
        if (!moveAsideAfter("cannot be used", "it is " + kind)) return nullptr;
    }
    const bool existed = existsQuietly(store->file_);
    if (existed) {
        ReadResult read = readSaveFile(store->file_, store->loaded_, lockWaitOf(options));
        if (read.outcome == ReadOutcome::InUse) {
            problems.push_back("save file " + fileName + " is in use: " + read.reason);
            return nullptr;
        }
        if (read.outcome == ReadOutcome::Unreadable && !moveAsideAfter("cannot be read", read.reason)) return nullptr;
    }

    std::string error;
    int rc = store->openConnection(options.disk, error);
    // A file that reads well but refuses writes (read-only to SQLite, or to this process) holds the
    // player's progress: it stays where it is, and its values are handed back for the run.
    if (rc != SQLITE_OK && (rc & 0xff) == SQLITE_READONLY && existed && existsQuietly(store->file_)) {
        store->closeConnection();
        problems.push_back("save file " + fileName + " cannot be written: " + error +
                           "; its settings are kept for this run, but progress cannot be saved");
        if (unwritable) *unwritable = std::move(store->loaded_);
        return nullptr;
    }
    if (rc != SQLITE_OK) {
        store->closeConnection();
        problems.push_back("save file " + fileName + ": " + error);
        return nullptr;
    }
    if (!store->startWriter(error)) {
        store->closeConnection();
        problems.push_back("save file " + fileName + ": " + error);
        return nullptr;
    }
    store->registryKey_ = registryKey(store->file_);
    std::lock_guard lock(registryMutex());
    registry().emplace(store->registryKey_, store.get());
    return store;
}

int SaveStore::openConnection(const std::shared_ptr<SimulatedDisk>& disk, std::string& error) {
    vfs_ = CountingVfs::create(error, disk);
    if (!vfs_) return SQLITE_ERROR;

    auto failed = [&](std::string_view what) {
        fail(error, what);
        return db_ ? sqlite3_extended_errcode(db_) : SQLITE_ERROR;
    };
    int rc = sqlite3_open_v2(file_.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             vfs_->name());
    if (rc != SQLITE_OK) return failed("open");
    sqlite3_extended_result_codes(db_, 1);
    // Only another process can hold the file's locks; the writer thread waits a little for it.
    sqlite3_busy_timeout(db_, std::min(100, lockWaitOf(options_)));

    // Set before the switch to WAL, which writes a new file's header through a rollback journal.
    if (!options_.durable && execute(db_, "PRAGMA synchronous=OFF") != SQLITE_OK) return failed("setting synchronous=OFF");
    // journal_mode answers with the mode now in force; anything but "wal" means it did not take.
    bool walOn = false;
    rc = sqlite3_exec(
        db_, "PRAGMA journal_mode=WAL",
        [](void* on, int, char** columns, char**) {
            *static_cast<bool*>(on) = columns[0] && std::string_view(columns[0]) == "wal";
            return 0;
        },
        &walOn, nullptr);
    if (rc != SQLITE_OK) return failed("setting WAL mode");
    if (!walOn) {
        error = "the file does not accept WAL mode";
        return SQLITE_CANTOPEN;
    }
    if (options_.durable && execute(db_, "PRAGMA synchronous=NORMAL") != SQLITE_OK) return failed("setting synchronous=NORMAL");
    if (execute(db_, "PRAGMA wal_autocheckpoint=0") != SQLITE_OK) return failed("turning off the automatic checkpoint");
    if (execute(db_, kCreateTable) != SQLITE_OK) return failed("creating the settings table");
    // A file can read well and still refuse every write: a header that asks for a newer format
    // (byte 18 above 2), or a file this process may not write. Find out now, not at each flush.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        error = "the file is read-only";
        return SQLITE_READONLY;
    }
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return failed("starting a write");
    if (execute(db_, "ROLLBACK") != SQLITE_OK) return failed("ending a write");

    struct Cached {
        sqlite3_stmt** stmt;
        const char* sql;
    };
    const Cached cached[] = {{&begin_, "BEGIN IMMEDIATE"},
                             {&commit_, "COMMIT"},
                             {&rollback_, "ROLLBACK"},
                             {&upsert_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)"}};
    for (const Cached& c : cached) {
        rc = sqlite3_prepare_v3(db_, c.sql, -1, SQLITE_PREPARE_PERSISTENT, c.stmt, nullptr);
        if (rc != SQLITE_OK) return failed("preparing statements");
    }
    return SQLITE_OK;
}

bool SaveStore::startWriter(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    try {
        writer_ = std::thread([this] { writerLoop(); });
    } catch (const std::system_error& e) {
        std::lock_guard lock(mutex_);
        running_ = false;
        error = std::string("cannot start the writer thread: ") + e.what();
        return false;
    }
    return true;
}

void SaveStore::writerLoop() {
    // Background priority (as a phone's background threads have): the writer still gets its turn,
    // but its wake-up does not preempt the thread that posted. Per thread on Linux; best effort.
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10));
    using Clock = std::chrono::steady_clock;
    const auto period = std::clamp(options_.checkpointPeriod, std::chrono::milliseconds(1), kLongestPeriod);
    auto nextCheckpoint = Clock::now() + period;
    // The batch being written; swapped with the queue, so that each keeps the room it grew and a
    // post does not allocate a queue each time.
    std::vector<Queued> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Every post wakes the writer, so a write lands as soon as the writer gets a core: it sleeps
        // until then, or until the next checkpoint falls due.
        auto ready = [this] { return stop_ || !queue_.empty() || mailbox_.load() != nullptr || retryAsked_ || checkpointAsked_; };
        if (!ready() && options_.sleepObserver) options_.sleepObserver(attempted_);
        wake_.wait_until(lock, nextCheckpoint, ready);

        takeMailbox();
        if (!queue_.empty() || (retryAsked_ && failing_)) {
            batch.swap(queue_);
            retryAsked_ = false;
            busy_ = true;
            const std::uint64_t upTo = batch.empty() ? attempted_ : batch.back().number;
            lock.unlock();
            for (Queued& queued : batch) {
                for (auto& [key, value] : queued.changes) retained_.insert_or_assign(std::move(key), std::move(value));
            }
            batch.clear();
            const std::vector<Change> changes(retained_.begin(), retained_.end());
            std::string error;
            const bool ok = commit(changes, error);
            if (ok) retained_.clear();
            lock.lock();
            busy_ = false;
            attempted_ = upTo;
            failing_ = !ok;
            if (ok) {
                written_.store(upTo, std::memory_order_release);
            } else {
                failures_.push_back({std::move(error), changes.size()});
            }
            done_.notify_all();
        }
        if (retryAsked_) {
            // Asked during a write that has since succeeded: a settle() may be waiting for it.
            retryAsked_ = false;
            done_.notify_all();
        }
        if (stop_) {
            if (queue_.empty() && mailbox_.load() == nullptr) break;
            continue;
        }

        // Checkpoints run between commits, never while a caller waits on one.
        const bool timed = Clock::now() >= nextCheckpoint;
        if (timed || checkpointAsked_) {
            const bool asked = checkpointAsked_;
            checkpointAsked_ = false;
            if (timed) ++timedCheckpointsStarted_;
            busy_ = true;
            lock.unlock();
            if (options_.checkpointObserver) options_.checkpointObserver(true);
            const std::uint64_t writesBefore = vfs_->writes();
            const std::uint64_t syncsBefore = vfs_->syncs();
            int walFrames = -1;
            int copied = -1;
            const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
            const std::uint64_t writes = vfs_->writes() - writesBefore;
            const std::uint64_t syncs = vfs_->syncs() - syncsBefore;
            if (options_.checkpointObserver) options_.checkpointObserver(false);
            lock.lock();
            busy_ = false;
            ++checkpointStats_.runs;
            checkpointStats_.walFrames = walFrames;
            checkpointStats_.framesCheckpointed = copied;
            checkpointStats_.lastResult = rc;
            checkpointWrites_ += writes;
            checkpointSyncs_ += syncs;
            if (timed) ++timedCheckpointsEnded_;
            if (asked) ++askedCheckpointsEnded_;
            nextCheckpoint = Clock::now() + period;
            done_.notify_all();
        }
    }
}

bool SaveStore::takeMailbox() {
    // A box holds the changes of the unlocked handovers since it was last taken, merged in order.
    // It goes into the queue before any later write is queued behind the lock: left in the box, its
    // older values would be merged after that write's and overwrite them. So whatever the queue
    // holds is older than the box, and appending it keeps the queue in write order.
    Queued* box = mailbox_.exchange(nullptr);
    if (!box) return false;
    queue_.push_back(std::move(*box));
    delete box;
    return true;
}

bool SaveStore::fail(std::string& error, std::string_view what) {
    error = std::string(what) + " failed: " + (db_ ? messageOf(db_, sqlite3_extended_errcode(db_)) : "no connection");
    return false;
}

bool SaveStore::commit(const std::vector<Change>& changes, std::string& error) {
    std::string message;
    auto failWith = [&](std::string_view what) {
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
    if (stepOnce(db_, commit_, message) != SQLITE_DONE) return failWith("commit");
    return true;
}

std::uint64_t SaveStore::post(std::vector<Change> changes) {
    if (changes.empty()) return 0;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        if (!running_ || stop_) {
            failures_.push_back({file_.string() + ": the save file is closed", changes.size()});
            return 0;
        }
        takeMailbox();
        number = posted_.load(std::memory_order_relaxed) + 1;
        posted_.store(number);
        queue_.push_back({number, std::move(changes)});
    }
    wake_.notify_one();
    return number;
}

SaveStore::Handover SaveStore::tryPost(std::vector<Change>&& changes) {
    Handover handover;
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (changes.empty()) return handover;
        // The writer holds the lock: into the mailbox, merged after what it may hold already.
        handover.number = posted_.load(std::memory_order_relaxed) + 1;
        Queued* box = mailbox_.exchange(nullptr);
        if (!box) box = new Queued{0, {}};
        box->number = handover.number;
        for (Change& change : changes) box->changes.push_back(std::move(change));
        changes.clear();
        posted_.store(handover.number);
        mailbox_.store(box);
        wake_.notify_one();  // may come before the writer waits: it also looks at every settle()
        return handover;
    }
    handover.reported = true;
    handover.failures.swap(failures_);
    handover.failing = failing_;
    if (!running_ || stop_) {
        if (!changes.empty()) handover.failures.push_back({file_.string() + ": the save file is closed", changes.size()});
        handover.failing = !changes.empty();
        return handover;
    }
    // The box's own wake-up was sent without the lock, and may have come just before the writer
    // went to sleep: whoever moves it to the queue wakes the writer.
    const bool moved = takeMailbox();
    if (!changes.empty()) {
        handover.number = posted_.load(std::memory_order_relaxed) + 1;
        posted_.store(handover.number);
        queue_.push_back({handover.number, std::move(changes)});
        changes.clear();
    } else if (failing_) {
        retryAsked_ = true;
    } else if (!moved) {
        return handover;
    }
    lock.unlock();
    // Wakes a sleeping writer (one futex call); costs nothing more when it is already awake.
    wake_.notify_one();
    return handover;
}

void SaveStore::retry() {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || !failing_) return;
        retryAsked_ = true;
    }
    wake_.notify_one();
}

bool SaveStore::write(const std::vector<Change>& changes, std::string& error) {
    if (changes.empty()) return true;
    const std::uint64_t number = post(changes);
    std::unique_lock lock(mutex_);
    if (number == 0) {
        error = failures_.empty() ? file_.string() + ": the save file is closed" : failures_.back().error;
        if (!failures_.empty()) failures_.pop_back();
        return false;
    }
    done_.wait(lock, [&] { return attempted_ >= number || !running_; });
    if (written_ >= number) return true;
    error = failures_.empty() ? file_.string() + ": the write was not made" : failures_.back().error;
    if (!failures_.empty()) failures_.pop_back();
    return false;
}

void SaveStore::settle() const {
    std::unique_lock lock(mutex_);
    // A mailbox's wake-up, sent without the lock, may have come before the writer slept.
    if (!queue_.empty() || mailbox_.load() != nullptr) wake_.notify_one();
    done_.wait(lock, [this] {
        return !running_ || (queue_.empty() && mailbox_.load() == nullptr && !busy_ && !retryAsked_);
    });
}

std::uint64_t SaveStore::posted() const { return posted_.load(); }

std::uint64_t SaveStore::written() const { return written_.load(std::memory_order_acquire); }

bool SaveStore::failing() const {
    std::lock_guard lock(mutex_);
    return failing_;
}

std::vector<SaveStore::Failure> SaveStore::takeFailures() {
    std::lock_guard lock(mutex_);
    std::vector<Failure> taken;
    taken.swap(failures_);
    return taken;
}

bool SaveStore::close(std::string& error) {
    {
        std::lock_guard lock(registryMutex());
        auto [from, to] = registry().equal_range(registryKey_);
        for (auto it = from; it != to; ++it) {
            if (it->second == this) {
                registry().erase(it);
                break;
            }
        }
    }
    bool ok = true;
    std::string unwritten;
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            if (failing_) retryAsked_ = true;  // one last attempt
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
        std::lock_guard lock(mutex_);
        running_ = false;
        if (failing_) {
            ok = false;
            unwritten = std::to_string(retained_.size()) + " change(s) could not be written: " +
                        (failures_.empty() ? std::string("unknown error") : failures_.back().error);
        }
        done_.notify_all();
    }
    if (!db_) {
        closeConnection();
        if (!ok) error = unwritten;
        return ok;
    }
    if (!sqlite3_get_autocommit(db_)) {
        std::string ignored;
        stepOnce(db_, rollback_, ignored);
    }
    // The clean-quit path: a checkpoint that syncs fully and leaves an empty WAL behind.
    std::string checkpointError;
    bool checkpointed = !options_.durable || execute(db_, "PRAGMA synchronous=FULL") == SQLITE_OK ||
                        fail(checkpointError, "setting synchronous=FULL");
    if (checkpointed && sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
        checkpointed = fail(checkpointError, "the final checkpoint");
    }
    closeConnection();
    if (!checkpointed) {
        ok = false;
        error = file_.string() + ": " + checkpointError + (unwritten.empty() ? "" : "; " + unwritten);
    } else if (!ok) {
        error = unwritten;
    }
    return ok;
}

void SaveStore::close() {
    std::string ignored;
    close(ignored);
}

void SaveStore::closeConnection() {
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

SaveStore::~SaveStore() {
    close();
    delete mailbox_.exchange(nullptr);
}

std::uint64_t SaveStore::diskWrites() const {
    settle();
    if (!vfs_) return 0;
    std::lock_guard lock(mutex_);
    return vfs_->writes() + vfs_->syncs() - checkpointWrites_ - checkpointSyncs_;
}

std::uint64_t SaveStore::diskSyncs() const {
    settle();
    if (!vfs_) return 0;
    std::lock_guard lock(mutex_);
    return vfs_->syncs() - checkpointSyncs_;
}

void SaveStore::simulateDiskFault(DiskFault fault) {
    if (vfs_) vfs_->setFault(fault);
}

SaveStore::CheckpointStats SaveStore::checkpointStats() const {
    std::lock_guard lock(mutex_);
    return checkpointStats_;
}

SaveStore::CheckpointStats SaveStore::checkpointNow() {
    std::unique_lock lock(mutex_);
    if (!running_) return checkpointStats_;
    const std::uint64_t target = askedCheckpointsEnded_ + 1;
    checkpointAsked_ = true;
    wake_.notify_one();
    done_.wait(lock, [&] { return askedCheckpointsEnded_ >= target || !running_; });
    return checkpointStats_;
}

std::optional<SaveStore::CheckpointStats> SaveStore::waitForTimedCheckpoint(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = timedCheckpointsStarted_ + 1;
    if (!done_.wait_for(lock, timeout, [&] { return timedCheckpointsEnded_ >= target || !running_; }) ||
        timedCheckpointsEnded_ < target) {
        return std::nullopt;
    }
    return checkpointStats_;
}

bool SaveStore::waitForAttempt(std::uint64_t number, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [&] { return attempted_ >= number; });
}

namespace {

// A read-only connection on the save file of `saveDir`, or null if there is none.
bool openReadOnly(const std::filesystem::path& saveDir, ConnectionGuard& db) {
    std::filesystem::path file = SaveStore::fileIn(saveDir);
    if (!existsQuietly(file)) return false;
    if (sqlite3_open_v2(file.string().c_str(), &db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        return false;
    }
    sqlite3_db_config(db.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.db, 1000);
    return true;
}

}  // namespace

std::optional<SaveStore::Value> SaveStore::readFromDisk(const std::filesystem::path& saveDir, std::string_view key) {
    settleStoreOf(fileIn(saveDir));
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

std::optional<SaveStore::Values> SaveStore::readAllFromDisk(const std::filesystem::path& saveDir) {
    const std::filesystem::path file = fileIn(saveDir);
    settleStoreOf(file);
    if (!existsQuietly(file)) return std::nullopt;
    Values values;
    if (readSaveFile(file, values).outcome != ReadOutcome::Ok) return std::nullopt;
    return values;
}

bool SaveStore::integrityOk(const std::filesystem::path& saveDir) {
    settleStoreOf(fileIn(saveDir));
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
