#pragma once
// Entries by small number, for the whole program, read with no lock: the things an object or a
// component names by a number of a few bytes where a pointer would take eight (its tag, its kind,
// its behaviour class). The entries sit in chunks made as the numbers grow and kept until the
// program ends, so an entry never moves. Whoever hands out the numbers sets an entry before it
// hands out its number (under a lock of its own), so a reader that was given a number, on any
// thread, finds its entry.

#include <atomic>
#include <cstdint>

namespace platform {

template <typename T, std::uint32_t PerChunk, std::uint32_t Chunks>
class NumberedTable {
public:
    static constexpr std::uint32_t kLimit = PerChunk * Chunks;  // numbers run from 0 to kLimit - 1

    // The entry of a number that was set.
    const T* at(std::uint32_t number) const noexcept {
        return chunks_[number / PerChunk].load(std::memory_order_acquire)[number % PerChunk].load(std::memory_order_acquire);
    }
    // Sets the entry of `number` (below kLimit), making its chunk on first use. Numbers are handed
    // out under the caller's lock, which this runs under too.
    void set(std::uint32_t number, const T* entry) {
        std::atomic<std::atomic<const T*>*>& chunk = chunks_[number / PerChunk];
        std::atomic<const T*>* entries = chunk.load(std::memory_order_relaxed);
        if (!entries) {
            entries = new std::atomic<const T*>[PerChunk]();
            chunk.store(entries, std::memory_order_release);
        }
        entries[number % PerChunk].store(entry, std::memory_order_release);
    }

private:
    std::atomic<std::atomic<const T*>*> chunks_[Chunks] = {};
};

}  // namespace platform
