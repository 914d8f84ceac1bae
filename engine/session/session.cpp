#include "engine/session/session.hpp"

#include <stdexcept>

#include "engine/settings/stored_settings.hpp"
#include "platform/components.hpp"

namespace engine {

Session::Session(const platform::Registry& registry, EngineConfig config)
    : registry_(registry), config_(std::move(config)) {
    if (config_.saveDir.empty()) {
        tempFolder_.emplace();
        config_.saveDir = tempFolder_->path();
        // The folder goes with the session: nothing in it has to outlive a power loss.
        config_.durableSaves = false;
    }
    // One device clock for the session, so it runs on across restarts and kills.
    if (!config_.deviceClock) config_.deviceClock = std::make_shared<DeviceClockStandin>();
}

// The run goes before its save folder does.
Session::~Session() { world_.reset(); }

void Session::addScene(std::string name, std::string text) {
    // The running World gets its copy first, since the next line moves both strings away.
    if (world_) world_->sceneLoader().addSource(name, text);
    scenes_.emplace_back(std::move(name), std::move(text));
}

bool Session::start(std::string_view scene) {
    // The old run ends before the new World is made, so two runs never use the save folder at
    // once. Nothing is flushed here; restart() calls quit() for that.
    world_.reset();
    world_ = std::make_unique<World>(registry_, config_);
    for (const auto& [name, text] : scenes_) world_->sceneLoader().addSource(name, text);
    // Lines written while the world was being made (an unreadable save file) are kept as well.
    for (const auto& line : world_->engineLog().lines()) {
        history_.push_back(line);
        if (sink_) sink_(line);
    }
    // Set only after the lines so far were copied, so that no line enters the history twice.
    world_->engineLog().setSink([this](const LogLine& line) {
        history_.push_back(line);
        if (sink_) sink_(line);
    });
    if (world_->loadSceneNow(scene.empty() ? std::string_view(config_.firstScene) : scene)) return true;
    // A run without a scene is no run: the log says why.
    world_.reset();
    return false;
}

bool Session::restart(std::string_view scene) {
    if (world_) world_->quit();
    return start(scene);
}

void Session::kill() {
    // The in-memory settings go unflushed, as they would with the process.
    world_.reset();
}

World& Session::world() {
    if (!world_) throw std::runtime_error("no run is going: start one first");
    return *world_;
}

void Session::frames(int count) {
    // A count of zero or less steps nothing, and then a missing run does not throw.
    for (int i = 0; i < count; ++i) world().step();
}

void Session::seconds(double seconds) {
    frames(world().framesFor(seconds));
}

void Session::setFps(int fps) {
    // Kept in config_ too, so that the next run starts with it.
    config_.fps = fps;
    if (world_) world_->setFps(fps);
}

void Session::setSeed(std::uint64_t seed) {
    config_.seed = seed;
    if (world_) world_->reseed(seed);
}

// Without a run this is null, which object() turns into an exception and press() into a reason.
platform::SceneObject* Session::find(std::string_view path) const { return world_ ? world_->find(path) : nullptr; }

platform::SceneObject& Session::object(std::string_view path) const {
    platform::SceneObject* found = find(path);
    if (!found) throw std::runtime_error("no object at '" + std::string(path) + "'");
    return *found;
}

bool Session::press(std::string_view path, std::string* why, std::optional<platform::FieldValue> argument) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    platform::SceneObject* target = find(path);
    if (!target) return fail("no object at '" + std::string(path) + "'");
    auto* button = target->findComponent<platform::Button>();
    if (!button) return fail("object '" + std::string(path) + "' has no Button");
    // A target was found, so a run is going and world() cannot throw here. The click only waits in
    // a queue until the step below.
    if (!world().queueClick(*button, std::move(argument))) return fail("the button on '" + std::string(path) + "' is hidden or disabled");
    world().step();
    return true;
}

std::string Session::text(std::string_view path) const {
    auto* label = object(path).findComponent<platform::TextLabel>();
    if (!label) throw std::runtime_error("object '" + std::string(path) + "' has no TextLabel");
    return label->text();
}

std::int32_t Session::setting(std::string_view key) { return world().settings().getInt(key); }

// Read from the folder, not from the World, so it also works after kill() and does not show
// settings still unflushed.
std::optional<SaveStore::Value> Session::saved(std::string_view key) const { return SaveStore::readFromDisk(config_.saveDir, key); }

bool Session::logHas(std::string_view text) const { return logCount(text) > 0; }

std::size_t Session::logCount(std::string_view text) const { return countLines(history_, text); }

bool Session::errorContains(std::string_view part) const { return anyErrorContains(history_, part); }

}  // namespace engine
