/*
 * Translates between key names and codes through one table, turns queued input into the state of a
 * frame, and hands posted work over to the main loop. Input state changes only in
 * EngineInput::beginFrame, so between two calls every reader sees the same keys and touches.
 */
#include "engine/core/services.hpp"

#include <array>
#include <utility>

namespace engine {
namespace {

// The names view string literals, so what keyName returns stays valid for the whole run.
struct KeyEntry {
    std::string_view name;
    int code;
};

// Codes follow ASCII for printable keys, as engines commonly number them.
constexpr std::array kKeys{
    KeyEntry{"Backspace", 8},  KeyEntry{"Tab", 9},          KeyEntry{"Return", 13},      KeyEntry{"Escape", 27},
    KeyEntry{"Space", 32},     KeyEntry{"0", 48},           KeyEntry{"1", 49},           KeyEntry{"2", 50},
    KeyEntry{"3", 51},         KeyEntry{"4", 52},           KeyEntry{"5", 53},           KeyEntry{"6", 54},
    KeyEntry{"7", 55},         KeyEntry{"8", 56},           KeyEntry{"9", 57},           KeyEntry{"a", 97},
    KeyEntry{"b", 98},         KeyEntry{"c", 99},           KeyEntry{"d", 100},          KeyEntry{"e", 101},
    KeyEntry{"f", 102},        KeyEntry{"g", 103},          KeyEntry{"h", 104},          KeyEntry{"i", 105},
    KeyEntry{"j", 106},        KeyEntry{"k", 107},          KeyEntry{"l", 108},          KeyEntry{"m", 109},
    KeyEntry{"n", 110},        KeyEntry{"o", 111},          KeyEntry{"p", 112},          KeyEntry{"q", 113},
    KeyEntry{"r", 114},        KeyEntry{"s", 115},          KeyEntry{"t", 116},          KeyEntry{"u", 117},
    KeyEntry{"v", 118},        KeyEntry{"w", 119},          KeyEntry{"x", 120},          KeyEntry{"y", 121},
    KeyEntry{"z", 122},        KeyEntry{"Delete", 127},     KeyEntry{"UpArrow", 273},    KeyEntry{"DownArrow", 274},
    KeyEntry{"RightArrow", 275}, KeyEntry{"LeftArrow", 276}, KeyEntry{"RightShift", 303}, KeyEntry{"LeftShift", 304},
    KeyEntry{"RightControl", 305}, KeyEntry{"LeftControl", 306}, KeyEntry{"RightAlt", 307}, KeyEntry{"LeftAlt", 308},
};

}  // namespace

// The match is exact and case-sensitive: "a" gives 97, "A" gives -1.
int keyCode(std::string_view name) {
    for (const auto& key : kKeys) {
        if (key.name == name) return key.code;
    }
    return -1;
}

std::string_view keyName(int code) {
    for (const auto& key : kKeys) {
        if (key.code == code) return key.name;
    }
    return {};
}

void EngineInput::beginFrame() {
    pressed_.clear();
    for (const auto& event : queuedKeys_) {
        if (event.down) {
            // insert reports whether the key was newly added, so a repeated down event for a held
            // key is no new press. Down and up queued for the same frame leave the key pressed but
            // not held.
            if (held_.insert(event.code).second) pressed_.insert(event.code);
        } else {
            held_.erase(event.code);
        }
    }
    queuedKeys_.clear();
    // A touch lasts one frame: it begins, and ends before the next.
    touches_.clear();
    // Ids run on across frames, so a new touch is not mistaken for an earlier one.
    for (const auto& position : queuedTouches_) touches_.push_back({nextTouchId_++, position, platform::TouchPhase::Began});
    queuedTouches_.clear();
}

void EngineMainLoop::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

std::vector<std::function<void()>> EngineMainLoop::take() {
    std::lock_guard lock(mutex_);
    // Empties the queue under the lock, so the caller can run the work without holding it; work
    // that posts more then waits for the next take instead of deadlocking.
    return std::exchange(queue_, {});
}

}  // namespace engine
