#pragma once
// The headless object-display kit. An options display lays out its options in three groups of its
// own, pivots, meshes and colliders (children of its object of those names); its clean-up puts the
// hierarchy back in order: it destroys the group entries whose option is gone (a mesh or collider
// beyond the number of pivots) and hides the rest, ready for the next showing. The display of a
// selected object only carries its settings.

#include <cstdint>

#include "platform/binder.hpp"
#include "platform/display_kit.hpp"

namespace engine {

class OptionsDisplayComponent final : public platform::OptionsDisplay {
public:
    // State, bound so that scenarios read it.
    std::int32_t cleanUps = 0;

    static void bind(platform::Binder<OptionsDisplayComponent>& b);

    void CleanUp() override;
};

class SelectedObjectDisplayComponent final : public platform::SelectedObjectDisplay {
public:
    platform::Ref<platform::SceneObject> target;

    static void bind(platform::Binder<SelectedObjectDisplayComponent>& b) { b.field("target", &SelectedObjectDisplayComponent::target); }
};

}  // namespace engine
