#include "platform/registry.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/vehicle_kit.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CITYLINE_POOL_POISON(slot, size) ASAN_POISON_MEMORY_REGION(slot, size)
#define CITYLINE_POOL_UNPOISON(slot, size) ASAN_UNPOISON_MEMORY_REGION(slot, size)
#else
#define CITYLINE_POOL_POISON(slot, size) static_cast<void>(0)
#define CITYLINE_POOL_UNPOISON(slot, size) static_cast<void>(0)
#endif

namespace platform {

// Under AddressSanitizer a slot not in use is poisoned, so a pointer kept past the end of what sat
// there fails as a use after free would, though the pool keeps the memory.

ClassPool::ClassPool(std::size_t size, std::size_t alignment)
    : slotSize_((size + alignment - 1) / alignment * alignment), alignment_(alignment) {}

// Runs no destructors of objects still in the slots; it only gives back the memory.
ClassPool::~ClassPool() {
    for (void* block : blocks_) {
        CITYLINE_POOL_UNPOISON(block, slotSize_ * kSlotsPerBlock);
        ::operator delete(block, std::align_val_t{alignment_});
    }
}

void* ClassPool::allocate() {
    void* slot = nullptr;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        // The counter starts at kSlotsPerBlock, so the first call makes a block too; after that,
        // one follows whenever 256 slots are used up.
        if (nextInBlock_ == kSlotsPerBlock) {
            blocks_.push_back(::operator new(slotSize_ * kSlotsPerBlock, std::align_val_t{alignment_}));
            CITYLINE_POOL_POISON(blocks_.back(), slotSize_ * kSlotsPerBlock);
            nextInBlock_ = 0;
        }
        slot = static_cast<char*>(blocks_.back()) + slotSize_ * nextInBlock_++;
    }
    CITYLINE_POOL_UNPOISON(slot, slotSize_);
    return slot;
}

void ClassPool::release(void* slot) {
    // The object must already be destroyed. The free list holds the pointer outside the slot, so
    // poisoning the slot does not disturb it.
    free_.push_back(slot);
    CITYLINE_POOL_POISON(slot, slotSize_);
}

namespace {

// The numbers of the classes of the registries that exist, handed out and given back under the lock.
std::mutex classesNumbering;
std::uint32_t classesNumbered = 0;
std::vector<std::uint16_t>& freeClassNumbers() {
    static auto* numbers = new std::vector<std::uint16_t>;
    return *numbers;
}

}  // namespace

static_assert(decltype(classes::table)::kLimit <= 65536, "a class's number fits the component's 16 bits");

std::uint16_t Registry::numberClass(const ClassInfo& info) {
    const std::lock_guard lock(classesNumbering);
    std::uint32_t number = 0;
    if (!freeClassNumbers().empty()) {
        number = freeClassNumbers().back();
        freeClassNumbers().pop_back();
    } else {
        if (classesNumbered + 1 >= classes::table.kLimit) throw std::length_error("too many behaviour classes at once");
        number = ++classesNumbered;
    }
    classes::table.set(number, &info);
    return static_cast<std::uint16_t>(number);
}

void Registry::releaseNumber(std::uint16_t number) {
    const std::lock_guard lock(classesNumbering);
    classes::table.set(number, nullptr);
    freeClassNumbers().push_back(number);
}

Registry::~Registry() {
    for (const auto& info : classes_) {
        info->prototype.reset();  // its deleter reads its class by number
        if (info->number != 0) releaseNumber(info->number);
    }
}

const ClassInfo* Registry::find(std::string_view name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(const std::type_info& type) const {
    const auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

const std::vector<const ClassInfo*>& Registry::inOrder() const {
    // Adding a class clears the cache, so the sizes differ until the next call here rebuilds it.
    if (sorted_.size() != classes_.size()) {
        sorted_.clear();
        for (const auto& info : classes_) sorted_.push_back(info.get());
        // Stability keeps registration order among equals: orders 0, -5, 0 run as second, first,
        // third.
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const ClassInfo* a, const ClassInfo* b) { return a->order < b->order; });
    }
    return sorted_;
}

void Registry::resetStatics() const {
    for (const auto& info : classes_) {
        if (info->resetStatics) info->resetStatics();
    }
    // The kits' settings for the whole game start each run as the game's statics do.
    VehicleKit::getOut = false;
}

}  // namespace platform
