#pragma once
// A list of pointer-sized items for the lists every scene object carries (its children, its
// components): 16 bytes, with the first item held in place, so that an object with one component
// or one child needs no heap block for it. From a second item on the items sit in one heap block
// that grows by doubling, as a vector's do; the order of the items is kept.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

template <typename T>
class CompactList {
    static_assert(sizeof(T) <= sizeof(void*) && alignof(T) <= alignof(void*), "the first item is held in a pointer's room");
    static_assert(std::is_nothrow_move_constructible_v<T>, "items move when the list grows");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CompactList() noexcept : heap_(nullptr) {}
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    ~CompactList() {
        clear();
        if (!inPlace()) ::operator delete(heap_);
    }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return capacity_; }

    T* data() noexcept { return inPlace() ? &one_ : heap_; }
    const T* data() const noexcept { return inPlace() ? &one_ : heap_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    T& operator[](size_type index) noexcept { return data()[index]; }
    const T& operator[](size_type index) const noexcept { return data()[index]; }
    const T& at(size_type index) const {
        if (index >= size_) throw std::out_of_range("CompactList::at");
        return data()[index];
    }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }

    void reserve(size_type count) {
        if (count > capacity_) grow(count);
    }
    void push_back(T item) {
        if (size_ == capacity_) grow(2 * static_cast<size_type>(capacity_));
        ::new (static_cast<void*>(data() + size_)) T(std::move(item));
        ++size_;
    }
    // Removes the item at `at`, keeping the order of the rest; returns the place after it.
    iterator erase(const_iterator at) {
        T* items = data();
        const auto index = static_cast<size_type>(at - items);
        for (size_type i = index; i + 1 < size_; ++i) items[i] = std::move(items[i + 1]);
        items[--size_].~T();
        return items + index;
    }
    // Removes every item that `doomed` picks, keeping the order of the rest; returns how many went.
    template <typename Pred>
    size_type eraseIf(Pred doomed) {
        T* items = data();
        size_type kept = 0;
        for (size_type i = 0; i < size_; ++i) {
            if (doomed(items[i])) continue;
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
        const size_type removed = size_ - kept;
        while (size_ > kept) items[--size_].~T();
        return removed;
    }
    // Removes every item; the room stays, as a vector's does.
    void clear() noexcept {
        T* items = data();
        while (size_ > 0) items[--size_].~T();
    }

private:
    bool inPlace() const noexcept { return capacity_ == 1; }

    void grow(size_type count) {
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("CompactList grows too long");
        T* fresh = static_cast<T*>(::operator new(count * sizeof(T)));
        T* items = data();
        for (size_type i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(items[i]));
            items[i].~T();
        }
        if (!inPlace()) ::operator delete(heap_);
        heap_ = fresh;
        capacity_ = static_cast<std::uint32_t>(count);
    }

    // While the capacity is 1 the list holds its one item (if any) in `one_`; beyond, in `heap_`.
    union {
        T one_;
        T* heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};

}  // namespace platform
