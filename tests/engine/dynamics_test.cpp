// Rigid bodies as the game runs them: they fall and come to rest on solid colliders, slide, are
// pushed, are added and taken away while the game runs, follow the objects game code moves, and
// meet triggers as every mover does.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/physics.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Rigidbody;
using platform::SceneObject;
using platform::Vec3;
using testing::Contains;

// Writes down the trigger contacts of its object.
class ContactLog : public platform::Behaviour {
public:
    static void bind(platform::Binder<ContactLog>&) {}
    // One list shared by all the logs, so lines from different objects stand in the order they
    // came. Being a function's static, it outlives the scenes, and a test can read it without
    // finding the component.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> seen;
        return seen;
    }
    // Lines left from an earlier scene would break the tests, since they compare the whole list
    // and not just its tail.
    static void resetStatics() { lines().clear(); }
    // The object holding the log comes first, then the object of the collider it met, which may be
    // a child: a crate whose box sits on a child named Box is logged as "Zone enter Box".
    void onTriggerEnter(platform::Collider& other) override { lines().push_back(gameObject().name() + " enter " + other.gameObject().name()); }
    void onTriggerExit(platform::Collider& other) override { lines().push_back(gameObject().name() + " exit " + other.gameObject().name()); }
};

// Ground: a 40 x 1 x 40 slab whose top is at height 0.
constexpr const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]})";

// Takes one or more JSON objects separated by commas, without the enclosing brackets. An empty
// string would leave a comma dangling after the ground.
std::string sceneWith(const std::string& objects) { return std::string(R"({"objects": [)") + kGround + "," + objects + "]}"; }

class DynamicsTest : public cityline::testing::GameTest {
protected:
    // Registered before a test starts its scene, because the scenes name the component by this
    // string.
    DynamicsTest() { registry.add<ContactLog>("ContactLog"); }

    Rigidbody& body(const char* path) {
        auto* found = game().object(path).findComponent<Rigidbody>();
        // A wrong path or a missing component ends the test with the path in the message, instead
        // of a null dereference.
        if (!found) throw std::runtime_error(std::string("no body on ") + path);
        return *found;
    }
    // Seconds of play at 60 frames a second.
    void play(float seconds) { game().frames(static_cast<int>(seconds * 60.0f + 0.5f)); }
};

TEST_F(DynamicsTest, ABodyFallsAndComesToRestOnTheGround) {
    startWith("S", sceneWith(R"({"name": "Crate", "position": [0, 5, 0], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 10}]})"));
    play(0.5f);
    const float falling = game().object("Crate").position().y;
    // To pass, the crate must drop more than one unit in half a second. At 9.81 units a second
    // squared it drops about 1.2, to near 3.8, and moves at about 4.9.
    EXPECT_LT(falling, 4.0f);
    EXPECT_GT(falling, 0.5f);
    EXPECT_LT(body("Crate").velocity().y, -3.0f);
    play(4.0f);
    const Vec3 rest = game().object("Crate").position();
    // The ground's top is at 0 and the crate is one unit tall, so its centre rests at half its
    // height.
    EXPECT_NEAR(rest.y, 0.5f, 0.05f);
    EXPECT_NEAR(rest.x, 0.0f, 0.01f);
    EXPECT_NEAR(rest.z, 0.0f, 0.01f);
    EXPECT_NEAR(glm::length(body("Crate").velocity()), 0.0f, 0.05f);
}

TEST_F(DynamicsTest, ABodyWithoutGravityFloatsAndAKinematicOneStaysWhereItIsPut) {
    startWith("S", sceneWith(R"({"name": "Balloon", "position": [0, 5, 0], "components": [
        {"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "useGravity": false}]},
      {"name": "Lift", "position": [5, 3, 0], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "isKinematic": true}]})"));
    play(2.0f);
    // Both objects hang clear of the ground, so nothing but the body's own settings holds them up.
    // The tight tolerance catches even a single frame of falling.
    EXPECT_NEAR(game().object("Balloon").position().y, 5.0f, 0.001f);
    EXPECT_NEAR(game().object("Lift").position().y, 3.0f, 0.001f);
}

TEST_F(DynamicsTest, ABodyGivenASpeedSlidesAlongTheGroundAndStops) {
    // The crate starts with its underside exactly on the ground, so its speed goes into sliding
    // and not into a fall.
    startWith("S", sceneWith(R"({"name": "Crate", "position": [0, 0.5, 0], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 90, "velocity": [6, 0, 0]}]})"));
    play(0.25f);
    EXPECT_GT(game().object("Crate").position().x, 0.5f);
    play(4.0f);
    const Vec3 rest = game().object("Crate").position();
    // Under a steady braking a, a start at 6 covers 18 / a units, so the two bounds accept a
    // braking between 1.8 and 12 units a second squared.
    EXPECT_GT(rest.x, 1.5f);  // slid
    EXPECT_LT(rest.x, 10.0f);  // and friction stopped it
    EXPECT_NEAR(rest.y, 0.5f, 0.05f);
    EXPECT_NEAR(glm::length(body("Crate").velocity()), 0.0f, 0.05f);
}

TEST_F(DynamicsTest, AMovingBodyPushesOneAtRest) {
    // The ball's front is at -2.5 and the crate's near face at -0.5. At 10 units a second the gap
    // of 2 closes in about 0.2 seconds, and the ball is ten times as heavy as the crate.
    startWith("S", sceneWith(R"({"name": "Ball", "position": [-3, 0.5, 0], "components": [
        {"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 50, "velocity": [10, 0, 0]}]},
      {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 5}]})"));
    play(2.0f);
    EXPECT_GT(game().object("Crate").position().x, 1.0f);
}

TEST_F(DynamicsTest, ABodyAddedWhileTheGameRunsFallsAndStopsWhenItIsTakenAway) {
    startWith("S", sceneWith(R"({"name": "Prop", "position": [0, 3, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]})"));
    play(0.5f);
    EXPECT_NEAR(game().object("Prop").position().y, 3.0f, 0.001f);  // a plain collider stays
    // Its collider, a static a moment ago, is now the body's shape.
    SceneObject& prop = game().object("Prop");
    auto added = world().addComponent(prop, "Rigidbody").as<Rigidbody>();
    ASSERT_TRUE(added);
    added->setMass(90.0f);
    // The removal is set half a second ahead, so the check at 0.4 seconds still sees a falling
    // body and the one at 0.9 finds it gone.
    world().destroy(*added, 0.5f);
    play(0.4f);
    const float falling = prop.position().y;
    EXPECT_LT(falling, 2.5f);
    play(0.5f);
    EXPECT_EQ(prop.findComponent<Rigidbody>(), nullptr);
    // Half a second of falling at 9.81 takes the prop from 3 to about 1.8, well above its resting
    // height of 0.5, so it is not the ground that stops it here.
    const float stopped = prop.position().y;
    play(1.0f);
    EXPECT_FLOAT_EQ(prop.position().y, stopped);  // no body, no fall
}

TEST_F(DynamicsTest, MovingTheObjectMovesItsBody) {
    startWith("S", sceneWith(R"({"name": "Crate", "position": [0, 0.5, 0], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody"}]})"));
    // Long enough for the crate to settle, so that the move below has to rouse a resting body.
    play(3.0f);
    SceneObject& crate = game().object("Crate");
    crate.setPosition(Vec3{8.0f, 6.0f, 2.0f});
    play(0.1f);
    EXPECT_NEAR(crate.position().x, 8.0f, 0.01f);
    EXPECT_LT(crate.position().y, 6.0f);  // woken, and falling from there
    play(3.0f);
    EXPECT_NEAR(crate.position().x, 8.0f, 0.01f);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.05f);
}

TEST_F(DynamicsTest, ABodyThatFallsThroughATriggerReachesItsHooks) {
    // The zone fills heights 2.5 to 3.5. The crate enters once its centre is below 4 and is out
    // below 2, well before it rests at 0.5, so both contacts come during the fall.
    startWith("S", sceneWith(R"({"name": "Zone", "position": [0, 3, 0], "components": [
        {"type": "BoxCollider", "size": [4, 1, 4], "trigger": true}, {"type": "ContactLog"}]},
      {"name": "Crate", "position": [0, 6, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody"}]})"));
    play(3.0f);
    EXPECT_THAT(ContactLog::lines(), testing::ElementsAre("Zone enter Crate", "Zone exit Crate"));
    EXPECT_NEAR(game().object("Crate").position().y, 0.5f, 0.05f);  // the trigger did not hold it
}

// A body at rest costs the trigger step nothing, yet its colliders (on its object or below it) stay
// where it lies: in the zone it fell into, with no exit, until game code moves it out and back.
TEST_F(DynamicsTest, ABodyAtRestInATriggerStaysInItUntilGameCodeMovesItOutAndBack) {
    struct Case {
        const char* crate;
        const char* contact;  // the object of the collider the zone hears of
    };
    const Case cases[] = {
        {R"({"name": "Crate", "position": [0, 4, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody"}]})", "Crate"},
        {R"({"name": "Crate", "position": [0, 4, 0], "components": [{"type": "Rigidbody"}],
             "children": [{"name": "Box", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]}]})", "Box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact);
        // Both cases run within one test, so the first one's lines must go before the second
        // starts.
        ContactLog::lines().clear();
        startWith(std::string("S") + c.contact, sceneWith(std::string(R"({"name": "Zone", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "size": [4, 2, 4], "trigger": true}, {"type": "ContactLog"}]},)") + c.crate));
        const std::string enter = std::string("Zone enter ") + c.contact;
        const std::string exit = std::string("Zone exit ") + c.contact;
        play(3.0f);
        EXPECT_LT(glm::length(body("Crate").velocity()), 0.01f);  // at rest
        // The zone reaches from the ground up to 2, so a crate lying at 0.5 is still inside it.
        EXPECT_NEAR(game().object("Crate").position().y, 0.5f, 0.05f);
        EXPECT_THAT(ContactLog::lines(), testing::ElementsAre(enter));
        // The zone ends at x = 2, so at 10 the crate is well clear of it, yet still over the
        // ground, which reaches to 20.
        game().object("Crate").setPosition(Vec3{10.0f, 0.5f, 0.0f});
        play(0.1f);
        EXPECT_THAT(ContactLog::lines(), testing::ElementsAre(enter, exit));
        // Lets the crate come to rest again, so that the way back in also starts from a resting
        // body.
        play(3.0f);
        EXPECT_LT(glm::length(body("Crate").velocity()), 0.01f);  // at rest
        game().object("Crate").setPosition(Vec3{1.0f, 0.5f, 1.0f});
        play(0.1f);
        EXPECT_THAT(ContactLog::lines(), testing::ElementsAre(enter, exit, enter));
    }
}

TEST_F(DynamicsTest, ASolidColliderThatGameCodeMovesAwayNoLongerHoldsABody) {
    // The shelf's top is at 3.1, so a crate centred at 3.6 starts just touching it.
    startWith("S", sceneWith(R"({"name": "Shelf", "position": [0, 3, 0], "components": [{"type": "BoxCollider", "size": [2, 0.2, 2]}]},
      {"name": "Crate", "position": [0, 3.6, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody"}]})"));
    play(1.0f);
    EXPECT_NEAR(game().object("Crate").position().y, 3.6f, 0.05f);  // on the shelf
    game().object("Shelf").setPosition(Vec3{10.0f, 3.0f, 0.0f});
    game().object("Crate").findComponent<Rigidbody>()->setVelocity(Vec3{0.0f});  // wakes it
    play(2.0f);
    EXPECT_NEAR(game().object("Crate").position().y, 0.5f, 0.05f);  // on the ground
}

TEST_F(DynamicsTest, ABodyOnAnObjectWithOnlyATriggerTakesTheTriggersShape) {
    startWith("S", sceneWith(R"({"name": "Prop", "position": [0, 2, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "trigger": true}]})"));
    play(0.1f);
    world().addComponent(game().object("Prop"), "Rigidbody");
    play(2.0f);
    // Without a solid shape the prop would drop through the ground. Resting at 0.5 shows that the
    // trigger's one-unit box now carries it.
    EXPECT_NEAR(game().object("Prop").position().y, 0.5f, 0.05f);
}

// Walks its controller forward at 7 units a second.
class Forward : public platform::Behaviour {
public:
    static void bind(platform::Binder<Forward>&) {}
    // The argument is a speed, so it is not scaled by the frame time. The object must also have a
    // controller, as the pointer is used unchecked.
    void onFrame() override { gameObject().findComponent<platform::CharacterController>()->simpleMove(Vec3{0.0f, 0.0f, 7.0f}); }
};

TEST_F(DynamicsTest, AControllersCollidersMoveWithItThroughTriggersAndDoNotHoldItBack) {
    registry.add<Forward>("Forward");
    startWith("S", sceneWith(R"({"name": "Zone", "position": [0, 1, 5], "components": [
        {"type": "BoxCollider", "size": [4, 2, 2], "trigger": true}, {"type": "ContactLog"}]},
      {"name": "Player", "position": [0, 1.02, 0], "components": [
        {"type": "CharacterController"}, {"type": "BoxCollider", "size": [1, 2, 1]}, {"type": "Forward"}]})"));
    // The zone spans z from 4 to 6 and the player's box reaches half a unit ahead. At 0.4 seconds
    // the player is at 2.8 with its front at 3.3, still short of the zone.
    play(0.4f);
    EXPECT_THAT(ContactLog::lines(), testing::ElementsAre());
    // By 0.7 seconds the player is at 4.9, inside the zone. The exact list allows a single enter,
    // though the player has both a controller and a box.
    play(0.3f);
    EXPECT_THAT(ContactLog::lines(), testing::ElementsAre("Zone enter Player"));
    play(1.3f);
    EXPECT_THAT(ContactLog::lines(), testing::ElementsAre("Zone enter Player", "Zone exit Player"));
    // Two seconds at 7 units a second make 14, so neither the trigger nor the player's own box has
    // slowed the walk.
    EXPECT_NEAR(game().object("Player").position().z, 14.0f, 0.2f);
}

TEST_F(DynamicsTest, ABodyLandsOnAController) {
    startWith("S", sceneWith(R"({"name": "Player", "position": [0, 1.02, 0], "components": [{"type": "CharacterController"}]},
      {"name": "Crate", "position": [0, 4, 0], "components": [{"type": "BoxCollider", "size": [0.6, 0.6, 0.6]}, {"type": "Rigidbody"}]})"));
    // The crate's underside starts at 3.7 and has about 1.7 to fall, which takes some 0.6 seconds
    // at 9.81. On the ground its centre would be at 0.3, on the capsule near 2.3.
    play(1.0f);
    // On the capsule's top, two units up, not on the ground.
    EXPECT_GT(game().object("Crate").position().y, 2.0f);
}

}  // namespace
