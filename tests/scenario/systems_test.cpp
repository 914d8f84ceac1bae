// A component kind and its system, added from test code alone: the kind loads from scene files,
// its system hears of each of its components' lives (attached, shown, hidden, moved, doomed,
// swept), and takes its late turn in the frame, where it turns its spinners.

#include <string>
#include <vector>

#include "engine/scene/component_kinds.hpp"
#include "platform/runtime.hpp"
#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

class Spinner final : public platform::Component, public engine::EngineComponent {
public:
    float speed = 0.0f;  // degrees a second about the vertical axis
};

void bindSpinner(platform::Binder<Spinner>& b) { b.field("speed", &Spinner::speed); }

// What the spinners' systems heard, for the whole program (each world makes its own system).
std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
}

class SpinnerSystem final : public engine::System {
public:
    explicit SpinnerSystem(engine::SystemContext&) {}

    void attached(platform::Component& c) override {
        spinners_.push_back(&static_cast<Spinner&>(c));
        engine::watchMoves(c.gameObject());
        say("attached", c);
    }
    void shown(platform::Component& c) override { say("shown", c); }
    void hidden(platform::Component& c) override { say("hidden", c); }
    // Moves the system makes itself, turning its spinners, are not news.
    void moved(platform::Component& c) override {
        if (!turning_) say("moved", c);
    }
    void doomed(platform::Component& c) override { say("doomed", c); }
    void sweeping() override {
        std::erase_if(spinners_, [](Spinner* s) { return s->destroyed(); });
    }
    void late(float seconds) override {
        turning_ = true;
        for (Spinner* spinner : spinners_) {
            if (!spinner->activeAndEnabled()) continue;
            platform::SceneObject& object = spinner->gameObject();
            object.setRotation(platform::angleAxis(spinner->speed * seconds, {0.0f, 1.0f, 0.0f}) * object.rotation());
        }
        turning_ = false;
    }

private:
    static void say(const char* what, platform::Component& c) { heard().push_back(std::string(what) + " " + c.gameObject().path()); }
    std::vector<Spinner*> spinners_;
    bool turning_ = false;
};

// Destroys its own object when asked, as game code does.
class Wrecker : public platform::Behaviour {
public:
    static void bind(platform::Binder<Wrecker>& b) { b.op("wreck", &Wrecker::wreck); }
    void wreck() { runtime().destroy(gameObject(), 0.0f); }
};

class SystemTest : public RunnerTest {
protected:
    SystemTest() {
        auto& kinds = engine::componentKinds();
        if (!kinds.find("Spinner")) kinds.add<Spinner>("Spinner", bindSpinner, kinds.system<SpinnerSystem>("spinners"));
        registry.add<Wrecker>("Wrecker");
        heard().clear();
        scenes.emplace_back("Carousel", R"({"objects": [
            {"name": "Top", "components": [{"type": "Spinner", "speed": 90}, {"type": "Wrecker"}]},
            {"name": "Still", "active": false, "components": [{"type": "Spinner", "speed": 45}]}]})");
    }
};

TEST_F(SystemTest, AKindsSystemIsToldOfItsComponentsAndTurnsThemInTheLatePhase) {
    const Result result = run(R"scn(
        start Carousel
        frames 60
        expect rotation Top == 0 90 0
        expect rotation Still == 0 0 0
        spawn Top 0 0 5
        show Still
        frames 120
        expect rotation Still == 0 90 0
        expect rotation Top(Clone) == 0 270 0
        hide Still
        frames 60
        expect rotation Still == 0 90 0
        expect rotation Top == 0 0 0
        move Top 1 0 0
        call Top Wrecker.wreck
        frames 1
        expect gone Top
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    // The copy's spinner joins it while it is assembled (before the copy takes its "(Clone)" name),
    // then the copy is placed (position, then rotation) and shown.
    EXPECT_EQ(heard(), (std::vector<std::string>{"attached Top", "attached Still", "shown Top", "attached Top", "moved Top(Clone)",
                                                 "moved Top(Clone)", "shown Top(Clone)", "shown Still", "hidden Still", "moved Top",
                                                 "doomed Top"}));
}

}  // namespace
