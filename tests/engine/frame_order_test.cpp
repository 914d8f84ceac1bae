// The order of one frame, recorded hook by hook over a few frames and compared with the engine's
// documented list.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

std::vector<std::string> trace;

// Records every hook it receives as "label:hook".
class Probe : public platform::Behaviour {
public:
    std::string label;
    platform::Ref<platform::SceneObject> showOnFirstFrame;
    platform::Ref<platform::SceneObject> destroyOnFirstFrame;
    std::string loadOnSecondFrame;

    static void bind(platform::Binder<Probe>& b) {
        b.field("label", &Probe::label)
            .field("showOnFirstFrame", &Probe::showOnFirstFrame)
            .field("destroyOnFirstFrame", &Probe::destroyOnFirstFrame)
            .field("loadOnSecondFrame", &Probe::loadOnSecondFrame)
            .op("delayed", &Probe::delayed);
    }
    ~Probe() override {
        if (!label.empty()) trace.push_back(label + ":gone");
    }
    void onWake() override { note("wake"); }
    void onEnable() override { note("enable"); }
    void onStart() override {
        note("start");
        if (label == "P1") {
            invoke("delayed", 0.0f);
            startRoutine(atEndOfFrame());
        }
    }
    void onFixedStep() override { note("fixed"); }
    void onFrame() override {
        note("frame");
        ++frames_;
        if (frames_ == 1 && showOnFirstFrame) showOnFirstFrame->setActive(true);
        if (frames_ == 1 && destroyOnFirstFrame) destroy(*destroyOnFirstFrame);
        if (frames_ == 2 && !loadOnSecondFrame.empty()) scenes().loadScene(loadOnSecondFrame);
    }
    void delayed() { note("delayed"); }
    platform::Routine atEndOfFrame() {
        co_await platform::endOfFrame();
        note("endOfFrame");
    }

private:
    void note(const char* hook) { trace.push_back(label + ":" + hook); }
    int frames_ = 0;
};

// Same hooks, in a class that runs after Probe.
class LateProbe : public Probe {
public:
    static void bind(platform::Binder<LateProbe>& b) {
        b.field("label", &LateProbe::label)
            .field("destroyOnFirstFrame", &LateProbe::destroyOnFirstFrame)
            .field("loadOnSecondFrame", &LateProbe::loadOnSecondFrame);
    }
};

class FrameOrderTest : public cityline::testing::GameTest {
protected:
    FrameOrderTest() {
        registry.add<Probe>("Probe");
        registry.add<LateProbe>("LateProbe", 10);
        trace.clear();
    }
};

TEST_F(FrameOrderTest, HooksRunInTheDocumentedOrder) {
    game().addScene("Next", R"({"objects": [{"name": "N1", "components": [{"type": "Probe", "label": "N1"}]}]})");
    game().setFps(50);  // one fixed step per frame
    startWith("Order", R"({"objects": [
        {"name": "P1", "components": [{"type": "Probe", "label": "P1", "showOnFirstFrame": "H"}]},
        {"name": "L1", "components": [{"type": "LateProbe", "label": "L1", "destroyOnFirstFrame": "P2",
                                       "loadOnSecondFrame": "Next"}]},
        {"name": "P2", "components": [{"type": "Probe", "label": "P2"}]},
        {"name": "H", "active": false, "components": [{"type": "Probe", "label": "H"}]}
    ]})");
    const std::vector<std::string> atLoad{"P1:wake", "P1:enable", "L1:wake", "L1:enable", "P2:wake", "P2:enable"};
    EXPECT_EQ(trace, atLoad);

    trace.clear();
    game().frames(1);
    const std::vector<std::string> firstFrame{
        // start-up hooks in scene order
        "P1:start", "L1:start", "P2:start",
        // one fixed step: class by class
        "P1:fixed", "P2:fixed", "L1:fixed",
        // per-frame hooks: Probe's class first, in scene order; P1 shows H, which wakes and enables at once
        "P1:frame", "H:wake", "H:enable", "P2:frame", "L1:frame",
        // delayed calls, then end-of-frame routines, then the destroyed disappear
        "P1:delayed", "P1:endOfFrame", "P2:gone"};
    EXPECT_EQ(trace, firstFrame);

    trace.clear();
    game().frames(1);
    const std::vector<std::string> secondFrame{
        // H, shown during the last frame's per-frame hooks, starts before its first frame
        "H:start", "P1:fixed", "H:fixed", "L1:fixed", "P1:frame", "H:frame", "L1:frame",
        // the requested scene replaces this one: its objects go, the new ones wake and enable
        "P1:gone", "L1:gone", "H:gone", "N1:wake", "N1:enable"};
    EXPECT_EQ(trace, secondFrame);

    trace.clear();
    game().frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"N1:start", "N1:fixed", "N1:frame"}));
}

}  // namespace
