#pragma once
// The shipped city, with the player walked around it as a scenario's `enter` and `leave` would.

#include "support/game_fixture.hpp"
#include "platform/physics.hpp"

namespace cityline::testing {

class CityTest : public GameTest {
protected:
    void startCity() {
        ASSERT_TRUE(game().start("ToCity")) << lastLogLine();
        game().frames(1);
    }
    // Puts the player at the centre of the target's collider and runs until a fixed step has seen it.
    void walkInto(std::string_view target) {
        auto* collider = game().object(target).findComponent<platform::Collider>();
        ASSERT_NE(collider, nullptr) << target;
        game().object("Player").setPosition(collider->bounds().center());
        game().frames(2);
    }
    // Puts the player far from everything.
    void walkAway() {
        game().object("Player").setPosition({0, 1, -500});
        game().frames(2);
    }
    bool visible(std::string_view path) { return game().object(path).activeInHierarchy(); }
};

}  // namespace cityline::testing
