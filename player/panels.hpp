#pragma once
// The window's ImGui panels: the service stand-ins as overlays a person answers (the full-screen
// ad, the banner, the consent form, a share), the object tree and the inspector, the frame's time,
// and a watched scenario's narration.

#include <cstdint>
#include <deque>
#include <string>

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

private:
    void tree(engine::World& world, platform::SceneObject& object);
    void inspector(engine::World& world, Recorder* recorder);
    platform::Ref<platform::SceneObject> picked_;
    std::size_t intentsSeen_ = 0;
    std::size_t linksSeen_ = 0;
    std::string toast_;
    int toastFrames_ = 0;
    std::string lastProblem_;
};

}  // namespace player
