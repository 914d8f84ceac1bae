#pragma once
// Vectors grow by doubling and never give room back: one filled in a burst (a scene's colliders at
// load, the statics waiting for a rebuild of the grid) may hold up to twice what it needs for the
// rest of the run. These give the room back at a point where the owner already pays for the whole
// array.

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

// The items moved into an array of room for `room` of them (at least their number).
template <typename T>
void moveToRoomFor(std::vector<T>& items, std::size_t room) {
    std::vector<T> fitted;
    fitted.reserve(room);
    fitted.insert(fitted.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.swap(fitted);
}

// For an array checked often (every step): trimmed only when a quarter or more is spare, keeping an
// eighth to spare, so that the next few additions do not copy the whole array again.
template <typename T>
void trimCapacity(std::vector<T>& items) {
    const std::size_t size = items.size();
    if (items.capacity() > size + size / 4 + 16) moveToRoomFor(items, size + size / 8 + 8);
}

// For an array trimmed only by a pass that walks it whole anyway (a rebuild of the grid): exactly
// its items.
template <typename T>
void fitCapacity(std::vector<T>& items) {
    if (items.capacity() > items.size()) moveToRoomFor(items, items.size());
}

// Scratch that only a rare pass uses (a rebuild): let go of its room until the next one.
template <typename T>
void releaseScratch(std::vector<T>& items) {
    std::vector<T>().swap(items);
}

}  // namespace engine
