/*
 * Serves reads from an in-memory map and sends changed keys to the save store in batches. A setter
 * updates the map and marks the key in pending_; flush() looks up each marked key's value only
 * then, so several writes to one key between flushes reach the store as one change holding the
 * latest value.
 */
#include "engine/stored_settings.hpp"

#include <utility>
#include <vector>

namespace engine {

StoredSettings::StoredSettings(std::unique_ptr<SaveStore> store, platform::Log& log)
    : store_(std::move(store)), log_(log) {
    // Loaded values bypass set(), so they are not pending and a first flush without changes writes
    // nothing.
    if (store_) values_ = store_->loaded();
}

std::unique_ptr<StoredSettings> StoredSettings::open(const std::filesystem::path& saveDir, platform::Log& log,
                                                     std::chrono::milliseconds checkpointPeriod) {
    std::vector<std::string> problems;
    std::unique_ptr<SaveStore> store = SaveStore::open(saveDir, problems, checkpointPeriod);
    for (const std::string& problem : problems) log.error(problem);
    return std::make_unique<StoredSettings>(std::move(store), log);
}

StoredSettings::~StoredSettings() = default;

std::int32_t StoredSettings::getInt(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return 0;
    const auto* number = std::get_if<std::int32_t>(&found->second);
    // Text under this key reads as 0, just as a missing key does; hasKey() tells a stored 0 from a
    // missing key.
    return number ? *number : 0;
}

std::string StoredSettings::getText(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return {};
    const auto* text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

bool StoredSettings::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void StoredSettings::setInt(std::string_view key, std::int32_t value) { set(key, Value(value)); }

void StoredSettings::setText(std::string_view key, std::string_view value) { set(key, Value(std::string(value))); }

void StoredSettings::set(std::string_view key, Value value) {
    auto found = values_.find(key);
    if (found != values_.end()) {
        // The same value (and kind) again changes nothing, so a game that writes its state every
        // frame still leaves idle frames without disk writes.
        if (found->second == value) return;
        // The kind may change too: after setInt("a", 5), setText("a", "x") makes getInt("a")
        // return 0.
        found->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    if (pending_.find(key) == pending_.end()) pending_.emplace(key);
}

void StoredSettings::flush() {
    if (pending_.empty()) {
        lastFlushOk_ = true;
        return;
    }
    if (!store_) {
        pending_.clear();
        lastFlushOk_ = true;
        return;
    }
    std::vector<SaveStore::Change> changes;
    changes.reserve(pending_.size());
    // The lookup needs no end() check: set() stores a value before marking its key, and nothing
    // here erases from values_.
    for (const std::string& key : pending_) changes.emplace_back(key, values_.find(key)->second);

    std::string error;
    lastFlushOk_ = store_->write(changes, error);
    if (lastFlushOk_) {
        pending_.clear();
    } else {
        log_.error("stored settings: flush failed, " + std::to_string(changes.size()) +
                   " change(s) kept for the next flush: " + error);
    }
}

void StoredSettings::quit() {
    flush();
    // A repeated quit() stops here, because the first one reset store_.
    if (!store_) return;
    std::string error;
    if (!store_->close(error)) log_.error("stored settings: closing the save file failed: " + error);
    // The store is dropped even when closing failed, so later flushes take the memory-only branch.
    store_.reset();
}

}  // namespace engine
