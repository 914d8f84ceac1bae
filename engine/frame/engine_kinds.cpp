// The entries of the table of component kinds (engine/scene/component_kinds.hpp). They sit with
// the world, above the modules whose components they name (the scene's own, animation's, physics'
// and render's), so that no module includes one above it.

#include <sstream>
#include <unordered_set>

#include "engine/animation/clip_player.hpp"
#include "engine/animation/particle_effect.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/component_kinds.hpp"
#include "engine/scene/components.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

// Accepted values, shared by the settings that take the same range.
bool notNegative(const float& value) { return value >= 0.0f; }
// Zero is refused here and accepted by notNegative. A NaN fails both comparisons, so neither lets
// one through.
bool above0(const float& value) { return value > 0.0f; }
bool named(const std::string& value) { return !value.empty(); }
bool eachNotNegative(const platform::Vec3& value) { return value.x >= 0.0f && value.y >= 0.0f && value.z >= 0.0f; }
constexpr const char* kSeconds = "a number of seconds, 0 or more";
constexpr const char* kClipName = "the name of a clip";

// --- text labels, buttons, animators, sounds

void bindTextLabel(Binder<HeadlessTextLabel>& b) {
    // A property goes through the class's getter and setter, where a field names the data member
    // itself.
    b.property("text", [](const HeadlessTextLabel& c) { return c.text(); },
               [](HeadlessTextLabel& c, std::string text) { c.setText(std::move(text)); });
}

std::string describeTextLabel(const Component& c, Show show) {
    // Each describe function brings its own leading separator, here one space. It cannot be left
    // to the caller, since a plain button describes itself with an empty string.
    std::string text(1, ' ');
    text += show(FieldValue{static_cast<const HeadlessTextLabel&>(c).text()});
    return text;
}

void bindButton(Binder<HeadlessButton>& b) {
    // The event built for reading carries no runtime, and writing moves just the handlers over, so
    // the runtime that World::build puts into an event is dropped at this point. Handlers bound in
    // code are kept in a list of their own, which this setter leaves alone.
    b.field("interactable", &HeadlessButton::interactable)
        .property("onClick", [](const HeadlessButton& c) { return platform::SceneEvent{c.sceneHandlers(), nullptr}; },
                  [](HeadlessButton& c, platform::SceneEvent event) { c.sceneHandlers() = std::move(event.handlers); });
}

// An interactable button without handlers yields "". One whose single handler calls `open` on a
// Door with the argument 3 yields ", on click Door.open 3", with the argument in the form that
// `show` gives it.
std::string describeButton(const Component& c, Show show) {
    const auto& button = static_cast<const HeadlessButton&>(c);
    std::string text = button.interactable ? "" : " (not interactable)";
    for (const auto& handler : button.sceneHandlers()) {
        // A target that no longer exists gives null here, and dynamic_cast passes null on, so the
        // line says "(gone)" instead of reading freed memory.
        const auto* target = dynamic_cast<const platform::Behaviour*>(handler.target.getIfAlive());
        text += ", on click ";
        text += target ? target->classInfo().name : std::string("(gone)");
        text += '.';
        text += handler.op->name;
        // The stored argument means something just for an operation that takes one, so it is left
        // out for the others.
        if (handler.op->arg.kind != platform::ValueKind::None) {
            text += ' ';
            text += show(handler.arg);
        }
    }
    // A code handler has no operation name to print, so its presence is told once, however many
    // there are.
    if (!button.codeHandlers().empty()) text += ", and a handler bound in code";
    return text;
}

void bindAnimator(Binder<HeadlessAnimator>& b) {
    // The controller is held by shared_ptr, which World::advancePlayers relies on: its own copy
    // keeps the controller alive while an event swaps it.
    b.property("controller", [](const HeadlessAnimator& c) { return c.controller(); },
               [](HeadlessAnimator& c, std::shared_ptr<const platform::AnimatorController> controller) { c.setController(std::move(controller)); });
}

std::string describeAnimator(const Component& c, Show) {
    const auto& animator = static_cast<const HeadlessAnimator&>(c);
    // An empty state name prints as "(none)", so the text reads ": state (none), played 0" for an
    // animator that has no state and has not played.
    return ": state " + (animator.currentState().empty() ? std::string("(none)") : animator.currentState()) + ", played " +
           std::to_string(animator.playCount());
}

void bindSoundSource(Binder<HeadlessSoundSource>& b) { b.field("playOnWake", &HeadlessSoundSource::playOnWake); }

std::string describeSoundSource(const Component& c, Show) {
    const auto& sound = static_cast<const HeadlessSoundSource&>(c);
    return std::string(": played ") + std::to_string(sound.playCount()) + (sound.isPlaying() ? ", playing" : "");
}

// --- clip players and particle effects

void bindClipPlayer(Binder<HeadlessClipPlayer>& b) {
    // The three settings fill one AnimationClip, the default clip, in whatever order they arrive.
    // An empty name is refused because the code below takes it to mean that there is no default
    // clip; a length or loop given without a name is left to checkClipPlayer, which sees the whole
    // component.
    b.property("clip", [](const HeadlessClipPlayer& c) { return c.defaultClip(); },
               [](HeadlessClipPlayer& c, std::string name) { c.defaultClipSettings().name = std::move(name); })
        .accepting(kClipName, named)
        .property("length", [](const HeadlessClipPlayer& c) { return c.defaultClipSettings().length; },
                  [](HeadlessClipPlayer& c, float seconds) { c.defaultClipSettings().length = seconds; })
        .accepting(kSeconds, notNegative)
        .property("loop", [](const HeadlessClipPlayer& c) { return c.defaultClipSettings().loop; },
                  [](HeadlessClipPlayer& c, bool loop) { c.defaultClipSettings().loop = loop; })
        .field("playOnWake", &HeadlessClipPlayer::playOnWake);
}

// The further clips, after the default one: each [name, length, loop].
void setClips(Component& c, const FieldValue& value) {
    // The cast is unchecked: it holds because this setter is registered on the ClipPlayer kind
    // alone.
    auto& player = static_cast<HeadlessClipPlayer&>(c);
    // The clips go to addClip one by one and nothing is removed first, so the setter adds to what
    // the player has. std::get throws if the value, or a record in it, is not a list.
    for (const FieldValue& record : std::get<platform::FieldList>(value.data)) {
        const auto& values = std::get<platform::FieldList>(record.data);
        platform::AnimationClip clip;
        // The places follow the record's fields in addEngineKinds: 0 name, 1 length, 2 loop, and a
        // record must have all three. A place whose value has another type is passed over, which
        // leaves AnimationClip's own default.
        if (const auto* name = std::get_if<std::string>(&values[0].data)) clip.name = *name;
        if (const auto* length = std::get_if<float>(&values[1].data)) clip.length = *length;
        if (const auto* loop = std::get_if<bool>(&values[2].data)) clip.loop = *loop;
        player.addClip(std::move(clip));
    }
}

FieldValue getClips(const Component& c) {
    const auto& player = static_cast<const HeadlessClipPlayer&>(c);
    const auto all = player.clips();
    platform::FieldList records;
    // The default clip comes first in clips() when it has a name, and it has settings of its own,
    // so it is skipped. With the default "idle" and a further "run", the walk starts at 1 and
    // returns the one record for "run", in the form setClips reads.
    for (std::size_t i = player.defaultClip().empty() ? 0 : 1; i < all.size(); ++i) {
        records.push_back(FieldValue{platform::FieldList{FieldValue{all[i].name}, FieldValue{all[i].length}, FieldValue{all[i].loop}}});
    }
    return FieldValue{std::move(records)};
}

// The default clip's own settings need its name; no two clips share a name.
std::string checkClipPlayer(const Component& c, const std::function<bool(std::string_view)>& given, std::string (*shown)(std::string_view)) {
    const auto& player = static_cast<const HeadlessClipPlayer&>(c);
    if (player.defaultClip().empty()) {
        // `given` is asked because the values alone cannot tell a length or loop that was written
        // out from the class's default.
        for (const char* key : {"length", "loop"}) {
            if (given(key)) return std::string("ClipPlayer '") + key + "': sets the default clip, which needs a \"clip\" name";
        }
    }
    const auto all = player.clips();
    const std::size_t firstFurther = player.defaultClip().empty() ? 0 : 1;
    // The views borrow the names held in `all`, which stays unchanged while the set lives.
    std::unordered_set<std::string_view> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The index is turned back into one of the "clips" list. With the default "idle" and
        // further clips "run" and "idle", the repeat is found at i = 2 and reported as clips[1].
        // The first insert cannot fail, so i is at least 1 here and the subtraction stays at 0 or
        // above.
        if (!names.insert(all[i].name).second) {
            return "ClipPlayer clips[" + std::to_string(i - firstFurther) + "] 'name': a second clip named '" + shown(all[i].name) + "'";
        }
    }
    return {};
}

std::string describeClipPlayer(const Component& c, Show show) {
    const auto& clips = static_cast<const HeadlessClipPlayer&>(c);
    std::string text = ": clips";
    const auto all = clips.clips();
    if (all.empty()) text += " none";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const platform::AnimationClip& clip = all[i];
        // The default clip is recognised by its name, which is enough while names are unique, as
        // checkClipPlayer demands. A clip for which time() has no value is shown at 0.
        text += (i == 0 ? " " : ", ") + clip.name + " (" + show(FieldValue{clip.length}) + " s" +
                (clip.name == clips.defaultClip() ? ", default" : "") + (clip.loop ? ", loops" : "") + ") at " +
                show(FieldValue{clips.time(clip.name).value_or(0.0f)}) + " s";
    }
    text += ", played " + std::to_string(clips.playCount()) + (clips.isPlaying() ? ", playing " + clips.currentClip() : "");
    if (clips.playOnWake) text += ", plays on wake";
    return text;
}

void bindParticleEffect(Binder<HeadlessParticleEffect>& b) {
    // A call to accepting belongs to the setting named just before it, so the order of this chain
    // matters; the two flags take no range.
    b.field("duration", &HeadlessParticleEffect::duration)
        .accepting(kSeconds, notNegative)
        .field("loop", &HeadlessParticleEffect::loop)
        .field("playOnWake", &HeadlessParticleEffect::playOnWake);
}

std::string describeParticleEffect(const Component& c, Show show) {
    const auto& effect = static_cast<const HeadlessParticleEffect&>(c);
    std::string text = ": " + show(FieldValue{effect.duration}) + " s" + (effect.loop ? ", loops" : "") + ", played " +
                       std::to_string(effect.playCount()) + (effect.isPlaying() ? ", playing" : "");
    if (effect.playOnWake) text += ", plays on wake";
    return text;
}

// --- colliders and cameras

// The settings both collider shapes take, around the one that gives their extent.
void bindColliderCenter(Binder<HeadlessCollider>& b) { b.field("center", &HeadlessCollider::center); }
void bindColliderFlags(Binder<HeadlessCollider>& b) {
    b.field("trigger", &HeadlessCollider::trigger).field("kinematic", &HeadlessCollider::kinematic);
}

void bindBoxCollider(Binder<HeadlessCollider>& b) {
    bindColliderCenter(b);
    // Both collider kinds bind the same class, so `radius` exists here too but cannot be set by
    // name. `shape`, set in addEngineKinds, decides which of the two describeCollider prints.
    b.field("size", &HeadlessCollider::size).accepting("three numbers of 0 or more", eachNotNegative);
    bindColliderFlags(b);
}

void bindSphereCollider(Binder<HeadlessCollider>& b) {
    bindColliderCenter(b);
    b.field("radius", &HeadlessCollider::radius).accepting("a number of 0 or more", notNegative);
    bindColliderFlags(b);
}

std::string describeCollider(const Component& c, Show show) {
    const auto& collider = static_cast<const HeadlessCollider&>(c);
    std::string text = ": center " + show(FieldValue{collider.center});
    text += collider.shape == ColliderShape::Box ? ", size " + show(FieldValue{collider.size}) : ", radius " + show(FieldValue{collider.radius});
    text += collider.trigger ? ", trigger" : ", solid";
    if (collider.kinematic) text += ", kinematic";
    return text;
}

void bindCamera(Binder<HeadlessCamera>& b) {
    // nearClip and farClip share one setter, so each passes the other's present value along. Their
    // ranges see one number at a time; that far lies beyond near is a rule over both, left to
    // checkCamera. The flags may be combined, and 0 to 7 covers each combination, as 1 + 2 + 4 =
    // 7. The type is spelled out where the test is a lambda; a named function carries it in its
    // signature.
    b.property("fieldOfView", [](const HeadlessCamera& c) { return c.fieldOfView(); },
               [](HeadlessCamera& c, float degrees) { c.setFieldOfView(degrees); })
        .accepting<float>("a number of degrees above 0 and below 180", [](const float& degrees) { return degrees > 0.0f && degrees < 180.0f; })
        .property("nearClip", [](const HeadlessCamera& c) { return c.nearClip(); },
                  [](HeadlessCamera& c, float distance) { c.setClipPlanes(distance, c.farClip()); })
        .accepting("a number above 0", above0)
        .property("farClip", [](const HeadlessCamera& c) { return c.farClip(); },
                  [](HeadlessCamera& c, float distance) { c.setClipPlanes(c.nearClip(), distance); })
        .accepting("a number above 0", above0)
        .property("depthTextureMode", [](const HeadlessCamera& c) { return static_cast<std::int32_t>(c.depthTextureMode()); },
                  [](HeadlessCamera& c, std::int32_t flags) { c.setDepthTextureMode(flags); })
        .accepting<std::int32_t>("flags from 0 to 7 (1 depth, 2 depth and normals, 4 motion vectors)",
                                 [](const std::int32_t& flags) { return flags >= 0 && flags <= 7; });
}

std::string checkCamera(const Component& c, const std::function<bool(std::string_view)>&, std::string (*)(std::string_view)) {
    const auto& camera = static_cast<const HeadlessCamera&>(c);
    // The planes as they now stand are compared, defaults included, so a scene that sets just
    // nearClip beyond the present farClip is refused as well. Equal planes fail too.
    if (camera.farClip() > camera.nearClip()) return {};
    std::ostringstream text;
    // A stream prints 0.3 as "0.3", where std::to_string would give "0.300000".
    text << "Camera 'farClip': expected a distance beyond 'nearClip' (" << camera.nearClip() << "), got " << camera.farClip();
    return text.str();
}

std::string describeCamera(const Component& c, Show show) {
    const auto& camera = static_cast<const HeadlessCamera&>(c);
    return ": field of view " + show(FieldValue{camera.fieldOfView()}) + ", near " + show(FieldValue{camera.nearClip()}) + ", far " +
           show(FieldValue{camera.farClip()}) + ", depth texture mode " + std::to_string(camera.depthTextureMode());
}

// A setting read by its own function, where its value is not one a Binder member holds.
platform::FieldInfo settingOf(std::string name, platform::ValueType type, void (*set)(Component&, const FieldValue&),
                              FieldValue (*get)(const Component&)) {
    // The two empty places are the expected text and the test: such a setting has no range of its
    // own.
    return platform::FieldInfo{std::move(name), type, set, get, {}, {}};
}

platform::FieldInfo recordField(std::string name, platform::ValueKind kind, std::string expected = {},
                                std::function<bool(const FieldValue&)> accepts = {}) {
    // Describes one value inside a record. It has no setter or getter, because setClips and
    // getClips move the whole list at once.
    return platform::FieldInfo{std::move(name), {kind, platform::ValueKind::None, {}}, {}, {}, std::move(expected), std::move(accepts)};
}

// Every engine component kind, one entry each: a new kind is one more entry here (its class, the
// function binding its settings, the list of the frame it joins, and what `print` shows of it),
// and nothing else in the engine names it.
void addEngineKinds(ComponentKinds& kinds) {
    // The role, where one is given, decides what World::attached does with a component: a Player
    // is advanced each frame, a Collider joins the physics world, a Camera can become the main
    // camera.
    kinds.add<HeadlessTextLabel>("TextLabel", bindTextLabel).describe = describeTextLabel;
    kinds.add<HeadlessButton>("Button", bindButton).describe = describeButton;
    kinds.add<HeadlessAnimator>("Animator", bindAnimator, KindRole::Player).describe = describeAnimator;
    kinds.add<HeadlessSoundSource>("SoundSource", bindSoundSource, KindRole::Player).describe = describeSoundSource;

    // The reference is used up before the next add, so it does not matter whether adding moves the
    // entries.
    ComponentKind& clipPlayer = kinds.add<HeadlessClipPlayer>("ClipPlayer", bindClipPlayer, KindRole::Player);
    clipPlayer.describe = describeClipPlayer;
    clipPlayer.check = checkClipPlayer;
    // A list whose items are lists, so it is added by hand after the settings that bindClipPlayer
    // binds.
    clipPlayer.info.fields.push_back(settingOf("clips", {platform::ValueKind::List, platform::ValueKind::List, {}}, setClips, getClips));
    // The order of these fields is a contract with setClips and getClips, which go by position, so
    // a change here needs the same change in both. The tests unpack with std::get and throw unless
    // the value already has the declared kind.
    clipPlayer.records["clips"] = RecordShape{
        "clip", "name",
        {recordField("name", platform::ValueKind::Text, kClipName, [](const FieldValue& v) { return named(std::get<std::string>(v.data)); }),
         recordField("length", platform::ValueKind::Float, kSeconds, [](const FieldValue& v) { return notNegative(std::get<float>(v.data)); }),
         recordField("loop", platform::ValueKind::Bool)}};

    kinds.add<HeadlessParticleEffect>("ParticleEffect", bindParticleEffect, KindRole::Player).describe = describeParticleEffect;
    // One class serves two kinds, and the function passed last sets the shape that tells them
    // apart, since no setting does.
    kinds.add<HeadlessCollider>("BoxCollider", bindBoxCollider, KindRole::Collider, [](HeadlessCollider& c) { c.shape = ColliderShape::Box; })
        .describe = describeCollider;
    kinds.add<HeadlessCollider>("SphereCollider", bindSphereCollider, KindRole::Collider,
                                [](HeadlessCollider& c) { c.shape = ColliderShape::Sphere; })
        .describe = describeCollider;
    ComponentKind& camera = kinds.add<HeadlessCamera>("Camera", bindCamera, KindRole::Camera);
    camera.describe = describeCamera;
    camera.check = checkCamera;
}

}  // namespace

ComponentKinds& componentKinds() {
    // Built by the first call, and once even if several threads make it together, as for any
    // function-local static. The table is never deleted, so code that runs while other statics are
    // destroyed can still look a kind up.
    static ComponentKinds* kinds = [] {
        auto* made = new ComponentKinds();
        addEngineKinds(*made);
        return made;
    }();
    return *kinds;
}

}  // namespace engine
