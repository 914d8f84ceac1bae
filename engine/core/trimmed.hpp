#pragma once
// Vectors grow by doubling and never give room back: one filled in a burst (a scene's colliders at
// load, the statics waiting for a rebuild of the grid) may hold up to twice what it needs for the
// rest of the run. Trimming gives the room back at a point the owner already pays for the whole
// array (a rebuild, an update after many additions), keeping an eighth to spare so that the next
// few additions do not copy the array again.

#include <cstddef>
#include <iterator>
#include <vector>

namespace engine {

template <typename T>
void trimCapacity(std::vector<T>& items) {
    const std::size_t size = items.size();
    if (items.capacity() <= size + size / 4 + 16) return;
    std::vector<T> fitted;
    fitted.reserve(size + size / 8 + 8);
    fitted.insert(fitted.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.swap(fitted);
}

// Scratch that only a rare pass uses (a rebuild): let go of its room until the next one.
template <typename T>
void releaseScratch(std::vector<T>& items) {
    std::vector<T>().swap(items);
}

}  // namespace engine
