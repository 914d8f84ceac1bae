/*
 * Registers the projector and point light kinds, each with a binder and a describe function. The
 * binder pairs a property's name with a getter and a setter and, for the light, with a test of the
 * values accepted and the wording of what is expected. The describe functions turn a component's
 * present state into one line of text.
 */
#include "engine/render/projectors.hpp"

#include <sstream>
#include <vector>

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

// The count is tested first, so an empty list is refused. Channels have no upper limit: 2 0 0 1
// passes, 1 1 -0.5 1 does not.
bool fourChannels(const std::vector<float>& value) {
    if (value.size() != 4) return false;
    for (const float channel : value) {
        if (channel < 0.0f) return false;
    }
    return true;
}

void bindProjector(Binder<ProjectorComponent>& b) {
    b.property("material", [](const ProjectorComponent& p) { return p.material(); },
               [](ProjectorComponent& p, std::shared_ptr<platform::Material> material) { p.setMaterial(std::move(material)); });
}

std::string describeProjector(const Component& c, Show) {
    const auto material = static_cast<const ProjectorComponent&>(c).material();
    return material ? ": material '" + material->name + "' (" + material->shader + ")" : ": no material";
}

void bindLight(Binder<LightComponent>& b) {
    // A negative number is refused here, whereas LightComponent's own setters turn it into 0 for
    // code that calls them directly.
    b.property("range", [](const LightComponent& l) { return l.range(); }, [](LightComponent& l, float range) { l.setRange(range); })
        .accepting("a number of 0 or more", notNegative)
        .property("intensity", [](const LightComponent& l) { return l.intensity(); },
                  [](LightComponent& l, float intensity) { l.setIntensity(intensity); })
        .accepting("a number of 0 or more", notNegative)
        .property("colour",
                  [](const LightComponent& l) {
                      const platform::Colour c = l.colour();
                      return std::vector<float>(c.begin(), c.end());
                  },
                  [](LightComponent& l, std::vector<float> c) {
                      // A list of another length leaves the colour as it was, which also keeps the
                      // four reads in bounds.
                      if (c.size() == 4) l.setColour({c[0], c[1], c[2], c[3]});
                  })
        .accepting("four numbers of 0 or more (red, green, blue, alpha)", fourChannels);
}

std::string describeLight(const Component& c, Show show) {
    const auto& light = static_cast<const LightComponent&>(c);
    const platform::Colour colour = light.colour();
    std::ostringstream text;
    text << ": range " << show(FieldValue{light.range()}) << ", intensity " << show(FieldValue{light.intensity()}) << ", colour";
    for (const float channel : colour) text << ' ' << show(FieldValue{channel});
    // This follows the enabled state alone: an enabled light on an active object reads as shining
    // even at intensity 0.
    text << (light.activeAndEnabled() ? ", shining" : ", dark");
    return text.str();
}

}  // namespace

void addProjectorKinds(ComponentKinds& kinds) {
    kinds.add<ProjectorComponent>("Projector", bindProjector).describe = describeProjector;
    kinds.add<LightComponent>("PointLight", bindLight).describe = describeLight;
}

}  // namespace engine
