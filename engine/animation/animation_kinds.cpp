// The kinds of what plays with scaled time: animators, sound sources, clip players and particle
// effects, all kept by the players' system.

#include <unordered_set>

#include "engine/animation/animation_kinds.hpp"
#include "engine/animation/animator.hpp"
#include "engine/animation/clip_player.hpp"
#include "engine/animation/particle_effect.hpp"
#include "engine/animation/players.hpp"
#include "engine/animation/sound_source.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

// Refuses only the empty string. The default clip's name and the name in each further clip record
// share this test.
bool named(const std::string& value) { return !value.empty(); }
constexpr const char* kSeconds = "a number of seconds, 0 or more";
constexpr const char* kClipName = "the name of a clip";

// The controller is bound as a property so that a new one goes through setController instead of
// overwriting a member.
void bindAnimator(Binder<AnimatorComponent>& b) {
    b.property("controller", [](const AnimatorComponent& c) { return c.controller(); },
               [](AnimatorComponent& c, std::shared_ptr<const platform::AnimatorController> controller) { c.setController(std::move(controller)); });
}

// Leaves the Show argument unused because it prints only a state name and a whole number; Show
// formats the floats in the clip and particle texts below.
std::string describeAnimator(const Component& c, Show) {
    const auto& animator = static_cast<const AnimatorComponent&>(c);
    return ": state " + (animator.currentState().empty() ? std::string("(none)") : animator.currentState()) + ", played " +
           std::to_string(animator.playCount());
}

void bindSoundSource(Binder<SoundSourceComponent>& b) { b.field("playOnWake", &SoundSourceComponent::playOnWake); }

std::string describeSoundSource(const Component& c, Show) {
    const auto& sound = static_cast<const SoundSourceComponent&>(c);
    return std::string(": played ") + std::to_string(sound.playCount()) + (sound.isPlaying() ? ", playing" : "");
}

// The keys `clip`, `length` and `loop` all edit the one default clip record. A length or loop can
// therefore be stored while the name is still empty, which checkClipPlayer then reports. Each
// `accepting` belongs to the property just before it.
void bindClipPlayer(Binder<ClipPlayerComponent>& b) {
    b.property("clip", [](const ClipPlayerComponent& c) { return c.defaultClip(); },
               [](ClipPlayerComponent& c, std::string name) { c.defaultClipSettings().name = std::move(name); })
        .accepting(kClipName, named)
        .property("length", [](const ClipPlayerComponent& c) { return c.defaultClipSettings().length; },
                  [](ClipPlayerComponent& c, float seconds) { c.defaultClipSettings().length = seconds; })
        .accepting(kSeconds, notNegative)
        .property("loop", [](const ClipPlayerComponent& c) { return c.defaultClipSettings().loop; },
                  [](ClipPlayerComponent& c, bool loop) { c.defaultClipSettings().loop = loop; })
        .field("playOnWake", &ClipPlayerComponent::playOnWake);
}

// The further clips, after the default one: each [name, length, loop].
void setClips(Component& c, const FieldValue& value) {
    auto& player = static_cast<ClipPlayerComponent&>(c);
    // The value and each record must already be lists, since std::get throws on any other kind.
    // Each record must also have three slots, because the indexing below is not range-checked.
    for (const FieldValue& record : std::get<platform::FieldList>(value.data)) {
        const auto& values = std::get<platform::FieldList>(record.data);
        platform::AnimationClip clip;
        // A slot that holds no value of the expected type leaves the AnimationClip default in
        // place, so a record with only its name filled in still makes a clip.
        if (const auto* name = std::get_if<std::string>(&values[0].data)) clip.name = *name;
        if (const auto* length = std::get_if<float>(&values[1].data)) clip.length = *length;
        if (const auto* loop = std::get_if<bool>(&values[2].data)) clip.loop = *loop;
        player.addClip(std::move(clip));
    }
}

FieldValue getClips(const Component& c) {
    const auto& player = static_cast<const ClipPlayerComponent&>(c);
    const auto all = player.clips();
    platform::FieldList records;
    // A named default clip sits at index 0 and has its own fields, so it is left out here: with
    // default "idle" and further clip "walk", only "walk" is returned. Without a default name,
    // index 0 is already a further clip.
    for (std::size_t i = player.defaultClip().empty() ? 0 : 1; i < all.size(); ++i) {
        // The slot order of name, length, loop is the one setClips reads, so a list returned here
        // can be passed back to it.
        records.push_back(FieldValue{platform::FieldList{FieldValue{all[i].name}, FieldValue{all[i].length}, FieldValue{all[i].loop}}});
    }
    return FieldValue{std::move(records)};
}

// The default clip's own settings need its name; no two clips share a name.
std::string checkClipPlayer(const Component& c, const std::function<bool(std::string_view)>& given, std::string (*shown)(std::string_view)) {
    const auto& player = static_cast<const ClipPlayerComponent&>(c);
    if (player.defaultClip().empty()) {
        // Asks `given` rather than the component, because a length explicitly set to its default
        // value looks the same there as one that was never set.
        for (const char* key : {"length", "loop"}) {
            if (given(key)) return std::string("ClipPlayer '") + key + "': sets the default clip, which needs a \"clip\" name";
        }
    }
    const auto all = player.clips();
    const std::size_t firstFurther = player.defaultClip().empty() ? 0 : 1;
    // The views borrow their text from the clips, so the names must stay alive and unchanged while
    // the set is in use.
    std::unordered_set<std::string_view> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!names.insert(all[i].name).second) {
            // The index counts within the `clips` list, not within `all`: with a default clip at
            // all[0], a duplicate at all[2] is reported as clips[1]. The first name always
            // inserts, so a duplicate has i of at least 1 and the subtraction cannot go below
            // zero.
            return "ClipPlayer clips[" + std::to_string(i - firstFurther) + "] 'name': a second clip named '" + shown(all[i].name) + "'";
        }
    }
    return {};
}

std::string describeClipPlayer(const Component& c, Show show) {
    const auto& clips = static_cast<const ClipPlayerComponent&>(c);
    std::string text = ": clips";
    const auto all = clips.clips();
    if (all.empty()) text += " none";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const platform::AnimationClip& clip = all[i];
        // The default clip is recognised by name, which singles out one clip as long as names are
        // unique. A clip for which the player has no time is shown at 0. A looping default "walk"
        // of length 2, now at 0.5, reads "walk (2 s, default, loops) at 0.5 s" if `show` prints
        // the plain numbers.
        text += (i == 0 ? " " : ", ") + clip.name + " (" + show(FieldValue{clip.length}) + " s" +
                (clip.name == clips.defaultClip() ? ", default" : "") + (clip.loop ? ", loops" : "") + ") at " +
                show(FieldValue{clips.time(clip.name).value_or(0.0f)}) + " s";
    }
    text += ", played " + std::to_string(clips.playCount()) + (clips.isPlaying() ? ", playing " + clips.currentClip() : "");
    if (clips.playOnWake) text += ", plays on wake";
    return text;
}

void bindParticleEffect(Binder<ParticleEffectComponent>& b) {
    b.field("duration", &ParticleEffectComponent::duration)
        .accepting(kSeconds, notNegative)
        .field("loop", &ParticleEffectComponent::loop)
        .field("playOnWake", &ParticleEffectComponent::playOnWake);
}

// The loop, playing and wake parts appear only when true, so a stopped one-shot effect shows just
// its duration and play count.
std::string describeParticleEffect(const Component& c, Show show) {
    const auto& effect = static_cast<const ParticleEffectComponent&>(c);
    std::string text = ": " + show(FieldValue{effect.duration}) + " s" + (effect.loop ? ", loops" : "") + ", played " +
                       std::to_string(effect.playCount()) + (effect.isPlaying() ? ", playing" : "");
    if (effect.playOnWake) text += ", plays on wake";
    return text;
}

// A setting read by its own function, where its value is not one a Binder member holds.
platform::FieldInfo settingOf(std::string name, platform::ValueType type, void (*set)(Component&, const FieldValue&),
                              FieldValue (*get)(const Component&)) {
    // The last two members, the expected text and the test, stay empty: for `clips` these come
    // from the record shape, slot by slot.
    return platform::FieldInfo{std::move(name), type, set, get, {}, {}};
}

platform::FieldInfo recordField(std::string name, platform::ValueKind kind, std::string expected = {},
                                std::function<bool(const FieldValue&)> accepts = {}) {
    // Has no setter or getter, because setClips and getClips move whole records; a slot only
    // describes its kind and which values it accepts.
    return platform::FieldInfo{std::move(name), {kind, platform::ValueKind::None, {}}, {}, {}, std::move(expected), std::move(accepts)};
}

}  // namespace

void addAnimationKinds(ComponentKinds& kinds) {
    // Comes first because all four kinds below are registered with this pointer.
    const SystemType* players = kinds.system<PlayerSystem>("players");
    kinds.add<AnimatorComponent>("Animator", bindAnimator, players).describe = describeAnimator;
    kinds.add<SoundSourceComponent>("SoundSource", bindSoundSource, players).describe = describeSoundSource;

    // Keeps the returned reference because this kind needs more than a description: a check across
    // several fields and a list of records.
    ComponentKind& clipPlayer = kinds.add<ClipPlayerComponent>("ClipPlayer", bindClipPlayer, players);
    clipPlayer.describe = describeClipPlayer;
    clipPlayer.check = checkClipPlayer;
    // A list whose elements are themselves lists, one inner list for each further clip.
    clipPlayer.info.fields.push_back(settingOf("clips", {platform::ValueKind::List, platform::ValueKind::List, {}}, setClips, getClips));
    // The key must equal the field name "clips", and the slots must keep the order that setClips
    // indexes: 0 name, 1 length, 2 loop. The tests use std::get, so they need a value already
    // known to be of the slot's kind. The loop slot has no test because both of its values are
    // valid.
    clipPlayer.records["clips"] = RecordShape{
        "clip", "name",
        {recordField("name", platform::ValueKind::Text, kClipName, [](const FieldValue& v) { return named(std::get<std::string>(v.data)); }),
         recordField("length", platform::ValueKind::Float, kSeconds, [](const FieldValue& v) { return notNegative(std::get<float>(v.data)); }),
         recordField("loop", platform::ValueKind::Bool)}};

    kinds.add<ParticleEffectComponent>("ParticleEffect", bindParticleEffect, players).describe = describeParticleEffect;
}

}  // namespace engine
