#pragma once
// A session played in the window, written as a scenario that `cityline run` replays to the same
// end: the same inputs before the same frames, with the same seed and frame rate. Inputs that a
// frame takes are written before it (`key down w`, `touch X Y`, `ads close`); a frame that handles a
// button click is the scenario's `press PATH`, one that handles a pointer-down its `click PATH`
// (both run that frame); the frames between are `frames N`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/binder.hpp"

namespace engine {
class World;
}
namespace platform {
class SceneObject;
}

namespace player {

class Recorder {
public:
    Recorder(std::string scene, int fps, std::uint64_t seed);

    // What the next frame takes, as scenario lines.
    void input(std::string line) { pending_.push_back(std::move(line)); }
    // The next frame handles a click of the button on PATH, or a pointer-down on the object on PATH.
    void press(const std::string& path) { frameLine_ = "press " + path; }
    void pointerDown(const std::string& path) { frameLine_ = "click " + path; }
    bool frameTaken() const { return frameLine_.has_value(); }
    // A frame was stepped.
    void stepped();
    // An expectation of the state now, written after the frames so far.
    void expect(std::string line);
    // The whole scenario so far.
    std::string text() const;
    bool save(const std::filesystem::path& file, std::string& why) const;

private:
    void flushIdle();

    std::vector<std::string> lines_;
    std::vector<std::string> pending_;
    std::optional<std::string> frameLine_;
    std::int64_t idle_ = 0;
};

// The expectation that the state of `what` on the object holds as it is now: `position`,
// `visible` (or hidden), `text`, or a component's field as TYPE.FIELD; nullopt with `why` set when
// the object has no such thing.
std::optional<std::string> expectationOf(engine::World& world, const platform::SceneObject& object, const std::string& what,
                                         std::string& why);
// A field's value as a scenario line writes it (what `set` and `field` read back).
std::string shownField(const platform::FieldInfo& field, const platform::Component& component);
// A number as expectations write it.
std::string decimal(double value);

}  // namespace player
