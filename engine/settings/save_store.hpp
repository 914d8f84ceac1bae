#pragma once
// The SQLite file behind stored settings: one table in `<saveDir>/save.db`.
//
// The store's one connection runs in WAL mode with synchronous=NORMAL and the automatic
// checkpoint off, and belongs to a writer thread of the store, which runs at background priority
// so that waking it does not take the processor from the game's thread. A caller hands changes over with
// post(), which only queues them, wakes the writer and returns at once; the writer thread commits whatever is queued
// as one transaction (an append to the WAL, no sync), and between commits, every few seconds, it
// checkpoints the WAL into the database file (which syncs both). So the thread that posts never
// waits for the disk, and a checkpoint never sits in front of a frame. write() is post() followed
// by waiting for that commit. close() drains the queue, then checkpoints with a full sync and
// truncates the WAL.
//
// A write that fails stays with the writer thread and goes again, merged with the next one (or
// with retry()); written() counts the posted writes that are in the file, all of them in order.
//
// Durability: a write is in the file, safe from a killed process, once written() covers it; it is
// safe from a power loss once the next checkpoint has synced the WAL (at most one checkpoint
// period later), and at once after a clean close.
//
// The connection opens its files through a CountingVfs of its own, so tests can prove that an idle
// frame touches nothing, make writes fail and simulate crashes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "engine/settings/counting_vfs.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SaveStore {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;
    using Change = std::pair<std::string, Value>;

    // What the test hook makes every write and sync of the store's connection fail with.
    using DiskFault = engine::DiskFault;

    // The outcome of the most recent checkpoint made between writes, for tests and tools.
    struct CheckpointStats {
        std::uint64_t runs = 0;          // checkpoints attempted so far
        int walFrames = 0;               // frames in the WAL at the last one
        int framesCheckpointed = 0;      // of those, frames copied into the database
        int lastResult = 0;              // SQLite result code of the last one
    };

    // A write attempt that failed: why, and how many changes wait for the next attempt.
    struct Failure {
        std::string error;
        std::size_t changes = 0;
    };

    static constexpr std::chrono::milliseconds kDefaultCheckpointPeriod{3000};

    struct Options {
        std::chrono::milliseconds checkpointPeriod = kDefaultCheckpointPeriod;
        // The disk the files are reached through; null: a disk of the store's own.
        std::shared_ptr<SimulatedDisk> disk;
        // How long the open waits for another process's lock on the file.
        std::chrono::milliseconds lockWait{1000};
        // Called on the writer thread right before (true) and after (false) each checkpoint.
        std::function<void(bool starting)> checkpointObserver;
        // Called on the writer thread, with the number of the last write attempted, each time it
        // has nothing left to do and goes to sleep until a post wakes it (or a checkpoint falls
        // due). It runs with the store's lock held, which the writer lets go only once it sleeps,
        // so it must not call the store.
        std::function<void(std::uint64_t attempted)> sleepObserver;
        // Off for a throwaway save folder (one that goes when its session ends): the connection
        // never syncs (synchronous=OFF, the clean close too), as nothing there need outlive a
        // power loss. A killed process still keeps every written value.
        bool durable = true;
    };

    // Opens (creating the folder and the file if needed) the store of `saveDir`. Folders it makes
    // are the owner's alone (0700), whatever the umask. A save file that cannot be read (it fails
    // the integrity check, or holds anything but the settings table), or that is a symbolic link
    // or anything but a regular file (it is never read through the link), is renamed aside with its
    // -wal and -shm companions, one line naming both paths is appended to `problems`, and the store
    // starts empty. A rollback journal left by a process killed while it created the file is rolled
    // back first, as SQLite does. Returns null, with a line in `problems`, when no usable file can
    // be had at all; a file that reads well but cannot be written stays where it is, and its values
    // go to `unwritable` when given (the caller keeps them for the run, unsaved).
    static std::unique_ptr<SaveStore> open(const std::filesystem::path& saveDir,
                                           std::vector<std::string>& problems,
                                           std::chrono::milliseconds checkpointPeriod = kDefaultCheckpointPeriod);
    static std::unique_ptr<SaveStore> open(const std::filesystem::path& saveDir, std::vector<std::string>& problems,
                                           const Options& options, std::optional<Values>* unwritable = nullptr);

    ~SaveStore();
    SaveStore(const SaveStore&) = delete;
    SaveStore& operator=(const SaveStore&) = delete;

    // What the file held when it was opened.
    const Values& loaded() const { return loaded_; }

    // --- Writing; one thread at a time calls these --------------------------------------------

    // Queues the changes for the writer thread and returns the number of this write (1, 2, ...),
    // or 0 for an empty list, which queues nothing. Never waits for the disk.
    std::uint64_t post(std::vector<Change> changes);
    // Asks the writer thread to try again a write that failed, with nothing new.
    void retry();

    // What tryPost() did.
    struct Handover {
        std::uint64_t number = 0;      // the number of the write posted, 0 if none
        bool reported = false;         // false: the writer held the lock; the two below are empty
        bool failing = false;          // the last attempt had failed
        std::vector<Failure> failures; // the failed attempts not taken before
    };
    // For the game's thread, which must never wait: post() (or retry(), for an empty list) and
    // takeFailures() in one go. Should the writer thread hold the store's lock at this instant,
    // the changes go to a mailbox it empties with the queue, without waiting for the lock, and the
    // failures wait for the next call.
    Handover tryPost(std::vector<Change>&& changes);
    // Posts the changes and waits for their commit: true when they are in the file; otherwise
    // `error` says why, and they stay with the store for the next attempt. An empty list runs no SQL.
    bool write(const std::vector<Change>& changes, std::string& error);
    // Waits until every write posted so far (and any retry asked for) has been attempted.
    void settle() const;

    std::uint64_t posted() const;
    // Every posted write numbered up to this one is in the file. Takes no lock: a thread may poll it.
    std::uint64_t written() const;
    // True while the last attempt failed and its changes wait for the next one.
    bool failing() const;
    // The failed attempts since the last call, oldest first.
    std::vector<Failure> takeFailures();

    // Drains the queue, stops the writer thread, checkpoints with a full sync, truncates the WAL
    // and closes the file. Later writes fail. Safe to call twice; the destructor calls it.
    bool close(std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Writes plus syncs that the store made to its files for its commits and for the final
    // checkpoint since open (the checkpoints between writes are not counted), once every posted
    // write has been attempted; still readable after close().
    std::uint64_t diskWrites() const;
    std::uint64_t diskSyncs() const;

    // Test hook: the store's lock, held as the writer thread holds it between its steps, so that a
    // tryPost() from another thread meanwhile finds it taken.
    [[nodiscard]] std::unique_lock<std::mutex> holdLockForTest() { return std::unique_lock(mutex_); }
    // Test hook: while set, every write and sync of the store's connection fails with that fault.
    void simulateDiskFault(DiskFault fault);
    SimulatedDisk* disk() const { return vfs_ ? &vfs_->disk() : nullptr; }

    CheckpointStats checkpointStats() const;
    // Has the writer thread checkpoint now, between writes, and waits for it.
    CheckpointStats checkpointNow();
    // Waits for the end of a timed checkpoint that starts after this call; none if `timeout`
    // passes first.
    std::optional<CheckpointStats> waitForTimedCheckpoint(std::chrono::milliseconds timeout);
    // Waits, without waking the writer, until write `number` has been attempted; false if
    // `timeout` passes first.
    bool waitForAttempt(std::uint64_t number, std::chrono::milliseconds timeout) const;

    const std::filesystem::path& file() const { return file_; }

    // What the file on disk holds (including its WAL), read on a separate read-only connection
    // once every write posted to an open store of this process on the same file has been attempted.
    static std::optional<Value> readFromDisk(const std::filesystem::path& saveDir, std::string_view key);
    // Every value the file on disk holds; none when there is no readable file.
    static std::optional<Values> readAllFromDisk(const std::filesystem::path& saveDir);
    // True when `PRAGMA integrity_check` on the file reports ok.
    static bool integrityOk(const std::filesystem::path& saveDir);

    static std::filesystem::path fileIn(const std::filesystem::path& saveDir) { return saveDir / "save.db"; }

private:
    SaveStore() = default;

    struct Queued {
        std::uint64_t number;
        std::vector<Change> changes;
    };

    int openConnection(const std::shared_ptr<SimulatedDisk>& disk, std::string& error);
    bool startWriter(std::string& error);
    void writerLoop();
    bool takeMailbox();  // with mutex_ held; whether the box held changes
    bool commit(const std::vector<Change>& changes, std::string& error);
    CheckpointStats checkpoint();
    bool fail(std::string& error, std::string_view what);
    void closeConnection();

    std::filesystem::path file_;
    std::string registryKey_;  // under which open() listed the store for readers of its file
    Values loaded_;
    Options options_;

    std::unique_ptr<CountingVfs> vfs_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;

    // The connection is used only by writer_ between its start and its join.
    std::thread writer_;
    Values retained_;  // the changes of failed attempts; writer thread only while it runs

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;  // to the writer: work, a checkpoint request, or stop
    mutable std::condition_variable done_;  // from the writer: an attempt or a checkpoint ended
    // All guarded by mutex_:
    std::vector<Queued> queue_;
    std::atomic<std::uint64_t> posted_{0};  // written by the posting thread only
    // Changes posted while the lock was taken; swapped in and out whole, never touched in place.
    std::atomic<Queued*> mailbox_{nullptr};
    std::uint64_t attempted_ = 0;  // the highest write number attempted
    // Stored under mutex_ once a commit is in, and read without it by written().
    std::atomic<std::uint64_t> written_{0};
    bool failing_ = false;
    bool retryAsked_ = false;
    bool checkpointAsked_ = false;
    bool stop_ = false;
    bool running_ = false;
    bool busy_ = false;  // the writer thread is committing or checkpointing
    std::vector<Failure> failures_;
    CheckpointStats checkpointStats_;
    std::uint64_t timedCheckpointsStarted_ = 0;
    std::uint64_t timedCheckpointsEnded_ = 0;
    std::uint64_t askedCheckpointsEnded_ = 0;
    std::uint64_t checkpointWrites_ = 0;  // of the checkpoints between writes
    std::uint64_t checkpointSyncs_ = 0;
};

}  // namespace engine
