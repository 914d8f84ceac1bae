#pragma once
// A SQLite VFS that wraps the default one and counts the writes and syncs that reach the files
// opened through it, so that tests can count what a frame wrote to disk without timing anything.
// It can also make every write and sync fail, to test what a failed flush leaves behind.
//
// Each instance registers under a name of its own ("cityline-counting-<n>"), so its counters and
// its fault switch belong to the connections opened through it alone. Every other method
// delegates to the default VFS unchanged; the wal-index (-shm) is shared memory and not counted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct sqlite3_vfs;

namespace engine {

enum class DiskFault { None, IoError, DiskFull };

class CountingVfs {
public:
    // Registers a new wrapper of the default VFS. Null, with `error` set, if that fails.
    static std::unique_ptr<CountingVfs> create(std::string& error);

    // Unregisters. No connection may still use it.
    ~CountingVfs();
    CountingVfs(const CountingVfs&) = delete;
    CountingVfs& operator=(const CountingVfs&) = delete;

    // The name to pass to sqlite3_open_v2.
    const char* name() const { return name_.c_str(); }

    std::uint64_t writes() const { return writes_.load(std::memory_order_relaxed); }
    std::uint64_t syncs() const { return syncs_.load(std::memory_order_relaxed); }

    // While set, every write and sync fails: SQLITE_IOERR_WRITE / SQLITE_IOERR_FSYNC, or SQLITE_FULL.
    void setFault(DiskFault fault) { fault_.store(fault, std::memory_order_relaxed); }
    DiskFault fault() const { return fault_.load(std::memory_order_relaxed); }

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
    std::string name_;
    bool registered_ = false;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> syncs_{0};
    std::atomic<DiskFault> fault_{DiskFault::None};
};

}  // namespace engine
