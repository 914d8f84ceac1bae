#pragma once
// Stored settings: the game's integers and texts under string keys, kept in memory and made
// durable by flush() through a SaveStore.
//
// A read returns the last value written in this run. flush() writes the keys changed since the last
// successful flush as one transaction, and nothing at all (not one SQL statement) when none
// changed; writing a key's current value again is not a change. A failed flush is one error line,
// and its changes stay pending for the next flush. Destruction does not flush (a process that
// ends without quitting loses what it did not flush); quit() does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/save_store.hpp"
#include "platform/services.hpp"

namespace engine {

class StoredSettings final : public platform::Settings {
public:
    using Value = SaveStore::Value;

    // `store` may be null: the settings then live in memory only and every flush succeeds.
    StoredSettings(std::unique_ptr<SaveStore> store, platform::Log& log);

    // Opens the store of `saveDir`, logging each of its problems as an error line.
    static std::unique_ptr<StoredSettings> open(const std::filesystem::path& saveDir, platform::Log& log,
                                                std::chrono::milliseconds checkpointPeriod =
                                                    SaveStore::kDefaultCheckpointPeriod);

    ~StoredSettings() override;
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    std::int32_t getInt(std::string_view key) const override;
    void setInt(std::string_view key, std::int32_t value) override;
    std::string getText(std::string_view key) const override;
    void setText(std::string_view key, std::string_view value) override;
    bool hasKey(std::string_view key) const override;
    void flush() override;

    // The clean quit: a last flush, then the store's final checkpoint and close. The settings stay
    // readable and writable afterwards, in memory only.
    void quit();

    // For tests and the harness.
    bool lastFlushOk() const { return lastFlushOk_; }
    std::size_t pendingCount() const { return pending_.size(); }
    bool isPending(std::string_view key) const { return pending_.find(key) != pending_.end(); }
    SaveStore* store() const { return store_.get(); }
    // Every value of this run, flushed or not.
    const SaveStore::Values& values() const { return values_; }

private:
    void set(std::string_view key, Value value);

    std::unique_ptr<SaveStore> store_;
    platform::Log& log_;
    SaveStore::Values values_;
    std::set<std::string, std::less<>> pending_;  // keys changed since the last successful flush
    bool lastFlushOk_ = true;
};

}  // namespace engine
