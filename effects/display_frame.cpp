/*
 * Exposes its settings to the scene and, on each enable, overwrites `displaySelectdObjects` with
 * the component on its own object, so a reference bound from the scene lasts only until then.
 */
#include "effects/display_frame.hpp"

namespace game {

void DisplayFrame::bind(platform::Binder<DisplayFrame>& b) {
    b.field("displaySelectdObjects", &DisplayFrame::displaySelectdObjects)
        .field("clip", &DisplayFrame::clip)
        .field("framePosition", &DisplayFrame::framePosition)
        .field("frames", &DisplayFrame::frames)
        .field("frameCount", &DisplayFrame::frameCount)
        .field("frameIndex", &DisplayFrame::frameIndex);
}

void DisplayFrame::onEnable() { displaySelectdObjects = gameObject().getComponent<platform::SelectedObjectDisplay>(); }

}  // namespace game
