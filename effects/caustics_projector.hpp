#pragma once
// Builds the material of the projector on its object, which casts an animated caustics pattern onto
// the surfaces below: it flips through `images` every `Delay` seconds and, with `setParameters`,
// keeps the material's numbers in step with its fields. `UpdateProjector` asks for a fresh material.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/binder.hpp"
#include "platform/list.hpp"
#include "platform/projector.hpp"

namespace game {

class causticsProjector : public platform::Behaviour {
public:
    platform::List<std::shared_ptr<const platform::Texture>> images;
    float Delay = 0.0f;
    std::int32_t curImage = 0;
    bool setParameters = true;
    float CausticIntensity = 0.0f;
    float HeightCut = 0.0f;
    float UnderWaterCut = 0.0f;
    float CausticsSize = 0.33f;
    bool UpdateProjector = false;

    // The caustics shader of the water effects, and the one name of its intensity property, which
    // both the material's creation and its refresh write.
    static constexpr std::string_view kShader = "WaterFX/Projector/Caustics";
    static constexpr std::string_view kIntensity = "_CausticIntensity";
    static constexpr std::string_view kMaterialName = "Caustics Material";

    static void bind(platform::Binder<causticsProjector>& b);

    void onFrame() override;

private:
    void build();
    // Puts images[index] on the material as "_Caustic"; an index outside `images` is an error line
    // and changes nothing.
    bool show(std::int32_t index);

    float curTime = 0.0f;
    platform::Ref<platform::Projector> p;
};

}  // namespace game
