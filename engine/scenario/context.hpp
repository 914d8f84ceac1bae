#pragma once
// The state of one scenario while it runs: the play session, the hooks, where printing goes, the
// keys to release after the next frame, and which error lines the script said it expected.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenario/hooks.hpp"
#include "engine/session/session.hpp"

namespace engine::scenario {

class Context {
public:
    // `narration` is null when the run is quiet; `interrupted`, when given, is asked between frames.
    Context(Session& session, const Hooks& hooks, std::ostream& out, std::ostream* narration,
            std::function<bool()> interrupted = {})
        : session_(session), hooks_(hooks), out_(out), narration_(narration), interrupted_(std::move(interrupted)) {}

    Session& session() { return session_; }
    // The running world; commands that need a run are only run while there is one.
    World& world() { return session_.world(); }
    const Hooks& hooks() const { return hooks_; }
    // Where `print` writes.
    std::ostream& out() { return out_; }
    // A line of the story the script tells (`say`); nothing when the run is quiet.
    void say(std::string_view text);

    // The object at a path of the running world, or null (also when no run is going).
    platform::SceneObject* find(std::string_view path) const { return session_.find(path); }

    // Advances `count` frames, one at a time, releasing tapped keys after the frame that saw them;
    // stops early when the run is interrupted.
    void advance(int count);
    // Whether the command was asked to stop (Ctrl-C); the runner then stops after this step.
    bool interrupted() const { return interrupted_ && interrupted_(); }
    // Does what the runner does after each frame; for commands that step through Session (press).
    void afterFrame();
    // Frames that `seconds` of real time take at the current frame rate.
    int framesFor(double seconds);
    // A key tapped now goes down in the next frame and up in the one after.
    void releaseAfterNextFrame(int keyCode) { releaseAfterNextFrame_.push_back(keyCode); }
    // Called when a run starts or ends: pending input belongs to the old run.
    void forgetInput() { releaseAfterNextFrame_.clear(); }

    // Where an object was before it entered a collider, so that leaving goes back out that side.
    void rememberEntry(std::string_view path, std::string_view target, platform::Vec3 position);
    std::optional<platform::Vec3> entryOf(std::string_view path, std::string_view target) const;

    // Marks every error line so far that contains `part` as expected by the script.
    void coverErrors(std::string_view part);
    // Error lines of the session that no `error has` covered, from the line at index `from` on.
    std::vector<const LogLine*> uncoveredErrors(std::size_t from = 0) const;

    // Where the run stands, for the narration: "frame 61, 1.02 s", or, once game time and real
    // time part (a time scale other than 1), "frame 61, 1.02 s real, 3.06 s game".
    std::string clockNote();

    // Whether the current scene has not played a frame yet: right after `start` or `restart`, or
    // after the frame at whose end `load` replaced the scene. No start-up hook of it has run then.
    bool beforeFirstFrame();
    // The narration's remark on a condition checked then: empty at any other time.
    std::string firstFrameNote();
    // Called by start and restart: the run's first scene has played no frame.
    void runStarted();

private:
    Session& session_;
    const Hooks& hooks_;
    std::ostream& out_;
    std::ostream* narration_;
    std::function<bool()> interrupted_;
    std::map<std::pair<std::string, std::string>, platform::Vec3> entries_;
    std::vector<int> releaseAfterNextFrame_;
    std::vector<bool> covered_;  // by index into the session's history
    // The current scene as last seen after a frame, and the frame count when it came.
    std::string scene_;
    std::int64_t sceneSince_ = 0;
};

}  // namespace engine::scenario
