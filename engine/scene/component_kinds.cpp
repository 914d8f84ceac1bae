#include "engine/scene/component_kinds.hpp"

#include <algorithm>

#include "engine/animation/clip_player.hpp"
#include "engine/scene/components.hpp"
#include "engine/animation/particle_effect.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/camera.hpp"

namespace engine {
namespace {

using platform::Component;
using platform::FieldValue;
using platform::ValueKind;

constexpr platform::ValueType kBool{ValueKind::Bool, ValueKind::None, {}};
constexpr platform::ValueType kInt{ValueKind::Int, ValueKind::None, {}};
constexpr platform::ValueType kFloat{ValueKind::Float, ValueKind::None, {}};
constexpr platform::ValueType kText{ValueKind::Text, ValueKind::None, {}};
constexpr platform::ValueType kVector{ValueKind::Vector3, ValueKind::None, {}};

template <ColliderShape Shape>
platform::ComponentPtr makeCollider() {
    platform::ComponentPtr made = makeComponent<HeadlessCollider>();
    static_cast<HeadlessCollider&>(*made).shape = Shape;
    return made;
}

HeadlessCollider& collider(Component& component) { return static_cast<HeadlessCollider&>(component); }
HeadlessClipPlayer& clips(Component& component) { return static_cast<HeadlessClipPlayer&>(component); }
HeadlessParticleEffect& effect(Component& component) { return static_cast<HeadlessParticleEffect&>(component); }
// A duration: a negative one is taken as 0.
float seconds(const FieldValue& value) { return std::max(0.0f, std::get<float>(value.data)); }
HeadlessCamera& camera(Component& component) { return static_cast<HeadlessCamera&>(component); }

// The settings both collider shapes take.
std::vector<EngineSetting> colliderSettings(EngineSetting extent) {
    return {{"center", kVector, [](Component& c, const FieldValue& v) { collider(c).center = std::get<platform::Vec3>(v.data); }},
            extent,
            {"trigger", kBool, [](Component& c, const FieldValue& v) { collider(c).trigger = std::get<bool>(v.data); }},
            {"kinematic", kBool, [](Component& c, const FieldValue& v) { collider(c).kinematic = std::get<bool>(v.data); }}};
}

}  // namespace

const EngineSetting* EngineComponentKind::setting(std::string_view settingName) const {
    for (const EngineSetting& s : settings) {
        if (s.name == settingName) return &s;
    }
    return nullptr;
}

const std::vector<EngineComponentKind>& engineComponentKinds() {
    static const std::vector<EngineComponentKind> kinds{
        {"TextLabel",
         makeComponent<HeadlessTextLabel>,
         {{"text", kText,
           [](Component& c, const FieldValue& v) { static_cast<HeadlessTextLabel&>(c).setText(std::get<std::string>(v.data)); }}}},
        {"Button",
         makeComponent<HeadlessButton>,
         {{"interactable", kBool,
           [](Component& c, const FieldValue& v) { static_cast<HeadlessButton&>(c).interactable = std::get<bool>(v.data); }}}},
        {"Animator", makeComponent<HeadlessAnimator>, {}},
        {"SoundSource",
         makeComponent<HeadlessSoundSource>,
         {{"playOnWake", kBool,
           [](Component& c, const FieldValue& v) { static_cast<HeadlessSoundSource&>(c).playOnWake = std::get<bool>(v.data); }}}},
        {"ClipPlayer",
         makeComponent<HeadlessClipPlayer>,
         {{"clip", kText, [](Component& c, const FieldValue& v) { clips(c).defaultClipSettings().name = std::get<std::string>(v.data); }},
          {"length", kFloat, [](Component& c, const FieldValue& v) { clips(c).defaultClipSettings().length = seconds(v); }},
          {"loop", kBool, [](Component& c, const FieldValue& v) { clips(c).defaultClipSettings().loop = std::get<bool>(v.data); }},
          {"playOnWake", kBool, [](Component& c, const FieldValue& v) { clips(c).playOnWake = std::get<bool>(v.data); }}}},
        {"ParticleEffect",
         makeComponent<HeadlessParticleEffect>,
         {{"duration", kFloat, [](Component& c, const FieldValue& v) { effect(c).duration = seconds(v); }},
          {"loop", kBool, [](Component& c, const FieldValue& v) { effect(c).loop = std::get<bool>(v.data); }},
          {"playOnWake", kBool, [](Component& c, const FieldValue& v) { effect(c).playOnWake = std::get<bool>(v.data); }}}},
        {"BoxCollider", makeCollider<ColliderShape::Box>,
         colliderSettings({"size", kVector, [](Component& c, const FieldValue& v) { collider(c).size = std::get<platform::Vec3>(v.data); }})},
        {"SphereCollider", makeCollider<ColliderShape::Sphere>,
         colliderSettings({"radius", kFloat, [](Component& c, const FieldValue& v) { collider(c).radius = std::get<float>(v.data); }})},
        {"Camera",
         makeComponent<HeadlessCamera>,
         {{"fieldOfView", kFloat, [](Component& c, const FieldValue& v) { camera(c).setFieldOfView(std::get<float>(v.data)); }},
          {"nearClip", kFloat,
           [](Component& c, const FieldValue& v) { camera(c).setClipPlanes(std::get<float>(v.data), camera(c).farClip()); }},
          {"farClip", kFloat,
           [](Component& c, const FieldValue& v) { camera(c).setClipPlanes(camera(c).nearClip(), std::get<float>(v.data)); }},
          {"depthTextureMode", kInt,
           [](Component& c, const FieldValue& v) { camera(c).setDepthTextureMode(std::get<std::int32_t>(v.data)); }}}},
    };
    return kinds;
}

const EngineComponentKind* findEngineComponentKind(std::string_view name) {
    for (const EngineComponentKind& kind : engineComponentKinds()) {
        if (kind.name == name) return &kind;
    }
    return nullptr;
}

}  // namespace engine
