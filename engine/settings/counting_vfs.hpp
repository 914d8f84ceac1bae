#pragma once
// A SQLite VFS that wraps the default one and counts the writes and syncs that reach the files
// opened through it, so that tests can count what a frame wrote to disk without timing anything.
//
// Behind every CountingVfs stands a SimulatedDisk, shared by every VFS made with it as by files on
// one disk. The disk can make writes and syncs fail (at once or from the Nth one on), and it can
// crash: at a chosen write or sync it takes a snapshot of its files as a killed process or a power
// loss would leave them, the way SQLite's own crash tests do, and fails every operation after it.
//
// Each VFS instance registers under a name of its own ("cityline-counting-<n>"), so its counters
// belong to the connections opened through it alone. Every other method delegates to the default
// VFS unchanged; the wal-index (-shm) is shared memory and neither counted nor snapshotted.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct sqlite3_vfs;

namespace engine {

enum class DiskFault { None, IoError, DiskFull };

// Which operations a fault or a crash point counts.
enum class DiskOp { Write, Sync, Any };

// What a crash leaves in the files:
//  Kill: every write made so far (they reached the operating system);
//  PowerLossDrop: only what a sync made durable; every later write and truncation is lost;
//  PowerLossTear: what a sync made durable, and of every later write some 512-byte pieces, some
//    garbage in their place, or nothing (as chosen by a seeded random generator).
enum class CrashKind { Kill, PowerLossDrop, PowerLossTear };

class SimulatedDisk {
public:
    // `trackUnsynced` keeps, for every file opened, what it held at its last sync (power-loss
    // crashes need it; a file's content is read in full when it is first opened), and passes no
    // sync on to the real disk.
    explicit SimulatedDisk(bool trackUnsynced = false);
    ~SimulatedDisk();
    SimulatedDisk(const SimulatedDisk&) = delete;
    SimulatedDisk& operator=(const SimulatedDisk&) = delete;

    // While set, every write and sync fails: SQLITE_IOERR_WRITE / SQLITE_IOERR_FSYNC, or SQLITE_FULL.
    void setFault(DiskFault fault);
    DiskFault fault() const { return fault_.load(std::memory_order_relaxed); }

    // The `n`th operation of kind `op` from now (1 = the next one) and every write and sync after it
    // fail with `fault`, until setFault(DiskFault::None).
    void failFrom(DiskOp op, std::uint64_t n, DiskFault fault);

    // The `n`th operation of kind `op` from now does not take place: the disk writes what a crash of
    // `kind` at that moment leaves of each of its files into the folder `into` (same file names),
    // and from then on every write, sync and truncation fails. `seed` drives the tearing.
    void crashAt(DiskOp op, std::uint64_t n, CrashKind kind, std::filesystem::path into, std::uint32_t seed = 1);
    bool crashed() const;
    // Syncs completed before the crash (all of them while there was none).
    std::uint64_t syncsCompleted() const;

    // Such a disk models durability itself, and does not make the real syncs.
    bool tracksUnsynced() const { return trackUnsynced_; }

    // Writes and syncs attempted on this disk so far, failed ones included.
    std::uint64_t attempted(DiskOp op) const;

    // --- For the VFS's file methods -----------------------------------------------------------
    struct FileState;
    FileState* opened(const char* path);
    // Returns 0 to let the operation happen, or the SQLite error it fails with.
    int beforeWrite(FileState* file, const void* data, int amount, std::int64_t offset);
    int beforeSync(FileState* file);
    int beforeTruncate(FileState* file);
    void afterWrite(FileState* file, const void* data, int amount, std::int64_t offset);
    void afterSync(FileState* file);
    void afterTruncate(FileState* file, std::int64_t size);
    void deleted(const char* path);

private:
    struct Plan {
        enum class Action { None, Fail, Crash } action = Action::None;
        DiskOp op = DiskOp::Any;
        std::uint64_t at = 0;  // trigger when the counter of `op` reaches this
        DiskFault fault = DiskFault::None;
        CrashKind kind = CrashKind::Kill;
        std::filesystem::path into;
        std::uint32_t seed = 1;
    };

    // Arms `plan` to fire at the `n`th operation of its kind from now.
    void arm(Plan plan, std::uint64_t n);
    std::uint64_t counterLocked(DiskOp op) const;
    // Counts an operation and fires the plan when it is due; returns the error to fail with.
    int countLocked(DiskOp op, FileState* file, const void* data, int amount, std::int64_t offset);
    void snapshotLocked(FileState* inFlight, const void* data, int amount, std::int64_t offset);
    int faultCode(DiskOp op) const;

    const bool trackUnsynced_;
    std::atomic<DiskFault> fault_{DiskFault::None};
    mutable std::mutex mutex_;
    Plan plan_;
    bool crashed_ = false;
    std::uint64_t writes_ = 0;
    std::uint64_t syncs_ = 0;
    std::uint64_t syncsCompleted_ = 0;
    std::map<std::string, std::unique_ptr<FileState>> files_;
};

class CountingVfs {
public:
    // Registers a new wrapper of the default VFS over `disk` (a disk of its own when null). Null,
    // with `error` set, if that fails.
    static std::unique_ptr<CountingVfs> create(std::string& error, std::shared_ptr<SimulatedDisk> disk = nullptr);

    // Unregisters. No connection may still use it.
    ~CountingVfs();
    CountingVfs(const CountingVfs&) = delete;
    CountingVfs& operator=(const CountingVfs&) = delete;

    // The name to pass to sqlite3_open_v2.
    const char* name() const { return name_.c_str(); }

    // Writes and syncs that succeeded through this VFS.
    std::uint64_t writes() const { return writes_.load(std::memory_order_relaxed); }
    std::uint64_t syncs() const { return syncs_.load(std::memory_order_relaxed); }

    // Shorthands for the disk's fault switch.
    void setFault(DiskFault fault) { disk_->setFault(fault); }
    DiskFault fault() const { return disk_->fault(); }
    SimulatedDisk& disk() const { return *disk_; }

    // Takes the name out of SQLite's list; the counters stay readable.
    void unregister();

    // For the file methods.
    sqlite3_vfs* realVfs() const { return real_; }
    void countWrite() { writes_.fetch_add(1, std::memory_order_relaxed); }
    void countSync() { syncs_.fetch_add(1, std::memory_order_relaxed); }

private:
    CountingVfs();

    std::unique_ptr<sqlite3_vfs> vfs_;
    sqlite3_vfs* real_ = nullptr;
    std::shared_ptr<SimulatedDisk> disk_;
    std::string name_;
    bool registered_ = false;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> syncs_{0};
};

}  // namespace engine
