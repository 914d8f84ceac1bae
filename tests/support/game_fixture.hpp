#pragma once
// A fresh game for each test: the game's behaviours (and any test behaviours) registered, a
// temporary save folder, scenes from the game's folder or from strings, stepping by frames.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/kits/register_kits.hpp"
#include "engine/session/session.hpp"
#include "engine/settings/stored_settings.hpp"
#include "game/register_game.hpp"
#include "platform/components.hpp"

namespace cityline::testing {

class GameTest : public ::testing::Test {
protected:
    GameTest() {
        game::registerAll(registry);
        engine::registerKits(registry);
    }

    // The session, made on first use so that a test can register its own behaviours first.
    engine::Session& game() {
        if (!session_) {
            engine::EngineConfig config;
            config.scenesDir = CITYLINE_SCENES_DIR;
            config.firstScene = game::kFirstScene;
            session_ = std::make_unique<engine::Session>(registry, config);
        }
        return *session_;
    }
    engine::World& world() { return game().world(); }

    // Adds a scene from text and starts a run in it; the test fails when it cannot load.
    void startWith(const std::string& name, const std::string& text) {
        game().addScene(name, text);
        ASSERT_TRUE(game().start(name)) << lastLogLine();
    }

    std::string lastLogLine() {
        const auto& lines = game().history();
        return lines.empty() ? std::string("(log is empty)") : lines.back().text;
    }

    template <typename T>
    T& behaviour(std::string_view path) {
        auto* found = game().object(path).findComponent<T>();
        if (!found) throw std::runtime_error("no such behaviour on '" + std::string(path) + "'");
        return *found;
    }

    std::uint64_t diskWrites() {
        auto* store = world().storedSettings().store();
        return store ? store->diskWrites() : 0;
    }

    platform::Registry registry;

private:
    std::unique_ptr<engine::Session> session_;
};

}  // namespace cityline::testing
