#pragma once
// The shipped city as the game plays it, for the benchmarks of play: a session of the game over
// the scenes of scenes/ (every behaviour and kit of the game registered), started in ToCity, and
// the player walking it as a player on a keyboard does: running (w and LeftShift held), turned
// toward the next of a loop of waypoints each frame, as a scenario's `turn` turns it.

#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/services.hpp"
#include "engine/kits/register_kits.hpp"
#include "engine/session/session.hpp"
#include "game/register_game.hpp"

namespace cityline::bench {

struct ShippedCity {
    platform::Registry registry;
    std::unique_ptr<engine::Session> session;

    // False when the city does not load (the log says why).
    bool start(int backgroundFrames = engine::EngineConfig{}.backgroundFrames) {
        game::registerAll(registry);
        engine::registerKits(registry);
        engine::EngineConfig config;
        config.scenesDir = CITYLINE_SCENES_DIR;
        config.firstScene = game::kFirstScene;
        config.backgroundFrames = backgroundFrames;
        session = std::make_unique<engine::Session>(registry, config);
        if (!session->start("ToCity")) return false;
        session->frames(2);  // started, the player standing on the ground
        return true;
    }
    engine::World& world() { return session->world(); }
    platform::SceneObject& player() { return session->object("Player"); }

    void key(std::string_view name, bool down) { world().engineInput().queueKey(engine::keyCode(name), down); }
    void run(bool on) {
        key("w", on);
        key("LeftShift", on);
    }
    // The player closes a full-screen ad as soon as the game shows one (the city shows an
    // interstitial after 100 s of play, and the game stands still under it); true when it did.
    bool closeAnyAd() { return world().adsStandin().showing() && world().adsStandin().closeShowing(); }
    // Puts the player at (x, z) on the ground, facing `heading` degrees about the vertical.
    void place(float x, float z, float heading) {
        player().setPosition({x, 1.01f, z});
        player().setRotation(platform::fromEuler({0.0f, heading, 0.0f}));
    }
};

// A loop of waypoints on the ground (x, z), followed in order and then from the first again: the
// walker turns toward the next one each frame and takes the one after once within a unit of it.
class Route {
public:
    explicit Route(std::vector<std::pair<float, float>> points) : points_(std::move(points)) {}

    void steer(platform::SceneObject& walker) {
        const platform::Vec3 at = walker.position();
        auto [x, z] = points_[next_];
        if (std::hypot(x - at.x, z - at.z) < 1.0f) {
            next_ = (next_ + 1) % points_.size();
            ++reached_;
            std::tie(x, z) = points_[next_];
        }
        // Heading 0 faces +z, 90 faces +x.
        const float heading = std::atan2(x - at.x, z - at.z) * 180.0f / 3.14159265f;
        walker.setRotation(platform::fromEuler({0.0f, heading, 0.0f}));
    }
    std::size_t reached() const { return reached_; }

private:
    std::vector<std::pair<float, float>> points_;
    std::size_t next_ = 0;
    std::size_t reached_ = 0;
};

}  // namespace cityline::bench
