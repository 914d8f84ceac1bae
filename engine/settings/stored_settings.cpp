/*
 * Reads are answered from a map in memory, while a sorted key list records which entries changed
 * since the last flush. A flush copies the current values of those keys into one batch, empties
 * the list and posts the batch, so a key set five times between flushes goes out once, with its
 * last value. Without a store the object is in one of three states: plain memory, where flushes
 * succeed; unwritable, where flushes fail and drop the list; or waiting to reopen, where the list
 * is kept until an open succeeds.
 */
#include "engine/settings/stored_settings.hpp"

#include <algorithm>

#include <utility>
#include <vector>

namespace engine {

StoredSettings::StoredSettings(std::unique_ptr<SaveStore> store, platform::Log& log)
    : store_(std::move(store)), log_(log) {
    if (store_) values_ = store_->loaded();
}

std::unique_ptr<StoredSettings> StoredSettings::open(const std::filesystem::path& saveDir, platform::Log& log,
                                                     std::chrono::milliseconds checkpointPeriod) {
    SaveStore::Options options;
    options.checkpointPeriod = checkpointPeriod;
    return open(saveDir, log, options);
}

std::unique_ptr<StoredSettings> StoredSettings::open(const std::filesystem::path& saveDir, platform::Log& log,
                                                     const SaveStore::Options& options) {
    std::vector<std::string> problems;
    std::optional<SaveStore::Values> unwritable;
    std::unique_ptr<SaveStore> store = SaveStore::open(saveDir, problems, options, &unwritable);
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // Only the last problem carries the note, and only when neither a store nor the file's
        // values came back, which is the case that sets reopenAtFlush_ below. With three problems
        // and no store, i = 2 gets it.
        const bool fatal = !store && !unwritable && i + 1 == problems.size();
        log.error(fatal ? problems[i] + "; settings are kept in memory, and each flush with changes tries the file again"
                        : problems[i]);
    }
    auto settings = std::make_unique<StoredSettings>(std::move(store), log);
    if (unwritable) {
        // Said once, above: the run plays with the file's values and writes none of its changes.
        settings->values_ = std::move(*unwritable);
        settings->unwritable_ = true;
    } else if (!settings->store_) {
        settings->reopenAtFlush_ = true;
        settings->saveDir_ = saveDir;
        settings->options_ = options;
    }
    return settings;
}

StoredSettings::~StoredSettings() = default;

// A missing key and a key that holds text both read as 0, so only hasKey() tells a stored 0 from
// an absent one.
std::int32_t StoredSettings::getInt(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return 0;
    const auto* number = std::get_if<std::int32_t>(&found->second);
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
        found->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    // Inserting at the lower bound keeps the list sorted and free of duplicates, which isPending()
    // relies on for its binary search. With "a" and "c" pending, setting "b" inserts at index 1,
    // and changing "c" again inserts nothing.
    const auto at = std::lower_bound(pending_.begin(), pending_.end(), key);
    if (at == pending_.end() || *at != key) pending_.emplace(at, key);
}

void StoredSettings::report(const std::vector<SaveStore::Failure>& failures, bool failing) {
    for (const SaveStore::Failure& failure : failures) {
        log_.error("stored settings: flush failed, " + std::to_string(failure.changes) +
                   " change(s) kept for the next flush: " + failure.error);
    }
    // This follows `failing` and not the list: an empty list with `failing` set logs nothing but
    // still leaves the flag false.
    lastFlushOk_ = !failing;
}

bool StoredSettings::reopen() {
    std::vector<std::string> problems;
    // This runs in a frame: a file locked by another process is a failed flush, not a wait.
    SaveStore::Options options = options_;
    options.lockWait = std::chrono::milliseconds(0);
    std::unique_ptr<SaveStore> store = SaveStore::open(saveDir_, problems, options);
    if (!store) {
        std::string why;
        for (const std::string& problem : problems) why += (why.empty() ? "" : "; ") + problem;
        log_.error("stored settings: flush failed, " + std::to_string(pending_.size()) +
                   " change(s) kept for the next flush: " + why);
        return false;
    }
    for (const std::string& problem : problems) log_.error(problem);
    store_ = std::move(store);
    reopenAtFlush_ = false;
    return true;
}

void StoredSettings::flush() {
    if (!store_) {
        if (unwritable_) {
            pending_.clear();
            lastFlushOk_ = false;
            return;
        }
        if (!reopenAtFlush_) {
            pending_.clear();
            lastFlushOk_ = true;
            return;
        }
        // With nothing changed no open is tried, and lastFlushOk_ keeps the result of the previous
        // flush.
        if (pending_.empty()) return;
        if (!reopen()) {
            lastFlushOk_ = false;
            return;
        }
    }
    // An empty list still goes: a write that failed then goes again, so that it lands once the
    // disk allows.
    std::vector<SaveStore::Change> changes;
    changes.reserve(pending_.size());
    // The lookup cannot miss, because set() stores the value before it lists the key and no code
    // here erases from values_. The value is copied, so a later set() does not alter the posted
    // batch.
    for (const std::string& key : pending_) changes.emplace_back(key, values_.find(key)->second);
    pending_.clear();
    SaveStore::Handover handover = store_->tryPost(std::move(changes));
    if (handover.number != 0) ++handedOver_;
    // If the store reports nothing, lastFlushOk_ stays as it was.
    if (handover.reported) report(handover.failures, handover.failing);
}

bool StoredSettings::waitForWrites() {
    if (!store_) return lastFlushOk_;
    store_->settle();
    report(store_->takeFailures(), store_->failing());
    return lastFlushOk_;
}

std::uint64_t StoredSettings::flushesWritten() const { return store_ ? store_->written() : writtenAtQuit_; }

// The flush comes first because it may still reopen a store for pending changes. Clearing
// reopenAtFlush_ afterwards sends later flushes down the memory-only branch. The written count is
// saved before the store is released, since flushesWritten() has no other source after that. A
// second call finds no store and returns early.
void StoredSettings::quit() {
    flush();
    reopenAtFlush_ = false;
    if (!store_) return;
    waitForWrites();
    std::string error;
    if (!store_->close(error)) log_.error("stored settings: closing the save file failed: " + error);
    writtenAtQuit_ = store_->written();
    store_.reset();
}

}  // namespace engine
