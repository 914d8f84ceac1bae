#pragma once
// The SQLite file behind stored settings: one table in `<saveDir>/save.db`.
//
// The game's connection runs in WAL mode with synchronous=NORMAL and the automatic checkpoint off,
// so a flush is one short transaction that appends to the WAL and never waits for a checkpoint. A
// second connection on a background thread checkpoints passively every few seconds; close() does a
// last checkpoint with a full sync and truncates the WAL.
//
// The game's connection opens its files through a CountingVfs of its own, so tests can prove that
// an idle frame touches nothing. The background checkpoint connection uses the default VFS and is
// not counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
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

#include "engine/counting_vfs.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SaveStore {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;
    using Change = std::pair<std::string, Value>;

    // What the test hook makes every write and sync of the game's connection fail with.
    using DiskFault = engine::DiskFault;

    // The outcome of the most recent background checkpoint, for tests and tools.
    struct CheckpointStats {
        std::uint64_t runs = 0;          // checkpoints attempted so far
        int walFrames = 0;               // frames in the WAL at the last one
        int framesCheckpointed = 0;      // of those, frames copied into the database
        int lastResult = 0;              // SQLite result code of the last one
    };

    static constexpr std::chrono::milliseconds kDefaultCheckpointPeriod{3000};

    // Opens (creating the folder and the file if needed) the store of `saveDir`. A save file that
    // cannot be read is renamed aside with its -wal and -shm companions, a line naming both paths is
    // appended to `problems`, and the store starts empty. Returns null, with a line in `problems`,
    // only when no usable file can be had at all (the caller then keeps settings in memory).
    static std::unique_ptr<SaveStore> open(const std::filesystem::path& saveDir,
                                           std::vector<std::string>& problems,
                                           std::chrono::milliseconds checkpointPeriod = kDefaultCheckpointPeriod);

    ~SaveStore();
    SaveStore(const SaveStore&) = delete;
    SaveStore& operator=(const SaveStore&) = delete;

    // What the file held when it was opened.
    const Values& loaded() const { return loaded_; }

    // Writes every change in one transaction. On failure nothing is written, `error` says why, and
    // the caller still holds the changes. An empty list runs no SQL.
    bool write(const std::vector<Change>& changes, std::string& error);

    // Stops the checkpoint thread, checkpoints with a full sync, truncates the WAL and closes the
    // file. Later writes fail. Safe to call twice; the destructor calls it.
    bool close(std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Writes plus syncs that the game's connection made to its files (database and WAL) since open,
    // the final checkpoint included; still readable after close().
    std::uint64_t diskWrites() const;
    std::uint64_t diskSyncs() const;

    // Test hook: while set, every write and sync of the game's connection fails with that fault.
    void simulateDiskFault(DiskFault fault);

    CheckpointStats checkpointStats() const;

    const std::filesystem::path& file() const { return file_; }

    // A separate read-only connection on what the file on disk holds (including its WAL).
    static std::optional<Value> readFromDisk(const std::filesystem::path& saveDir, std::string_view key);
    // Every value the file on disk holds; none when there is no readable file.
    static std::optional<Values> readAllFromDisk(const std::filesystem::path& saveDir);
    // True when `PRAGMA integrity_check` on the file reports ok.
    static bool integrityOk(const std::filesystem::path& saveDir);

    static std::filesystem::path fileIn(const std::filesystem::path& saveDir) { return saveDir / "save.db"; }

private:
    SaveStore() = default;

    bool openConnections(std::string& error);
    bool startCheckpointer(std::chrono::milliseconds period, std::string& error);
    void stopCheckpointer();
    void checkpointLoop(std::chrono::milliseconds period);
    bool fail(std::string& error, std::string_view what);
    void closeConnections();

    std::filesystem::path file_;
    Values loaded_;

    std::unique_ptr<CountingVfs> vfs_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;

    // The background checkpoint connection is used only by checkpointThread_ between its start and
    // its join; close() interrupts a checkpoint in progress so that stopping is prompt.
    sqlite3* checkpointDb_ = nullptr;
    std::thread checkpointThread_;
    mutable std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool stopCheckpointer_ = false;        // guarded by checkpointMutex_
    CheckpointStats checkpointStats_;      // guarded by checkpointMutex_
};

}  // namespace engine
