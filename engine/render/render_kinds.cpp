// The camera and renderer kinds, kept by the views' system.

#include <sstream>

#include "engine/render/cameras.hpp"
#include "engine/render/projectors.hpp"
#include "engine/render/render_kinds.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);


// Each clip plane is set with the other passed back unchanged, so the two can be given in either
// order and near may lie beyond far in between. Their relation is therefore left to checkCamera.
// The field of view excludes both ends because rayThrough takes the tangent of half the angle: 0
// would give a view with no width, and 180 would ask for the tangent of 90 degrees.
void bindCamera(Binder<CameraComponent>& b) {
    b.property("fieldOfView", [](const CameraComponent& c) { return c.fieldOfView(); },
               [](CameraComponent& c, float degrees) { c.setFieldOfView(degrees); })
        .accepting<float>("a number of degrees above 0 and below 180", [](const float& degrees) { return degrees > 0.0f && degrees < 180.0f; })
        .property("nearClip", [](const CameraComponent& c) { return c.nearClip(); },
                  [](CameraComponent& c, float distance) { c.setClipPlanes(distance, c.farClip()); })
        .accepting("a number above 0", above0)
        .property("farClip", [](const CameraComponent& c) { return c.farClip(); },
                  [](CameraComponent& c, float distance) { c.setClipPlanes(c.nearClip(), distance); })
        .accepting("a number above 0", above0)
        .property("depthTextureMode", [](const CameraComponent& c) { return static_cast<std::int32_t>(c.depthTextureMode()); },
                  [](CameraComponent& c, std::int32_t flags) { c.setDepthTextureMode(flags); })
        .accepting<std::int32_t>("flags from 0 to 7 (1 depth, 2 depth and normals, 4 motion vectors)",
                                 [](const std::int32_t& flags) { return flags >= 0 && flags <= 7; });
}

// Tests what no single property can: an empty string means the planes are in order, other text is
// the complaint. With nearClip set to 2000 and farClip left at 1000, both pass above0, yet this
// reports a distance expected beyond 2000 and 1000 found. Equal planes are refused too, as the
// view would have no depth.
std::string checkCamera(const Component& c, const std::function<bool(std::string_view)>&, std::string (*)(std::string_view)) {
    const auto& camera = static_cast<const CameraComponent&>(c);
    if (camera.farClip() > camera.nearClip()) return {};
    std::ostringstream text;
    text << "Camera 'farClip': expected a distance beyond 'nearClip' (" << camera.nearClip() << "), got " << camera.farClip();
    return text.str();
}

std::string describeCamera(const Component& c, Show show) {
    const auto& camera = static_cast<const CameraComponent&>(c);
    // The mode is a sum of flags printed as one number, so depth together with depth and normals
    // reads as 3.
    return ": field of view " + show(FieldValue{camera.fieldOfView()}) + ", near " + show(FieldValue{camera.nearClip()}) + ", far " +
           show(FieldValue{camera.farClip()}) + ", depth texture mode " + std::to_string(camera.depthTextureMode());
}

// The centre may have negative parts and so has no test, while a size may not. Material and
// sorting order go through the renderer's setters instead of straight to a member.
void bindRenderer(Binder<RendererComponent>& b) {
    b.field("center", &RendererComponent::center)
        .field("size", &RendererComponent::size)
        .accepting("three numbers of 0 or more (0 0 0: the collider's bounds)", eachNotNegative)
        .property("material", [](const RendererComponent& r) { return r.sharedMaterial(); },
                  [](RendererComponent& r, std::shared_ptr<platform::Material> material) { r.setSharedMaterial(std::move(material)); })
        .property("sortingOrder", [](const RendererComponent& r) { return r.sortingOrder(); },
                  [](RendererComponent& r, std::int32_t order) { r.setSortingOrder(order); });
}

std::string describeRenderer(const Component& c, Show show) {
    const auto& renderer = static_cast<const RendererComponent&>(c);
    // Taken once, so that both corners printed come from the same box.
    const platform::Bounds bounds = renderer.bounds();
    const auto material = renderer.sharedMaterial();
    return ": bounds " + show(FieldValue{bounds.min}) + " to " + show(FieldValue{bounds.max}) + (renderer.isVisible() ? ", visible" : ", unseen") +
           ", sorting order " + std::to_string(renderer.sortingOrder()) +
           (material ? std::string(renderer.hasOwnMaterial() ? ", own material '" : ", material '") + material->name + "'" : ", no material");
}

}  // namespace

void addRenderKinds(ComponentKinds& kinds) {
    // Cameras and renderers share this one system, which lets renderers reach the cameras they
    // look through. CameraSystem::attached takes whatever is not a renderer for a camera, so
    // another kind registered with `views` would need a branch there first.
    const SystemType* views = kinds.system<CameraSystem>("cameras");
    ComponentKind& camera = kinds.add<CameraComponent>("Camera", bindCamera, views);
    camera.describe = describeCamera;
    camera.check = checkCamera;
    kinds.add<RendererComponent>("Renderer", bindRenderer, views).describe = describeRenderer;
    addProjectorKinds(kinds);
}

}  // namespace engine
