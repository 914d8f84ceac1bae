// The table of engine component kinds: a kind that is one entry of the table and nothing else
// loads from scene files with its settings checked, prints them, spawns with them (its handles
// naming the copy's parts), and is added and found as the built-in kinds are.

#include "engine/scene/component_kinds.hpp"
#include "platform/runtime.hpp"
#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// A gauge: a component kind the engine does not have, with a level, a caption and its needle.
class Gauge final : public platform::Component, public engine::EngineComponent {
public:
    float level = 0.0f;
    std::string caption;
    platform::Ref<platform::SceneObject> needle;
};

void bindGauge(platform::Binder<Gauge>& b) {
    b.field("level", &Gauge::level)
        .accepting<float>("a level from 0 to 1", [](const float& level) { return level >= 0.0f && level <= 1.0f; })
        .field("caption", &Gauge::caption)
        .field("needle", &Gauge::needle);
}

// Counts the gauges of the loaded scenes, hidden ones too, as game code finds them; and adds one
// to its own object.
class GaugeCounter : public platform::Behaviour {
public:
    static void bind(platform::Binder<GaugeCounter>& b) { b.op("count", &GaugeCounter::count).op("fit", &GaugeCounter::fit); }

    void count() {
        const auto all = platform::findAll<Gauge>(runtime(), true);
        std::string line = "gauges:";
        for (const auto& gauge : all) {
            line += ' ';
            line += gauge.getIfAlive()->gameObject().path();
        }
        log().info(line);
    }
    void fit() { runtime().addComponent(gameObject(), "Gauge"); }
};

class ComponentKindTest : public RunnerTest {
protected:
    ComponentKindTest() {
        // The table is the engine's, for the whole program: the kind is added once.
        if (!engine::componentKinds().find("Gauge")) engine::componentKinds().add<Gauge>("Gauge", bindGauge);
        registry.add<GaugeCounter>("GaugeCounter");
        scenes.emplace_back("Dials", R"({"objects": [
            {"name": "Dial", "components": [{"type": "Gauge", "level": 0.5, "caption": "oil", "needle": "Dial/Needle"}],
             "children": [{"name": "Needle"}]},
            {"name": "Spare", "active": false, "components": [{"type": "Gauge"}]},
            {"name": "Counter", "components": [{"type": "GaugeCounter"}]}]})");
    }
};

TEST_F(ComponentKindTest, AKindOnlyInTheTableLoadsPrintsSpawnsAndIsAddedAndFound) {
    const Result result = run(R"scn(
        start Dials
        print Dial
        spawn Dial 0 0 5
        print Dial(Clone)
        add Counter Gauge level 0.25 caption "fuel"
        print Counter
        call Counter GaugeCounter.fit
        call Counter GaugeCounter.count
        expect log has "gauges: Dial Spare Counter Counter Dial(Clone)"
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("  Gauge: level 0.5, caption \"oil\", needle Dial/Needle\n"));
    EXPECT_THAT(result.out, HasSubstr("  Gauge: level 0.5, caption \"oil\", needle Dial(Clone)/Needle\n"));
    EXPECT_THAT(result.out, HasSubstr("  Gauge: level 0.25, caption \"fuel\", needle none\n"));
}

// A value a scene file refuses is refused when a script adds the component too.
TEST_F(ComponentKindTest, ItsSettingsAreCheckedInSceneFilesAndWhenAdded) {
    const struct {
        const char* what;
        const char* scene;
        const char* script;
        const char* error;
    } cases[] = {
        {"a level beyond its range", R"({"objects": [{"name": "Dial", "components": [{"type": "Gauge", "level": 2}]}]})",
         "start Broken", "Broken.json: object 'Dial': Gauge 'level': expected a level from 0 to 1, got 2"},
        {"a level of the wrong kind", R"({"objects": [{"name": "Dial", "components": [{"type": "Gauge", "level": "full"}]}]})",
         "start Broken", "Broken.json: object 'Dial': Gauge 'level': expected a level from 0 to 1, got \"full\""},
        {"a setting it lacks", R"({"objects": [{"name": "Dial", "components": [{"type": "Gauge", "colour": 1}]}]})", "start Broken",
         "Broken.json: object 'Dial': Gauge has no setting 'colour'"},
        {"a needle that names nothing", R"({"objects": [{"name": "Dial", "components": [{"type": "Gauge", "needle": "Dial/Arm"}]}]})",
         "start Broken", "Broken.json: object 'Dial': Gauge 'needle': path 'Dial/Arm' names no object"},
        {"a level beyond its range when added", R"({"objects": [{"name": "Dial"}]})", "start Broken\nadd Dial Gauge level 1.5",
         "expected a level from 0 to 1 for level, got 1.5"},
        {"a built-in kind's setting beyond its range when added", R"({"objects": [{"name": "Dial"}]})",
         "start Broken\nadd Dial SphereCollider radius -1", "expected a number of 0 or more for radius, got -1"},
        {"a built-in kind's settings at odds with each other when added", R"({"objects": [{"name": "Dial"}]})",
         "start Broken\nadd Dial Camera nearClip 5 farClip 2", "Camera 'farClip': expected a distance beyond 'nearClip' (5), got 2"},
    };
    for (const auto& c : cases) {
        scenes = {{"Broken", c.scene}};
        const Result result = run(c.script);
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_THAT(result.err + result.log, HasSubstr(c.error)) << c.what;
    }
}

}  // namespace
