/*
 * Runs as a small state machine in onFrame: find the projector, build a material if it has none,
 * then refresh the numbers and advance the image timer. Each stage returns early until its needs
 * are met, so setup is retried on later frames. Both build and the timer put textures on through
 * show.
 */
#include "effects/caustics_projector.hpp"

#include <string>

namespace game {
namespace {

// Handed to the binder as the condition on images, since build starts with image 0.
bool atLeastOne(const platform::List<std::shared_ptr<const platform::Texture>>& images) { return !images.empty(); }

}  // namespace

void causticsProjector::bind(platform::Binder<causticsProjector>& b) {
    b.field("images", &causticsProjector::images)
        .accepting("a list of at least one texture", atLeastOne)
        .field("Delay", &causticsProjector::Delay)
        .field("curImage", &causticsProjector::curImage)
        .field("curTime", &causticsProjector::curTime)
        .field("setParameters", &causticsProjector::setParameters)
        .field("CausticIntensity", &causticsProjector::CausticIntensity)
        .field("HeightCut", &causticsProjector::HeightCut)
        .field("UnderWaterCut", &causticsProjector::UnderWaterCut)
        .field("CausticsSize", &causticsProjector::CausticsSize)
        .field("UpdateProjector", &causticsProjector::UpdateProjector);
}

// Needs p to hold a material already, as it writes straight through it.
bool causticsProjector::show(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= images.size()) {
        log().error("causticsProjector on '" + gameObject().path() + "': no image " + std::to_string(index) + " among the " +
                    std::to_string(images.size()) + " of 'images'");
        return false;
    }
    p->material()->setTexture("_Caustic", images[static_cast<std::size_t>(index)]);
    return true;
}

void causticsProjector::build() {
    const auto shader = runtime().shaders().find(kShader);
    if (!shader) {
        log().error("causticsProjector on '" + gameObject().path() + "': the build has no shader '" + std::string(kShader) + "'");
        return;
    }
    std::shared_ptr<platform::Material> material = platform::createMaterial(*shader);
    material->name = kMaterialName;
    // Must come before show(0), which reaches the material through p.
    p->setMaterial(material);
    show(0);
    material->setFloat("_CausticsScale", CausticsSize);
    material->setFloat(kIntensity, CausticIntensity);
    material->setColour("_CausticColor", {1.0f, 1.0f, 1.0f, 1.0f});
    material->setFloat("_HeightCut", HeightCut);
    material->setFloat("_UnderwaterCut", UnderWaterCut);
}

void causticsProjector::onFrame() {
    // A request made before the projector is found stays set until p exists; clearing the material
    // then lets the build step below run in this same frame.
    if (UpdateProjector && p) {
        UpdateProjector = false;
        p->setMaterial(nullptr);
        log().info("Projector updated !");
    }
    if (!p) {
        p = gameObject().getComponent<platform::Projector>();
        return;
    }
    // If the shader is missing, the material stays null, so the build is tried again next frame.
    if (!p->material()) build();
    const std::shared_ptr<platform::Material> material = p->material();
    if (!material) return;
    if (setParameters) {
        material->setFloat("_HeightCut", HeightCut);
        material->setFloat("_UnderwaterCut", UnderWaterCut);
        material->setFloat("_CausticsScale", CausticsSize);
        material->setFloat(kIntensity, CausticIntensity);
    }
    curTime += time().frameTime();
    // A Delay of 0 passes this test every frame, giving one image per frame.
    if (curTime >= Delay) {
        curTime = 0.0f;  // the overshoot is dropped
        // With three images, index 2 wraps to 0 because 2 + 1 >= 3. If show fails, curImage stays
        // as it is.
        if (show(curImage)) curImage = static_cast<std::size_t>(curImage) + 1 >= images.size() ? 0 : curImage + 1;
    }
}

}  // namespace game
