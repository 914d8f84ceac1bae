#pragma once
// The window's ImGui panels: the service stand-ins as overlays a person answers (the full-screen
// ad, the banner, the consent form, a share), the object tree and the inspector, the frame's time,
// and a watched scenario's narration.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/binder.hpp"
#include "platform/ref.hpp"
#include "platform/scene_object.hpp"

namespace engine {
class World;
}

namespace player {

class Recorder;

// How long the last frame took, in milliseconds, by part.
struct FrameTimes {
    double game = 0.0;     // the engine's steps
    double collect = 0.0;  // reading the scene into draw lists
    double draw = 0.0;     // GL's drawing, ImGui's and the swap
    std::int64_t frame = 0;
    std::size_t boxes = 0, spheres = 0;
};

struct WatchState {
    bool watching = false;
    bool paused = false;
    bool stepOnce = false;
    float speed = 1.0f;
    std::deque<std::string> narration;  // newest last
};

class Panels {
public:
    // The stand-ins' overlays; what the person answers is steered at once and recorded.
    void services(engine::World& world, Recorder* recorder, int width, int height);
    // The object tree, the inspector of the picked object and the frame's times.
    void tools(engine::World& world, Recorder* recorder, const FrameTimes& times, WatchState& watch);
    void pick(platform::SceneObject* object) { picked_ = platform::Ref<platform::SceneObject>(object); }
    bool showTools = true;
    // Runs a scenario line now, as a designer's `set` does; what went wrong, or empty. Unset (while a
    // scenario is watched), the inspector's fields cannot be edited.
    std::function<std::string(const std::string& line)> runLine;
    // Sets a behaviour's field (TYPE.FIELD) on the object at PATH to a value written as a scene
    // file or a scenario writes it, as the inspector's edit box does; what went wrong, or empty.
    std::string edit(Recorder* recorder, const std::string& path, const std::string& field, const std::string& value);

private:
    void tree(engine::World& world, platform::SceneObject& object);
    void inspector(engine::World& world, Recorder* recorder);
    // The choices for a setting that holds an asset: none, or one of the object's scene's assets of
    // its type, each picked as the edit box sets a value (a `set` line, recorded).
    void assetCombo(engine::World& world, Recorder* recorder, const platform::SceneObject& object, const std::string& path,
                    const std::string& key, const platform::FieldInfo& field, const std::string& shown);
    platform::Ref<platform::SceneObject> picked_;
    std::size_t intentsSeen_ = 0;
    std::size_t linksSeen_ = 0;
    std::string toast_;
    int toastFrames_ = 0;
    std::string lastProblem_;
    std::string editing_;  // TYPE.FIELD of the field being edited, on the picked object
    std::array<char, 512> edit_{};
};

}  // namespace player
