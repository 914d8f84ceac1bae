#pragma once
// A list of pointers for the lists every scene object carries (its children, its components): InPlace
// words, which hold up to InPlace items themselves, so that an object with a behaviour and a collider
// (InPlace 2) or with one child (InPlace 1) needs no heap block for them. Past that the items sit in
// one heap block that grows by doubling, as a vector's do, and starts with the list's size and
// capacity; the order of the items is kept.
//
// The list keeps no count of its own: the items are pointers to objects, never null and never odd
// (what they point at is at least two-aligned), so while they are in place the count is the number
// of leading words that are not null, and the first word with its lowest bit set is the heap block.
// An item that is null or odd is refused.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

template <typename T, std::size_t InPlace = 1>
class CompactList {
    static_assert(InPlace >= 1, "at least one item in place: the first word names the heap block");
    static_assert(sizeof(T) == sizeof(std::uintptr_t) && alignof(T) == alignof(std::uintptr_t),
                  "an item is a pointer, or holds one and nothing more");
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                  "items move when the list grows or loses one");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CompactList() noexcept { std::memset(room_, 0, sizeof room_); }
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    ~CompactList() {
        clear();
        if (onHeap()) ::operator delete(block());
    }

    size_type size() const noexcept {
        if (onHeap()) return block()->size;
        size_type count = 0;
        while (count < InPlace && word(count) != 0) ++count;
        return count;
    }
    bool empty() const noexcept { return word(0) == 0; }
    size_type capacity() const noexcept { return onHeap() ? block()->capacity : InPlace; }

    T* data() noexcept { return onHeap() ? heapItems() : placeItems(); }
    const T* data() const noexcept { return onHeap() ? heapItems() : placeItems(); }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    T& operator[](size_type index) noexcept { return data()[index]; }
    const T& operator[](size_type index) const noexcept { return data()[index]; }
    const T& at(size_type index) const {
        if (index >= size()) throw std::out_of_range("CompactList::at");
        return data()[index];
    }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size() - 1]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    void reserve(size_type count) {
        if (count > capacity()) grow(count);
    }
    void push_back(T item) {
        const std::uintptr_t bits = bitsOf(item);
        if (bits == 0 || (bits & 1u) != 0) throw std::invalid_argument("CompactList holds only pointers that are not null nor odd");
        const size_type count = size();
        if (count == capacity()) grow(2 * count);
        ::new (static_cast<void*>(data() + count)) T(std::move(item));
        if (onHeap()) ++block()->size;
    }
    // Removes the item at `at`, keeping the order of the rest; returns the place after it.
    iterator erase(const_iterator at) {
        T* items = data();
        const auto index = static_cast<size_type>(at - items);
        const size_type count = size();
        for (size_type i = index; i + 1 < count; ++i) items[i] = std::move(items[i + 1]);
        shrinkTo(count - 1);
        return data() + index;
    }
    // Removes every item that `doomed` picks, keeping the order of the rest; returns how many went.
    template <typename Pred>
    size_type eraseIf(Pred doomed) {
        T* items = data();
        const size_type count = size();
        size_type kept = 0;
        for (size_type i = 0; i < count; ++i) {
            if (doomed(items[i])) continue;
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
        shrinkTo(kept);
        return count - kept;
    }
    // Removes every item; the room stays, as a vector's does.
    void clear() noexcept { shrinkTo(0); }

private:
    // The heap block's head; the items follow it.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    static_assert(sizeof(Block) % alignof(T) == 0, "the items follow the head aligned");

    static std::uintptr_t bitsOf(const T& item) noexcept {
        std::uintptr_t bits = 0;
        std::memcpy(&bits, static_cast<const void*>(&item), sizeof bits);
        return bits;
    }
    std::uintptr_t word(size_type index) const noexcept {
        std::uintptr_t bits = 0;
        std::memcpy(&bits, room_ + index * sizeof bits, sizeof bits);
        return bits;
    }
    void setWord(size_type index, std::uintptr_t bits) noexcept { std::memcpy(room_ + index * sizeof bits, &bits, sizeof bits); }
    bool onHeap() const noexcept { return (word(0) & 1u) != 0; }
    Block* block() const noexcept { return reinterpret_cast<Block*>(word(0) & ~std::uintptr_t{1}); }
    T* heapItems() const noexcept { return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(block()) + sizeof(Block)); }
    T* placeItems() noexcept { return reinterpret_cast<T*>(room_); }
    const T* placeItems() const noexcept { return reinterpret_cast<const T*>(room_); }

    // Ends the items from `count` on; in place, their words go back to null, which ends the count.
    void shrinkTo(size_type count) noexcept {
        T* items = data();
        const size_type was = size();
        for (size_type i = was; i > count; --i) items[i - 1].~T();
        if (onHeap()) {
            block()->size = static_cast<std::uint32_t>(count);
        } else {
            for (size_type i = count; i < was; ++i) setWord(i, 0);
        }
    }

    void grow(size_type count) {
        if (count < InPlace + 1) count = InPlace + 1;
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("CompactList grows too long");
        auto* fresh = static_cast<Block*>(::operator new(sizeof(Block) + count * sizeof(T)));
        T* to = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(fresh) + sizeof(Block));
        T* items = data();
        const size_type was = size();
        for (size_type i = 0; i < was; ++i) {
            ::new (static_cast<void*>(to + i)) T(std::move(items[i]));
            items[i].~T();
        }
        if (onHeap()) ::operator delete(block());
        fresh->size = static_cast<std::uint32_t>(was);
        fresh->capacity = static_cast<std::uint32_t>(count);
        std::memset(room_, 0, sizeof room_);
        setWord(0, reinterpret_cast<std::uintptr_t>(fresh) | 1u);
    }

    // In place, the items themselves (null words past the last); on the heap, the block's address
    // with its lowest bit set in the first word.
    alignas(T) unsigned char room_[InPlace * sizeof(T)];
};

}  // namespace platform
