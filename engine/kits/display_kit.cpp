/*
 * Tidies an options display by hiding the group entries that still have a pivot and passing the
 * others to destroy. The pivots are counted once before the loop, so 3 pivots and 5 meshes hide
 * meshes 0 to 2 and destroy from 3 on.
 */
#include "engine/kits/display_kit.hpp"

namespace engine {

void OptionsDisplayComponent::bind(platform::Binder<OptionsDisplayComponent>& b) {
    b.field("cleanUps", &OptionsDisplayComponent::cleanUps).op("CleanUp", &OptionsDisplayComponent::CleanUp);
}

void OptionsDisplayComponent::CleanUp() {
    ++cleanUps;
    // Without a "Pivots" child the count is 0, so no mesh or collider is kept.
    platform::SceneObject* pivots = gameObject().find("Pivots");
    const std::size_t options = pivots ? pivots->childCount() : 0;
    for (const char* name : {"Pivots", "Meshes", "Colliders"}) {
        platform::SceneObject* group = gameObject().find(name);
        if (!group) continue;
        for (std::size_t i = 0; i < group->childCount(); ++i) {
            platform::SceneObject& entry = group->child(i);
            if (i >= options) {
                destroy(entry);
            } else {
                entry.setActive(false);
            }
        }
    }
}

}  // namespace engine
