#pragma once
// Service callbacks that run on the main loop. The ads and consent services call back on a thread
// of their own while the main loop runs frames; a behaviour's handler touches its fields, the log,
// the wallet, the time scale and the volume, all of which the main loop uses too. So the callback
// the service gets does one thing on the service's thread: it posts the handler, with copies of
// the values it was given, to the main-loop queue. The handler then runs early in the next frame,
// and only if its behaviour still exists.

#include <type_traits>

#include "platform/behaviour.hpp"

namespace game {

// A callback for the service that runs `owner.*handler(values...)` on the main loop. When the owner
// has gone by then, `orphaned(values...)` runs instead (on the main loop too).
template <typename T, typename... Args, typename Orphaned>
auto onMainLoop(T& owner, void (T::*handler)(Args...), Orphaned orphaned) {
    // Only the queue's address and the handle are read on the service's thread, never the owner.
    return [queue = &owner.runtime().mainLoop(), self = platform::Ref<T>(&owner), handler,
            orphaned](const std::remove_cvref_t<Args>&... values) {
        queue->post([self, handler, orphaned, values...] {
            if (T* live = self.getIfAlive()) {
                (live->*handler)(values...);
            } else {
                orphaned(values...);
            }
        });
    };
}

template <typename T, typename... Args>
auto onMainLoop(T& owner, void (T::*handler)(Args...)) {
    return onMainLoop(owner, handler, [](const std::remove_cvref_t<Args>&...) {});
}

}  // namespace game
