#pragma once
// Takes the display kit's selected-object display on its object each time it is shown; its other
// settings are carried for the scene and not used.

#include <cstdint>
#include <string>

#include "platform/binder.hpp"
#include "platform/display_kit.hpp"
#include "platform/list.hpp"

namespace game {

class DisplayFrame : public platform::Behaviour {
public:
    platform::Ref<platform::SelectedObjectDisplay> displaySelectdObjects;
    std::string clip;  // the animation clip, by name
    float framePosition = 0.0f;
    platform::List<platform::Ref<platform::SceneObject>> frames;

    static void bind(platform::Binder<DisplayFrame>& b);

    void onEnable() override;

private:
    std::int32_t frameCount = 0;
    std::int32_t frameIndex = 0;
};

}  // namespace game
