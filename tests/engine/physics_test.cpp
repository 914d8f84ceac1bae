// Trigger physics through the engine: enter and exit for both objects, what ends a pair silently,
// and the shapes.

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "support/game_fixture.hpp"
#include "platform/physics.hpp"

namespace {

// Runs small scenes of colliders and checks which objects hear of a contact. A Sensor appends one
// line to this shared list, its own object's name first and the other's second; the tests move,
// hide or destroy objects, let frames pass and compare the lines. The list outlives a single test,
// so the fixture empties it on construction, and tests empty it between phases to see only what
// the last change caused.
std::vector<std::string> contacts;

class Sensor : public platform::Behaviour {
public:
    static void bind(platform::Binder<Sensor>&) {}
    void onTriggerEnter(platform::Collider& other) override { contacts.push_back(gameObject().name() + " enter " + other.gameObject().name()); }
    void onTriggerExit(platform::Collider& other) override { contacts.push_back(gameObject().name() + " exit " + other.gameObject().name()); }
};

class PhysicsTest : public cityline::testing::GameTest {
protected:
    PhysicsTest() {
        registry.add<Sensor>("Sensor");
        contacts.clear();
    }
    void startCourse() {
        startWith("Course", courseText());
        game().frames(1);
    }
    static std::string courseText() {
        return R"({"objects": [
            {"name": "Player", "position": [0, 0, -10], "components": [
                {"type": "BoxCollider", "size": [1, 2, 1], "kinematic": true}, {"type": "Sensor"}]},
            {"name": "Coin", "position": [0, 0, 0], "components": [
                {"type": "SphereCollider", "radius": 0.5, "trigger": true}, {"type": "Sensor"}]},
            {"name": "Wall", "position": [0, 0, 5], "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]},
            {"name": "Zone", "position": [20, 0, 0], "rotation": [0, 45, 0], "components": [
                {"type": "BoxCollider", "size": [2, 2, 2], "trigger": true}]},
            {"name": "Static", "position": [0, 0, 0.2], "components": [
                {"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}, {"type": "Sensor"}]}]})";
    }
    // The bar of the row over T0 to T149; `end` makes T10 to T29 go, silently; then the bar leaves
    // and only the rest exit, in order.
    void endPartOfTheRow(const std::string& scene, const std::function<void()>& end);
    // The row's trigger T<i>.
    platform::SceneObject& rowObject(int i) {
        std::string name = "T";
        name += std::to_string(i);
        return game().object(name);
    }
};

TEST_F(PhysicsTest, BothObjectsHearEnterAndExitWithTheOtherCollider) {
    startCourse();
    game().object("Player").setPosition({0, 0, 0});
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::UnorderedElementsAre("Player enter Coin", "Coin enter Player", "Player enter Static",
                                                         "Static enter Player"));
    contacts.clear();
    game().frames(5);
    EXPECT_TRUE(contacts.empty()) << "staying inside reports nothing";
    // The player now covers z 4.5 to 5.5, past the end of Static at 0.7 and inside the wall.
    game().object("Player").setPosition({0, 0, 5});
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::UnorderedElementsAre("Player exit Coin", "Coin exit Player", "Player exit Static",
                                                         "Static exit Player"))
        << "a solid wall without a trigger reports nothing";
}

TEST_F(PhysicsTest, StaticTriggersDoNotPairWithEachOther) {
    startCourse();
    game().frames(3);
    EXPECT_TRUE(contacts.empty()) << "the coin and the static box overlap but neither can move";
}

TEST_F(PhysicsTest, DestroyedDisabledOrHiddenCollidersEndTheirPairsWithoutExit) {
    struct Case {
        const char* what;
        std::function<void(engine::Session&)> end;
    };
    const Case cases[] = {
        {"collider destroyed", [](engine::Session& g) { g.world().destroy(*g.object("Coin").findComponent<platform::Collider>(), 0.0f); }},
        {"collider disabled", [](engine::Session& g) { g.object("Coin").findComponent<platform::Collider>()->setEnabled(false); }},
        {"object hidden", [](engine::Session& g) { g.object("Coin").setActive(false); }},
    };
    for (const Case& c : cases) {
        contacts.clear();
        startCourse();
        // At z -0.4 the player covers -0.9 to 0.1 and so touches Static as well as the coin.
        // Static's lines are expected too, which is why the checks here look for the coin's name
        // and not for an exact list.
        game().object("Player").setPosition({0, 0, -0.4f});
        game().frames(2);
        // Without a pair to begin with, the check for a missing exit would pass for nothing.
        ASSERT_THAT(contacts, ::testing::Contains("Player enter Coin")) << c.what;
        contacts.clear();
        c.end(game());
        game().frames(2);
        // Leaving the coin's place is what would bring out an exit if the pair were still held.
        game().object("Player").setPosition({0, 0, -10});
        game().frames(2);
        EXPECT_THAT(contacts, ::testing::Not(::testing::Contains(::testing::HasSubstr("Coin")))) << c.what;
    }
}

TEST_F(PhysicsTest, CollidersRemovedAndAddedBetweenTwoStepsKeepTheirPairsApart) {
    // The coin goes and a new trigger comes in the same frame, before the step that would reuse the
    // coin's place in the physics world: the coin's pair ends silently, the new one starts.
    startCourse();
    game().object("Player").setPosition({0, 0, -0.4f});
    game().frames(2);
    ASSERT_THAT(contacts, ::testing::Contains("Player enter Coin"));
    contacts.clear();
    game().world().destroy(game().object("Coin"), 0.0f);
    auto added = game().world().addComponent(game().object("Static"), "SphereCollider", [](platform::Component& c) {
        // Left solid, the sphere would report nothing, as the wall does.
        static_cast<platform::Collider&>(c).setTrigger(true);
    });
    ASSERT_TRUE(added.alive());
    game().frames(2);
    // Pairs are kept per collider, not per object: Static is entered a second time through its new
    // sphere, while its box, still touching, stays quiet.
    EXPECT_THAT(contacts, ::testing::UnorderedElementsAre("Player enter Static", "Static enter Player"))
        << "the static box's new sphere reaches the player; the box itself already did";
}

TEST_F(PhysicsTest, RotatedBoxesAndMovedStaticsAreTestedWhereTheyAre) {
    startCourse();
    // The zone is turned 45 degrees: its corner reaches 1.41 m along x, its face only 1 m.
    game().object("Player").setPosition({20.0f + 1.45f + 0.5f, 0, 0});
    game().object("Player").setRotation(platform::identityRotation());
    game().frames(2);
    EXPECT_TRUE(contacts.empty());
    // The player is 0.5 m deep along x, so its near face is at 21.3, between the zone's unturned
    // face at 21 and its corner at about 21.41. The position before it left that face at 21.45,
    // just outside.
    game().object("Player").setPosition({20.0f + 1.3f + 0.5f, 0, 0});  // inside the corner, outside the unturned face
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Zone"));
    contacts.clear();
    game().object("Zone").setPosition({100, 0, 0});  // a designer moves the zone away
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player exit Zone"));
}

TEST_F(PhysicsTest, ABoxBelowATurnedAndStretchedParentLiesAlongItsTurnedAxes) {
    // The bar is 4 m long, its centre 1 m along its own x, and its parent doubles x and turns it 30
    // degrees: in the world it is 8 m long, from 2 m before its object to 6 m past it.
    startWith("Arm", R"({"objects": [
        {"name": "Probe", "position": [0, 0, -20], "components": [
            {"type": "BoxCollider", "size": [0.1, 0.1, 0.1], "kinematic": true}, {"type": "Sensor"}]},
        {"name": "Arm", "rotation": [0, 30, 0], "scale": [2, 1, 1], "children": [
            {"name": "Bar", "components": [{"type": "BoxCollider", "size": [4, 1, 1], "center": [1, 0, 0], "trigger": true}]}]}]})");
    const platform::SceneObject& bar = game().object("Arm/Bar");
    const platform::Vec3 nearTip = bar.transformPoint({2.9f, 0, 0});  // 5.8 m along the turned axis
    ASSERT_GT(std::abs(nearTip.z), 2.0f) << "the turn takes the tip well off the x axis";
    for (const auto& [at, expected] : {std::pair{nearTip, true},
                                       std::pair{platform::Vec3{nearTip.x, 0, -nearTip.z}, false},  // turned the other way
                                       std::pair{bar.transformPoint({3.1f, 0, 0}), false},          // past the tip
                                       std::pair{bar.transformPoint({-0.9f, 0, 0}), true}}) {       // near the other end
        contacts.clear();
        game().object("Probe").setPosition({0, 0, -20});
        game().frames(2);
        contacts.clear();
        game().object("Probe").setPosition(at);
        game().frames(2);
        EXPECT_EQ(contacts.size(), expected ? 1u : 0u) << "probe at " << at.x << ", " << at.z;
    }
}

TEST_F(PhysicsTest, MovingAParentMovesTheTriggersBelowIt) {
    startWith("Nested", R"({"objects": [
        {"name": "Player", "components": [{"type": "BoxCollider", "kinematic": true}, {"type": "Sensor"}]},
        {"name": "Group", "children": [{"name": "Inner", "children": [
            {"name": "Ring", "components": [{"type": "SphereCollider", "radius": 1, "trigger": true}]}]}]}]})");
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Ring"));
    contacts.clear();
    game().object("Group").setPosition({50, 0, 0});
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player exit Ring"));
    contacts.clear();
    // Inner stays at x 50 as it leaves Group. Were it still carried along, the next move of Group
    // to the origin would bring the ring back onto the player and report an enter.
    game().object("Group/Inner").setParent(nullptr);  // keeps its place in the world
    game().object("Group").setPosition({0, 0, 0});
    game().frames(2);
    EXPECT_TRUE(contacts.empty());
    game().object("Inner").setLocalPosition({0, 0, 0.5f});
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Ring"));
}

// A row of 300 triggers T0 to T299 along x, 2 m apart, every third a box turned 45 degrees and every
// third a sphere, and a long kinematic bar, far away, that the tests below move over parts of it.
std::string rowOfTriggers() {
    std::string text = R"({"objects": [{"name": "Bar", "position": [-1000, 0, 0], "components": [
        {"type": "BoxCollider", "size": [300, 1, 1], "kinematic": true}, {"type": "Sensor"}]})";
    for (int i = 0; i < 300; ++i) {
        const std::string at = std::to_string(2 * i);
        text += R"(, {"name": "T)" + std::to_string(i) + R"(", "position": [)" + at + ", 0, 0]";
        if (i % 3 == 0) {
            text += R"(, "components": [{"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}]})";
        } else if (i % 3 == 1) {
            text += R"(, "rotation": [0, 45, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}]})";
        } else {
            text += R"(, "components": [{"type": "SphereCollider", "radius": 0.5, "trigger": true}]})";
        }
    }
    return text + "]}";
}

std::vector<std::string> heard(const char* what, int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back(std::string("Bar ") + what + " T" + std::to_string(i));
    return lines;
}

// What starts and ends in one step is heard in the order of the colliders' places in the scene,
// exits before enters, however many pairs change at once.
TEST_F(PhysicsTest, ManyPairsStartingAndEndingInOneStepAreHeardInSceneOrder) {
    startWith("Row", rowOfTriggers());
    game().frames(2);
    struct Move {
        float centre;  // of the bar, 300 m long: it covers (centre - 150, centre + 150)
        std::vector<std::string> expected;
    };
    std::vector<Move> moves = {{149.0f, heard("enter", 0, 150)}, {349.0f, heard("exit", 0, 100)}, {-1000.0f, {}}};
    for (const auto& line : heard("enter", 150, 250)) moves[1].expected.push_back(line);
    moves[2].expected = heard("exit", 100, 250);
    for (const Move& move : moves) {
        contacts.clear();
        game().object("Bar").setPosition({move.centre, 0, 0});
        game().frames(2);
        EXPECT_EQ(contacts, move.expected) << "bar at " << move.centre;
    }
}

void PhysicsTest::endPartOfTheRow(const std::string& scene, const std::function<void()>& end) {
    startWith("Row", scene);
    game().object("Bar").setPosition({149.0f, 0, 0});  // over T0 to T149
    game().frames(2);
    ASSERT_EQ(contacts, heard("enter", 0, 150));
    contacts.clear();
    end();
    game().frames(2);
    EXPECT_TRUE(contacts.empty()) << "the pairs of what went end without an exit";
    game().object("Bar").setPosition({-1000.0f, 0, 0});
    game().frames(2);
    std::vector<std::string> expected = heard("exit", 0, 10);
    for (const auto& line : heard("exit", 30, 150)) expected.push_back(line);
    EXPECT_EQ(contacts, expected);
}

TEST_F(PhysicsTest, PairsOfManyCollidersThatGoAtOnceEndSilentlyAndTheRestStillExit) {
    endPartOfTheRow(rowOfTriggers(), [this] {
        for (int i = 10; i < 20; ++i) game().world().destroy(rowObject(i), 0.0f);
        for (int i = 20; i < 30; ++i) rowObject(i).setActive(false);
    });
}

TEST_F(PhysicsTest, PairsOfCollidersThatGoWhileRaysAreCastBetweenStepsEndSilently) {
    // A ray cast brings the colliders up to date between steps: the pairs of those that left are
    // taken out of the last step's then, once for each cast, and the next step still diffs the rest.
    std::string scene = rowOfTriggers();
    scene.replace(0, std::string(R"({"objects": [)").size(),
                  R"({"objects": [{"name": "Eye", "tag": "MainCamera", "position": [0, 50, -10], "components": [{"type": "Camera"}]}, )");
    endPartOfTheRow(scene, [this] {
        platform::Runtime& runtime = world();
        for (int i = 10; i < 20; ++i) rowObject(i).setActive(false);
        runtime.raycastFromScreen({0.0f, 0.0f});
        for (int i = 20; i < 30; ++i) rowObject(i).findComponent<platform::Collider>()->setEnabled(false);
        runtime.raycastFromScreen({0.0f, 0.0f});
    });
}

TEST_F(PhysicsTest, AStaticColliderMadeATriggerDuringPlayPairsFromTheNextStep) {
    startCourse();
    game().object("Player").setPosition({0, 0, 5});  // inside the solid wall
    game().frames(2);
    EXPECT_TRUE(contacts.empty());
    auto* wall = game().object("Wall").findComponent<platform::Collider>();
    wall->setTrigger(true);
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Wall"));
    contacts.clear();
    wall->setTrigger(false);
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player exit Wall")) << "a wall that is solid again no longer counts";
}

// A collider's flag change reaches the world it sits in, whichever other worlds run beside it, and
// still after another world has gone.
TEST_F(PhysicsTest, ATriggerFlagChangedInOneOfTwoWorldsReachesThatWorldAlone) {
    startCourse();
    auto other = std::make_unique<engine::Session>(registry, engine::EngineConfig{});
    other->addScene("Course", courseText());
    ASSERT_TRUE(other->start("Course"));
    for (engine::Session* session : {&game(), other.get()}) {
        session->object("Player").setPosition({0, 0, 5});  // inside the solid wall
        session->frames(2);
    }
    EXPECT_TRUE(contacts.empty());
    other->object("Wall").findComponent<platform::Collider>()->setTrigger(true);
    game().frames(2);
    EXPECT_TRUE(contacts.empty()) << "this world's wall is still solid";
    other->frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Wall"));
    contacts.clear();
    other.reset();
    game().object("Wall").findComponent<platform::Collider>()->setTrigger(true);
    game().frames(2);
    EXPECT_THAT(contacts, ::testing::ElementsAre("Player enter Wall"));
}

// Only pairs with a trigger count, so the grid does not report two solid colliders: a solid collider
// made a trigger during play pairs from the next step wherever the grid keeps it (a static far larger
// than the rest, kept apart from the grid's cells; a second mover), and no longer once solid again.
TEST_F(PhysicsTest, ASolidColliderMadeATriggerPairsWhereverTheGridKeepsIt) {
    struct Case {
        const char* what;
        const char* other;  // the collider made a trigger, which the player stands in
    };
    const Case cases[] = {{"a static much larger than the rest", "Plaza"}, {"another mover", "Drone"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts.clear();
        // Forty small static triggers far away give the grid cells of a metre.
        std::string scene = R"({"objects": [
            {"name": "Player", "position": [0, 0, 0], "components": [
                {"type": "BoxCollider", "size": [1, 2, 1], "kinematic": true}, {"type": "Sensor"}]},
            {"name": "Drone", "position": [0.5, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
            {"name": "Plaza", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 2, 400]}]})";
        for (int i = 0; i < 40; ++i) {
            scene += R"(, {"name": "Post)" + std::to_string(i) + R"(", "position": [)" + std::to_string(150 + 3 * i) +
                     R"(, 0, 150], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}]})";
        }
        startWith("Plaza", scene + "]}");
        game().frames(3);
        EXPECT_TRUE(contacts.empty());
        auto* other = game().object(c.other).findComponent<platform::Collider>();
        other->setTrigger(true);
        game().frames(2);
        EXPECT_THAT(contacts, ::testing::ElementsAre(std::string("Player enter ") + c.other));
        other->setTrigger(false);
        game().frames(2);
        EXPECT_THAT(contacts, ::testing::ElementsAre(std::string("Player enter ") + c.other, std::string("Player exit ") + c.other));
    }
}

// Movers that jump about a field of static triggers (several at once, so that pairs start and end
// for many of them in one step and their order in the broadphase changes), half of them triggers
// themselves so that they pair with each other too: after every move the engine reports exactly
// the pairs that started and ended, as their boxes say, exits before enters, each in the order of
// the pair's colliders in the scene (lower first, which hears first).
TEST_F(PhysicsTest, PairsOfMoversJumpingAboutAFieldStartAndEndAsTheirBoxesSay) {
    constexpr int kColumns = 24, kRows = 12, kMovers = 14, kMoves = 160;
    // Statics at whole metres, 1 m cubes; movers 1 m cubes a tenth of a metre apart, each with an
    // offset of its own, so that no two boxes ever just touch.
    std::string scene = R"({"objects": [)";
    std::vector<std::string> names;
    for (int z = 0; z < kRows; ++z) {
        for (int x = 0; x < kColumns; ++x) {
            names.push_back("S" + std::to_string(x) + "_" + std::to_string(z));
            scene += (names.size() > 1 ? "," : "") + std::string(R"({"name": ")") + names.back() + R"(", "position": [)" +
                     std::to_string(x) + ", 0, " + std::to_string(z) +
                     R"(], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}]})";
        }
    }
    const int statics = static_cast<int>(names.size());
    auto moverAt = [](int mover, int tenthX, int tenthZ) {
        const float offset = 0.013f + 0.0017f * static_cast<float>(mover);
        return platform::Vec3{0.1f * static_cast<float>(tenthX) + offset, 0.0f, 0.1f * static_cast<float>(tenthZ) + offset};
    };
    for (int m = 0; m < kMovers; ++m) {
        names.push_back("M" + std::to_string(m));
        scene += R"(, {"name": ")" + names.back() + R"(", "position": [-50, 0, -50], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true, "trigger": )" +
                 std::string(m % 2 == 0 ? "true" : "false") + R"(}, {"type": "Sensor"}]})";
    }
    startWith("Field", scene + "]}");
    game().frames(2);
    contacts.clear();

    std::mt19937 random(11);
    std::vector<std::array<int, 2>> at(kMovers, {-500, -500});  // in tenths of a metre
    auto overlapping = [&](int a, int b) {  // a and b index names; a mover's box against another box
        auto centre = [&](int i) -> platform::Vec3 {
            if (i < statics) return {static_cast<float>(i % kColumns), 0.0f, static_cast<float>(i / kColumns)};
            return moverAt(i - statics, at[i - statics][0], at[i - statics][1]);
        };
        const platform::Vec3 ca = centre(a), cb = centre(b);
        return std::abs(ca.x - cb.x) <= 1.0f && std::abs(ca.z - cb.z) <= 1.0f;
    };
    auto counts = [&](int a, int b) {  // a pair counts with a mover and a trigger in it
        const bool moverA = a >= statics, moverB = b >= statics;
        const bool triggerA = !moverA || (a - statics) % 2 == 0, triggerB = !moverB || (b - statics) % 2 == 0;
        return (moverA || moverB) && (triggerA || triggerB);
    };
    auto current = [&] {
        std::set<std::pair<int, int>> pairs;
        for (int m = 0; m < kMovers; ++m) {
            const int i = statics + m;
            for (int other = 0; other < i; ++other) {
                if (counts(other, i) && overlapping(other, i)) pairs.insert({other, i});
            }
        }
        return pairs;
    };
    std::set<std::pair<int, int>> before = current();
    int changes = 0;
    for (int move = 0; move < kMoves; ++move) {
        // Most movers step a little; some jump across the field, some leave it or come back.
        for (int m = 0; m < kMovers; ++m) {
            const int kind = static_cast<int>(random() % 10);
            if (kind < 6) {
                at[m][0] += static_cast<int>(random() % 9) - 4;
                at[m][1] += static_cast<int>(random() % 9) - 4;
            } else if (kind < 9) {
                at[m] = {static_cast<int>(random() % (10 * kColumns)), static_cast<int>(random() % (10 * kRows))};
            } else {
                at[m] = {-500, -500};
            }
            game().object(names[statics + m]).setPosition(moverAt(m, at[m][0], at[m][1]));
        }
        const std::set<std::pair<int, int>> after = current();
        std::vector<std::string> expected;
        auto hear = [&](const std::pair<int, int>& pair, const char* what) {
            for (const int side : {pair.first, pair.second}) {
                const int other = side == pair.first ? pair.second : pair.first;
                if (side >= statics) expected.push_back(names[side] + " " + what + " " + names[other]);
            }
        };
        for (const auto& pair : before) {
            if (!after.count(pair)) hear(pair, "exit");
        }
        for (const auto& pair : after) {
            if (!before.count(pair)) hear(pair, "enter");
        }
        changes += static_cast<int>(expected.size());
        contacts.clear();
        game().frames(2);
        ASSERT_EQ(contacts, expected) << "move " << move;
        before = after;
    }
    EXPECT_GT(changes, 20 * kMoves) << "the moves start and end many pairs at once";
}

}  // namespace
