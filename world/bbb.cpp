/*
 * Polls the first touch on each frame and casts a ray only while its phase is Began, so a held or
 * dragged finger casts none.
 */
#include "world/bbb.hpp"

#include "platform/physics.hpp"

namespace game {

void bbb::bind(platform::Binder<bbb>& /*b*/) {}

void bbb::onFrame() {
    if (input().touchCount() == 0) return;
    const platform::Touch first = input().touch(0);
    if (first.phase != platform::TouchPhase::Began) return;
    if (const auto hit = runtime().raycastFromScreen(first.position)) {
        [[maybe_unused]] const platform::Ref<platform::Collider>& touched = hit->collider;
    }
}

}  // namespace game
