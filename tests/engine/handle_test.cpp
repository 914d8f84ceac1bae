// Handles as the game holds them: to an object, an engine component or a behaviour, through the ways
// a target goes (destroyed, with its object, with its scene). A handle reads as alive until the end
// of the frame its target is destroyed in, dead after it, and stays dead when later objects take
// the memory and the handle slots the gone ones had.

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

class Holder : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> target;
    static void bind(platform::Binder<Holder>& b) { b.field("target", &Holder::target); }
};

// Shows its target and destroys it in the same per-frame pass, after the frame's start-up hooks:
// the target's behaviour is queued for a start it must never get.
class ShowAndDestroy : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> target;
    static void bind(platform::Binder<ShowAndDestroy>& b) { b.field("target", &ShowAndDestroy::target); }
    void onFrame() override {
        if (!target) return;
        target->setActive(true);
        destroy(*target);
    }
};

class CountsStarts : public platform::Behaviour {
public:
    static inline int starts = 0;
    static void bind(platform::Binder<CountsStarts>&) {}
    static void resetStatics() { starts = 0; }
    void onStart() override { ++starts; }
};

enum class Target { Object, Label, Behaviour };
enum class Going { Destroyed, WithItsObject, WithItsScene };

struct HandleCase {
    const char* name;
    Target target;
    Going going;
    const char* missing;  // the message of a use after the target went
};

// Failure messages name the row, not its bytes.
void PrintTo(const HandleCase& row, std::ostream* out) { *out << row.name; }

const HandleCase kCases[] = {
    {"ObjectDestroyed", Target::Object, Going::Destroyed, "reference to a destroyed SceneObject"},
    {"ObjectWithItsParent", Target::Object, Going::WithItsObject, "reference to a destroyed SceneObject"},
    {"ObjectWithItsScene", Target::Object, Going::WithItsScene, "reference to a destroyed SceneObject"},
    {"LabelDestroyed", Target::Label, Going::Destroyed, "reference to a destroyed TextLabel"},
    {"LabelWithItsObject", Target::Label, Going::WithItsObject, "reference to a destroyed TextLabel"},
    {"LabelWithItsScene", Target::Label, Going::WithItsScene, "reference to a destroyed TextLabel"},
    {"BehaviourDestroyed", Target::Behaviour, Going::Destroyed, "reference to a destroyed Holder"},
    {"BehaviourWithItsObject", Target::Behaviour, Going::WithItsObject, "reference to a destroyed Holder"},
    {"BehaviourWithItsScene", Target::Behaviour, Going::WithItsScene, "reference to a destroyed Holder"},
};

// Parent/Child carries a label and a holder; the targets are Child, its label or its holder. Spare
// is the same again, to spawn copies of once the target has gone.
constexpr const char* kScene = R"({"objects": [
    {"name": "Parent", "children": [{"name": "Child", "components": [{"type": "TextLabel"}, {"type": "Holder"}]}]},
    {"name": "Spare", "children": [{"name": "Child", "components": [{"type": "TextLabel"}, {"type": "Holder"}]}]}]})";

// The three handles to Parent/Child's things, taken before the target goes.
struct Taken {
    platform::Ref<platform::SceneObject> object;
    platform::Ref<platform::TextLabel> label;
    platform::Ref<Holder> holder;
};

template <typename T>
std::string useOf(const platform::Ref<T>& ref) {
    try {
        ref.get();
    } catch (const platform::MissingReference& missing) {
        return missing.what();
    }
    return "(no error)";
}

class HandleTest : public cityline::testing::GameTest {
protected:
    HandleTest() {
        registry.add<Holder>("Holder");
        registry.add<ShowAndDestroy>("ShowAndDestroy");
        registry.add<CountsStarts>("CountsStarts");
    }
};

class HandleTargetTest : public HandleTest, public ::testing::WithParamInterface<HandleCase> {
protected:
    Taken takeAll() {
        platform::SceneObject& child = game().object("Parent/Child");
        return {platform::Ref<platform::SceneObject>(child), child.getComponent<platform::TextLabel>(), child.getComponent<Holder>()};
    }
    static platform::Ref<platform::Object> pick(const Taken& taken, Target target) {
        switch (target) {
            case Target::Object: return taken.object;
            case Target::Label: return taken.label;
            case Target::Behaviour: return taken.holder;
        }
        return {};
    }
    static std::string useOf(const Taken& taken, Target target) {
        switch (target) {
            case Target::Object: return ::useOf(taken.object);
            case Target::Label: return ::useOf(taken.label);
            case Target::Behaviour: return ::useOf(taken.holder);
        }
        return {};
    }

    void go(const Taken& taken) {
        const Target target = GetParam().target;
        switch (GetParam().going) {
            case Going::Destroyed:
                if (target == Target::Object) {
                    world().destroy(*taken.object, 0.0f);
                } else {
                    world().destroy(*pick(taken, target).as<platform::Component>(), 0.0f);
                }
                break;
            case Going::WithItsObject:
                world().destroy(target == Target::Object ? game().object("Parent") : *taken.object, 0.0f);
                break;
            case Going::WithItsScene: world().loadScene("Other"); break;
        }
    }
};

TEST_P(HandleTargetTest, ReadsAsAliveUntilTheFrameEndsAndAsDeadEverAfter) {
    game().addScene("Other", kScene);
    startWith("S", kScene);
    const Taken taken = takeAll();
    const platform::Ref<platform::Object> handle = pick(taken, GetParam().target);
    ASSERT_TRUE(handle.alive());
    EXPECT_EQ(handle, pick(takeAll(), GetParam().target)) << "two handles taken to one target are equal";

    go(taken);
    EXPECT_TRUE(handle.alive()) << "a target that goes is still there until the end of the frame";
    EXPECT_EQ(useOf(taken, GetParam().target), "(no error)");
    game().frames(1);
    EXPECT_FALSE(handle.alive());
    EXPECT_FALSE(pick(taken, GetParam().target).alive()) << "a copy knows as well";
    EXPECT_FALSE(handle.empty()) << "a dead handle is not an unset one";
    EXPECT_EQ(handle.getIfAlive(), nullptr);
    EXPECT_EQ(useOf(taken, GetParam().target), GetParam().missing);
    EXPECT_TRUE(handle.as<platform::Component>().empty()) << "a dead handle seen as another type names nothing";

    // Later objects take the freed memory and handle slots; the old handle names none of them.
    std::vector<platform::Ref<platform::Object>> later;
    for (int i = 0; i < 50; ++i) {
        const auto spawned = world().spawn(game().object("Spare"), platform::Vec3{0.0f}, platform::identityRotation());
        platform::SceneObject& spawnedChild = *spawned->find("Child");
        later.push_back(spawned);
        later.push_back(platform::Ref<platform::SceneObject>(spawnedChild));
        later.push_back(spawnedChild.getComponent<platform::TextLabel>());
        later.push_back(spawnedChild.getComponent<Holder>());
    }
    for (const auto& fresh : later) {
        EXPECT_TRUE(fresh.alive());
        EXPECT_NE(fresh, handle);
    }
    EXPECT_FALSE(handle.alive());
    EXPECT_EQ(useOf(taken, GetParam().target), GetParam().missing);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, HandleTargetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HandleCase>& row) { return std::string(row.param.name); });

}  // namespace

namespace {

TEST_F(HandleTest, AnUnsetHandleSaysSoAndAHandleFieldFollowsItsTarget) {
    startWith("S", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "B"}]}, {"name": "B"},
        {"name": "C", "components": [{"type": "Holder"}]}]})");
    const platform::Ref<platform::SceneObject> unset;
    EXPECT_TRUE(unset.empty());
    EXPECT_FALSE(unset.alive());
    EXPECT_EQ(useOf(unset), "reference to a SceneObject that is not set");
    EXPECT_EQ(useOf(behaviour<Holder>("C").target), "reference to a SceneObject that is not set");

    const platform::Ref<platform::SceneObject> field = behaviour<Holder>("A").target;
    ASSERT_EQ(field.getIfAlive(), &game().object("B"));
    world().destroy(game().object("B"), 0.0f);
    game().frames(1);
    EXPECT_EQ(useOf(behaviour<Holder>("A").target), "reference to a destroyed SceneObject");
    EXPECT_FALSE(field.alive());
}

TEST_F(HandleTest, ABehaviourShownAndDestroyedInOneFrameNeverStarts) {
    startWith("S", R"({"objects": [{"name": "Shower", "components": [{"type": "ShowAndDestroy", "target": "Hidden"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "CountsStarts"}]}]})");
    game().frames(3);
    EXPECT_EQ(CountsStarts::starts, 0);
    EXPECT_EQ(game().find("Hidden"), nullptr);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

}  // namespace
