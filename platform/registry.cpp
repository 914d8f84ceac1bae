#include "platform/registry.hpp"

#include <algorithm>
#include <new>

namespace platform {

ClassPool::ClassPool(std::size_t size, std::size_t alignment)
    : slotSize_((size + alignment - 1) / alignment * alignment), alignment_(alignment) {}

ClassPool::~ClassPool() {
    for (void* block : blocks_) ::operator delete(block, std::align_val_t{alignment_});
}

void* ClassPool::allocate() {
    if (!free_.empty()) {
        void* slot = free_.back();
        free_.pop_back();
        return slot;
    }
    if (nextInBlock_ == kSlotsPerBlock) {
        blocks_.push_back(::operator new(slotSize_ * kSlotsPerBlock, std::align_val_t{alignment_}));
        nextInBlock_ = 0;
    }
    return static_cast<char*>(blocks_.back()) + slotSize_ * nextInBlock_++;
}

void ClassPool::release(void* slot) { free_.push_back(slot); }

const ClassInfo* Registry::find(std::string_view name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(const std::type_info& type) const {
    const auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

const std::vector<const ClassInfo*>& Registry::inOrder() const {
    if (sorted_.size() != classes_.size()) {
        sorted_.clear();
        for (const auto& info : classes_) sorted_.push_back(info.get());
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const ClassInfo* a, const ClassInfo* b) { return a->order < b->order; });
    }
    return sorted_;
}

void Registry::resetStatics() const {
    for (const auto& info : classes_) {
        if (info->resetStatics) info->resetStatics();
    }
}

}  // namespace platform
