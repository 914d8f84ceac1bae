// The showcase turntable through the engine: the shown item is a centred copy on the showcase
// point, it turns about its visual centre, picks replace it, and the purse's arithmetic.

#include <cstdint>
#include <limits>
#include <string>

#include "effects/game_manager.hpp"
#include "platform/renderer.hpp"
#include "support/game_fixture.hpp"

namespace {

using game::GameManager;
using platform::Vec3;

// The turntable starts with `Hero` under it; `Templates` holds items to pick: `Robot`, whose
// renderer sits on a child one unit up; `Crate`, whose own renderer's box is about its origin;
// `Lamp`, whose only renderer is on a grandchild; `Ghost`, with no renderer at all.
std::string showcase(bool turning) {
    // The literal is cut in two so the `TurnTable` flag can be spliced in as JSON. The point is
    // turned half round and `Body` sits off its parent's origin, so a copy that ignores the
    // point's rotation, or is shifted by the unturned offset, lands where the tests notice it.
    return std::string(R"({"objects": [
    {"name": "Point", "position": [5, 0, 2], "rotation": [0, 180, 0]},
    {"name": "Table", "components": [{"type": "GameManager", "PosInMainScreen": "Point", "Coins": 100, "TurnTable": )") +
           (turning ? "true" : "false") + R"(}],
     "children": [{"name": "Hero", "components": [{"type": "ItemsManager"}],
                   "children": [{"name": "Body", "position": [2, 1, 0], "components": [{"type": "Renderer", "size": [1, 2, 1]}]}]}]},
    {"name": "Templates", "position": [0, -50, 0], "children": [
      {"name": "Robot", "components": [{"type": "ItemsManager"}],
       "children": [{"name": "Shell", "position": [0, 1, 0], "components": [{"type": "Renderer", "size": [1, 1, 1]}]}]},
      {"name": "Crate", "components": [{"type": "ItemsManager"}, {"type": "Renderer", "size": [2, 2, 2]}]},
      {"name": "Lamp", "components": [{"type": "ItemsManager"}],
       "children": [{"name": "Stand", "children": [{"name": "Bulb", "position": [0, 3, 0],
                                                     "components": [{"type": "Renderer", "size": [1, 1, 1]}]}]}]},
      {"name": "Ghost", "components": [{"type": "ItemsManager"}]}]}]})";
}

class TurntableTest : public cityline::testing::GameTest {
protected:
    // The frame rate is set first, which makes a frame 1/30 s in the turning tests. The one frame
    // run here lets the scene's own `Hero` go, so a test begins with only its copy under `Table`.
    void startShowcase(bool turning = false) {
        game().setFps(30);
        startWith("Showcase", showcase(turning));
        game().frames(1);
    }
    GameManager& table() { return behaviour<GameManager>("Table"); }
    platform::SceneObject& table_object() { return game().object("Table"); }
    void pick(const char* templatePath) {
        table().SelectedCharacter(platform::Ref<platform::SceneObject>(&game().object(templatePath)));
    }
    static void expectNear(Vec3 actual, Vec3 expected, const char* what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    }
    // Reads the first renderer found under the shown item, so the item needs at least one:
    // `front()` on an empty list, as `Ghost` would give, is undefined.
    Vec3 shownCentre() {
        return table().ItemSelected->componentsInChildren<platform::Renderer>().front()->bounds().center();
    }
};

TEST_F(TurntableTest, TheSceneItemIsReplacedByACopyCentredOnTheShowcasePoint) {
    startShowcase();
    ASSERT_EQ(table_object().childCount(), 1u) << "the item placed in the scene is gone, its copy is the only child";
    platform::SceneObject& shown = table_object().child(0);
    EXPECT_EQ(&shown, table().ItemSelected.getIfAlive());
    EXPECT_EQ(shown.name(), "Hero(Clone)");
    expectNear(shownCentre(), {5, 0, 2}, "the body's centre lies on the point");
    // Turned as the point is: the body's offset (2, 1, 0) turned half round is (-2, 1, 0).
    expectNear(shown.position(), {7, -1, 2}, "the origin is shifted by the other way");
    EXPECT_NEAR(shown.eulerAngles().y, 180.0f, 1e-3f);
}

TEST_F(TurntableTest, WherePickedItemsStandOnTheShowcasePoint) {
    struct Case {
        const char* item;
        Vec3 origin;
        const char* why;
    };
    // A half turn about y leaves `Robot`'s offset (0, 1, 0) as it is, so its origin goes one unit
    // under the point, to y = -1. Centring `Lamp` on its bulb would give y = -3 instead of 0,
    // which is how that row tells the two apart.
    for (const Case c : {Case{"Templates/Robot", {5, -1, 2}, "the child's renderer is centred on the point"},
                         Case{"Templates/Crate", {5, 0, 2}, "its origin is its centre: placed exactly, not shifted"},
                         Case{"Templates/Lamp", {5, 0, 2}, "a renderer on a grandchild is not the item's: not centred"},
                         Case{"Templates/Ghost", {5, 0, 2}, "no renderer at all: not centred"}}) {
        SCOPED_TRACE(c.item);
        startShowcase();
        pick(c.item);
        game().frames(1);
        ASSERT_EQ(table_object().childCount(), 1u);
        EXPECT_EQ(&table_object().child(0), table().ItemSelected.getIfAlive());
        expectNear(table().ItemSelected->position(), c.origin, c.why);
        game().kill();
    }
}

TEST_F(TurntableTest, TheItemTurnsAboutItsVisualCentreWhileTheTurntableIsOn) {
    startShowcase(true);
    const float before = table().ItemSelected->eulerAngles().y;
    game().frames(3);  // 100 degrees a second with the default speed: 10 degrees in 0.1 s
    EXPECT_NEAR(table().ItemSelected->eulerAngles().y, before + 10.0f, 1e-2f) << "clockwise from above";
    // `Body` is off the item's origin, so a turn about the origin would carry the renderer away
    // from the point; the origin has to circle the centre instead.
    expectNear(shownCentre(), {5, 0, 2}, "the centre stays on the point");
    // Frames still run at scale 0 but no scaled time passes. The rotation is then compared
    // exactly, so even a tiny step fails the test.
    world().time().setTimeScale(0.0f);
    const platform::Quat held = table().ItemSelected->rotation();
    game().frames(10);
    EXPECT_EQ(table().ItemSelected->rotation(), held) << "frozen at time scale 0";
}

TEST_F(TurntableTest, WithTheTurntableOffTheItemNeverTurns) {
    startShowcase(false);
    const platform::Quat start = table().ItemSelected->rotation();
    // Thirty frames are one second, enough for 100 degrees at the default speed if the flag were
    // ignored.
    game().frames(30);
    EXPECT_EQ(table().ItemSelected->rotation(), start);
}

TEST_F(TurntableTest, APickReplacesTheShownItemAtTheEndOfTheFrame) {
    startShowcase();
    pick("Templates/Crate");
    // No frame has run since the pick, so `Hero(Clone)` and the new copy are both still children.
    EXPECT_EQ(table_object().childCount(), 2u) << "the old item goes at the end of the frame";
    pick("Templates/Robot");  // a second pick in the same frame replaces the first copy
    game().frames(1);
    EXPECT_FALSE(table().ItemSelected.empty());
    ASSERT_EQ(table_object().childCount(), 1u);
    EXPECT_EQ(table_object().child(0).name(), "Robot(Clone)");
    EXPECT_EQ(game().find("Table/Hero(Clone)"), nullptr);
    EXPECT_EQ(game().find("Table/Crate(Clone)"), nullptr);
}

TEST_F(TurntableTest, AnEmptyPickChangesNothing) {
    startShowcase();
    platform::SceneObject* shown = table().ItemSelected.getIfAlive();
    table().SelectedCharacter(platform::Ref<platform::SceneObject>());
    game().frames(1);
    ASSERT_EQ(table_object().childCount(), 1u);
    // Addresses are compared, not names: a fresh copy of `Hero` would carry the same name.
    EXPECT_EQ(&table_object().child(0), shown);
    EXPECT_EQ(table().ItemSelected.getIfAlive(), shown);
}

TEST_F(TurntableTest, ChildrenShowsAndHidesTheShownItemAndWithoutOneDoesNothing) {
    startShowcase();
    table().Children(false);
    EXPECT_FALSE(table().ItemSelected->activeSelf());
    table().Children(true);
    EXPECT_TRUE(table().ItemSelected->activeSelf());
    // Destroys the item without going through the manager. After the next frame `ItemSelected` no
    // longer refers to a live object, and `Children(true)` has to accept that without making a new
    // item.
    table().ItemSelected->runtime().destroy(*table().ItemSelected, 0.0f);
    game().frames(1);
    ASSERT_EQ(table_object().childCount(), 0u);
    table().Children(true);
    game().frames(1);
    EXPECT_EQ(table_object().childCount(), 0u);
}

TEST_F(TurntableTest, PurchasesTakeFromThePurseAndResetsRefundThemOnce) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t coins, spent, amount, coinsAfter, spentAfter;
        const char* why;
    };
    // At kMax - 5 an amount of -10 would bring the coins to kMax + 5, so they stop at kMax while
    // the spending takes the full -10. The negation of kMin does not fit in 32 bits, so that row
    // catches a plain sign change. In the last row the coins still pay all 5, though the spending
    // can rise by only 1.
    for (const Case c : {Case{100, 0, 150, 100, 0, "more than the purse: nothing changes"},
                         Case{100, 0, 100, 0, 100, "all of it: the purse is empty"},
                         Case{100, 10, 30, 70, 40, "some of it"},
                         Case{100, 0, -50, 150, -50, "a negative amount raises the coins and lowers the spending"},
                         Case{kMax - 5, 0, -10, kMax, -10, "the coins stop at the top of the range"},
                         Case{0, 0, kMin, kMax, kMin, "the lowest amount: the coins stop at the top"},
                         Case{10, kMax - 1, 5, 5, kMax, "the spending stops at the top of the range"}}) {
        SCOPED_TRACE(c.why);
        startShowcase();
        table().Coins = c.coins;
        table().CoinsSpent = c.spent;
        table().Purchase(c.amount);
        EXPECT_EQ(table().Coins, c.coinsAfter);
        EXPECT_EQ(table().CoinsSpent, c.spentAfter);
        game().kill();
    }
    // 100 - 30 - 20 leaves 50 coins and 50 spent. The first reset gives the 50 back and clears the
    // spending, so the second has nothing to add.
    startShowcase();
    table().Purchase(30);
    table().Purchase(20);
    table().ResetPurshase();
    table().ResetPurshase();
    EXPECT_EQ(table().Coins, 100) << "refunded once";
    EXPECT_EQ(table().CoinsSpent, 0);
}

TEST_F(TurntableTest, ChangeToSceneLoadsTheNamedScene) {
    game().addScene("Elsewhere", R"({"objects": [{"name": "Here"}]})");
    startShowcase();
    table().ChangeToScene("Elsewhere");
    // Two frames are allowed for the change; the test does not ask that the scene is replaced
    // inside the call.
    game().frames(2);
    EXPECT_EQ(world().currentScene(), "Elsewhere");
}

}  // namespace
