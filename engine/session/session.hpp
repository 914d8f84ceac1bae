#pragma once
// A play session: a fresh game in a save folder, driven frame by frame. Tests and the `cityline`
// command use it to start, restart and kill runs, act as the player, and read what happened.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/settings/save_store.hpp"
#include "engine/core/temp_folder.hpp"
#include "engine/frame/world.hpp"
#include "platform/registry.hpp"

namespace engine {

class Session {
public:
    // The configuration serves every run; an empty save folder stands for a fresh temporary one,
    // removed with the session, whose stored settings are never synced to the disk.
    Session(const platform::Registry& registry, EngineConfig config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A scene given as text; it serves every run of the session.
    void addScene(std::string name, std::string text);

    // A new run: statics reset, stored settings read from the save folder, the scene (or the
    // game's first scene) loaded. False when the scene cannot be loaded (the log says why).
    bool start(std::string_view scene = {});
    // Quits as a player would (stored settings flushed), then starts again in the same folder.
    bool restart(std::string_view scene = {});
    // The run dies: nothing more is flushed.
    void kill();
    bool running() const { return world_ != nullptr; }
    World& world();

    void frames(int count);
    // Frames until `seconds` of real time have passed.
    void seconds(double seconds);
    void setFps(int fps);
    void setSeed(std::uint64_t seed);
    // The device's clock: one for the session, so it runs on across restarts and kills.
    DeviceClockStandin& deviceClock() { return *config_.deviceClock; }

    // The object at a path (see World::find); throws std::runtime_error when there is none.
    platform::SceneObject& object(std::string_view path) const;
    platform::SceneObject* find(std::string_view path) const;
    // Clicks the button on the path and runs the frame that handles it. False with `why` set when
    // there is no clickable button there.
    // An argument goes to the button's scene handlers that take one, for this click only.
    bool press(std::string_view path, std::string* why = nullptr,
               std::optional<platform::FieldValue> argument = std::nullopt);
    // The text of the label on the path.
    std::string text(std::string_view path) const;

    std::int32_t setting(std::string_view key);
    std::optional<SaveStore::Value> saved(std::string_view key) const;
    const std::filesystem::path& saveDir() const { return config_.saveDir; }

    // Every line of every run of this session, in order.
    const std::vector<LogLine>& history() const { return history_; }
    bool logHas(std::string_view text) const;
    std::size_t logCount(std::string_view text) const;
    bool errorContains(std::string_view part) const;
    // Called with each log line as it is written.
    void setLogSink(std::function<void(const LogLine&)> sink) { sink_ = std::move(sink); }

private:
    const platform::Registry& registry_;
    EngineConfig config_;  // as each run gets it, fps and seed as last set
    std::optional<TempFolder> tempFolder_;  // the save folder when none was given
    std::vector<std::pair<std::string, std::string>> scenes_;
    std::unique_ptr<World> world_;
    std::vector<LogLine> history_;
    std::function<void(const LogLine&)> sink_;
};

}  // namespace engine
