#pragma once
// A fresh game over a small scene given as text, with the world's stand-in kinds, and the moves a
// player makes: an object put somewhere, seen by the next fixed step.

#include <string>
#include <string_view>

#include "support/game_fixture.hpp"
#include "tests/world/standins.hpp"

namespace cityline::testing {

class WorldTest : public GameTest {
protected:
    WorldTest() { addWorldStandins(); }

    platform::SceneObject& at(std::string_view path) { return game().object(path); }
    // Puts the object at `position` and runs until a fixed step has seen it there (a fixed step
    // lasts 0.02 s, more than a frame at 60 frames a second).
    void place(std::string_view path, platform::Vec3 position) {
        at(path).setPosition(position);
        game().frames(2);
    }
    bool visible(std::string_view path) { return at(path).activeInHierarchy(); }
    bool loaded(std::string_view scene) { return world().isLoaded(scene); }
    // A bound field of a behaviour, as the scene and scenarios see it.
    template <typename Value, typename T>
    Value field(std::string_view path, std::string_view name) {
        T& target = behaviour<T>(path);
        const platform::FieldInfo* info = target.classInfo().field(name);
        if (!info) throw std::runtime_error("no field '" + std::string(name) + "'");
        return std::get<Value>(info->get(target).data);
    }
    void key(std::string_view name, bool down) { world().engineInput().queueKey(engine::keyCode(name), down); }
    std::size_t errors() {
        std::size_t count = 0;
        for (const auto& line : game().history()) count += line.level == engine::LogLevel::Error ? 1 : 0;
        return count;
    }
};

// Near enough for positions reached by adding up frames of float steps.
inline void expectNear(platform::Vec3 got, platform::Vec3 want, float within = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

}  // namespace cityline::testing
