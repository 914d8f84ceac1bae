#pragma once
// Stored settings: the game's integers and texts under string keys, kept in memory and made
// durable by flush() through a SaveStore.
//
// A read returns the last value written in this run. flush() hands the keys changed since the
// last flush to the store's writer thread as one write and returns without waiting for the disk
// or for the store's lock;
// it hands nothing at all when none changed (writing a key's current value again is not a
// change). A write that fails stays with the store and goes with the next flush; the flush after
// the failure reports it as one error line. A store that could not be opened at start is tried
// again at every flush that has changes, each failed try one error line, so that the changes are
// saved once the disk allows. Destruction hands nothing over (a process that ends without
// quitting loses what it did not flush); quit() does.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

#include "engine/settings/save_store.hpp"
#include "platform/services.hpp"

namespace engine {

class StoredSettings final : public platform::Settings {
public:
    using Value = SaveStore::Value;

    // `store` may be null: the settings then live in memory only and every flush succeeds.
    StoredSettings(std::unique_ptr<SaveStore> store, platform::Log& log);

    // Opens the store of `saveDir`, logging each of its problems as an error line. If no store
    // can be had, later flushes try again with the same options.
    static std::unique_ptr<StoredSettings> open(const std::filesystem::path& saveDir, platform::Log& log,
                                                std::chrono::milliseconds checkpointPeriod =
                                                    SaveStore::kDefaultCheckpointPeriod);
    static std::unique_ptr<StoredSettings> open(const std::filesystem::path& saveDir, platform::Log& log,
                                                const SaveStore::Options& options);

    ~StoredSettings() override;
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    std::int32_t getInt(std::string_view key) const override;
    void setInt(std::string_view key, std::int32_t value) override;
    std::string getText(std::string_view key) const override;
    void setText(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) const override;
    void flush() override;

    // The clean quit: a last flush, every write finished, then the store's final checkpoint and
    // close. The settings stay readable and writable afterwards, in memory only.
    void quit();

    // Waits until the store has tried every write handed to it, logs what failed, and returns
    // lastFlushOk(). For tests and tools; the game never waits.
    bool waitForWrites();

    // For tests and the harness.
    // False while the changes of a flush wait for a write that failed (or for a store to open).
    bool lastFlushOk() const { return lastFlushOk_; }
    // Flushes whose changes went to the store so far, and of those, the ones whose changes are in
    // the file (safe from a killed process).
    std::uint64_t flushesHandedOver() const { return handedOver_; }
    std::uint64_t flushesWritten() const;
    // Keys changed since the last flush.
    std::size_t pendingCount() const { return pending_.size(); }
    bool isPending(std::string_view key) const { return std::binary_search(pending_.begin(), pending_.end(), key); }
    SaveStore* store() const { return store_.get(); }
    // Every value of this run, flushed or not.
    const SaveStore::Values& values() const { return values_; }

private:
    void set(std::string_view key, Value value);
    // Logs the failed writes the store reported.
    void report(const std::vector<SaveStore::Failure>& failures, bool failing);
    // Tries to open the store again; false, with one error line, when it still cannot be had.
    bool reopen();

    std::unique_ptr<SaveStore> store_;
    platform::Log& log_;
    SaveStore::Values values_;
    // Keys changed since the last flush, in key order; a sorted list rather than a set, so that a
    // frame's few keys reuse its room instead of allocating a node each.
    std::vector<std::string> pending_;
    bool lastFlushOk_ = true;
    // Set when the store is to be opened again at the next flush with changes.
    bool reopenAtFlush_ = false;
    bool unwritable_ = false;  // the save file reads but cannot be written: nothing is saved this run
    std::filesystem::path saveDir_;
    SaveStore::Options options_;
    std::uint64_t handedOver_ = 0;     // also the store's number of the last write posted
    std::uint64_t writtenAtQuit_ = 0;
};

}  // namespace engine
