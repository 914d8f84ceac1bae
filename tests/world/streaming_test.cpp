// Streaming volumes and knock-over props, on small scenes: what enters and leaves a volume loads
// and unloads its piece, and a prop hit by a vehicle gets a body for 5 seconds and stands again
// once out of sight.

#include <string>

#include "tests/world/world_fixture.hpp"
#include "world/add_rig.hpp"
#include "world/additive_load.hpp"

namespace {

using cityline::testing::expectNear;
using cityline::testing::StandinBody;
using cityline::testing::StandinRenderer;
using game::AdditiveLoad;
using game::AddRig;
using platform::Vec3;

// Says so when the piece's objects wake, once for each time the piece is built.
class PieceProbe : public platform::Behaviour {
public:
    static void bind(platform::Binder<PieceProbe>& /*b*/) {}
    void onWake() override { log().info("piece woke"); }
};

// A volume streaming "Piece", and three movers far from it, tagged "Character", "Character" and
// the tag a row gives.
std::string streets(const std::string& otherTag) {
    return R"({"objects": [
      {"name": "Volume", "components": [{"type": "BoxCollider", "size": [10, 10, 10], "trigger": true},
                                        {"type": "AdditiveLoad", "OpenScene": "Piece"}]},
      {"name": "Walker", "tag": "Character", "position": [0, 0, -50], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
      {"name": "Second", "tag": "Character", "position": [0, 0, -60], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
      {"name": "Other", "tag": ")" + otherTag + R"(", "position": [0, 0, -70], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]}]})";
}

const char* kPiece = R"({"objects": [{"name": "Bench", "components": [{"type": "PieceProbe"}]}]})";

class Streaming : public cityline::testing::WorldTest {
protected:
    void startStreets(const std::string& otherTag = "Player") {
        registry.add<PieceProbe>("PieceProbe");
        game().addScene("Piece", kPiece);
        startWith("Streets", streets(otherTag));
        game().frames(1);
    }
    bool volumeLoaded() { return field<bool, AdditiveLoad>("Volume", "loaded"); }
    std::size_t waiting() { return field<platform::FieldList, AdditiveLoad>("Volume", "scenesToUnload").size(); }
};

TEST_F(Streaming, ACharacterEnteringLoadsThePieceInTheBackground) {
    startStreets();
    EXPECT_FALSE(loaded("Piece"));
    place("Walker", {0, 0, 0});
    EXPECT_TRUE(volumeLoaded());
    game().frames(2);
    EXPECT_TRUE(loaded("Piece"));
    EXPECT_EQ(game().logCount("piece woke"), 1u);
    EXPECT_EQ(world().currentScene(), "Streets");
}

struct TagCase {
    const char* name;
    const char* tag;
};

class StreamingTags : public Streaming, public ::testing::WithParamInterface<TagCase> {};

TEST_P(StreamingTags, NothingButACharacterLoadsOrUnloads) {
    startStreets(GetParam().tag);
    place("Other", {0, 0, 0});
    game().frames(5);
    EXPECT_FALSE(volumeLoaded());
    EXPECT_FALSE(loaded("Piece"));
    place("Walker", {0, 0, 1});
    game().frames(2);
    ASSERT_TRUE(loaded("Piece"));
    place("Other", {0, 0, -70});
    game().frames(5);
    EXPECT_TRUE(loaded("Piece")) << "a " << GetParam().tag << " leaving unloads nothing";
    EXPECT_EQ(waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tags, StreamingTags,
                         ::testing::Values(TagCase{"Player", "Player"}, TagCase{"Vehicle", "Vehicle"}, TagCase{"Untagged", "Untagged"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Streaming, ASecondCharacterInsideAsksForNoSecondLoad) {
    startStreets();
    place("Walker", {0, 0, 0});
    place("Second", {1, 0, 0});
    game().frames(5);
    EXPECT_EQ(game().logCount("piece woke"), 1u);
    EXPECT_TRUE(loaded("Piece"));
}

// The exit hook runs in the fixed step, the unload request in the per-frame hooks of the same
// frame, and a background unload asked for in a frame is done at that frame's end: the frame in
// which the volume lets go of the piece is the frame that ends without it.
TEST_F(Streaming, TheExitUnloadsThePieceInTheFrameOfTheExit) {
    startStreets();
    place("Walker", {0, 0, 0});
    game().frames(2);
    ASSERT_TRUE(loaded("Piece"));
    at("Walker").setPosition({0, 0, -50});
    int frames = 0;
    while (volumeLoaded() && frames < 5) {
        EXPECT_TRUE(loaded("Piece"));
        game().frames(1);
        ++frames;
    }
    ASSERT_FALSE(volumeLoaded());
    EXPECT_FALSE(loaded("Piece"));
    EXPECT_EQ(waiting(), 0u);
}

// Several characters in one volume are not counted: the first to leave unloads the piece for all;
// the next entry loads it again.
TEST_F(Streaming, TheFirstCharacterToLeaveUnloadsForAll) {
    startStreets();
    place("Walker", {0, 0, 0});
    place("Second", {1, 0, 0});
    game().frames(2);
    place("Second", {0, 0, -60});
    game().frames(1);
    EXPECT_FALSE(loaded("Piece"));
    EXPECT_FALSE(volumeLoaded());
    place("Second", {1, 0, 0});
    game().frames(2);
    EXPECT_TRUE(loaded("Piece"));
    EXPECT_EQ(game().logCount("piece woke"), 2u);
}

// A piece too large to build in one frame, left before it is complete: the load is called off,
// nothing of it is seen and no error is written.
TEST_F(Streaming, LeavingBeforeTheLoadEndsCallsItOff) {
    registry.add<PieceProbe>("PieceProbe");
    std::string big = R"({"objects": [)";
    for (int i = 0; i < 5000; ++i) big += std::string(i ? "," : "") + R"({"name": "B)" + std::to_string(i) + R"(", "components": [{"type": "PieceProbe"}]})";
    big += "]}";
    game().addScene("Piece", big);
    startWith("Streets", streets("Player"));
    game().frames(1);
    place("Walker", {0, 0, 0});
    ASSERT_TRUE(volumeLoaded());
    EXPECT_FALSE(loaded("Piece")) << "5,000 objects take more than one frame";
    place("Walker", {0, 0, -50});
    game().frames(10);
    EXPECT_FALSE(loaded("Piece"));
    EXPECT_EQ(game().logCount("piece woke"), 0u);
    EXPECT_EQ(errors(), 0u);
}

// A prop that stood at (0, 0, 10) turned 30 degrees, a car and a pedestrian far from it.
const char* kProps = R"({"objects": [
  {"name": "Prop", "position": [0, 0, 10], "rotation": [0, 30, 0],
   "components": [{"type": "BoxCollider", "size": [1, 2, 1], "trigger": true}, {"type": "StandinRenderer"}, {"type": "AddRig"}]},
  {"name": "Car", "tag": "Vehicle", "position": [0, 0, -40], "components": [{"type": "BoxCollider", "size": [2, 1, 4], "kinematic": true}]},
  {"name": "Van", "tag": "Vehicle", "position": [0, 0, -60], "components": [{"type": "BoxCollider", "size": [2, 1, 4], "kinematic": true}]},
  {"name": "Walker", "tag": "Player", "position": [0, 0, -80], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]}]})";

class Props : public cityline::testing::WorldTest {
protected:
    void startProps() {
        startWith("Props", kProps);
        game().frames(1);
    }
    platform::Rigidbody* body() { return at("Prop").findComponent<platform::Rigidbody>(); }
    std::size_t bodies() {
        std::size_t count = 0;
        for (const auto& component : at("Prop").components()) {
            count += dynamic_cast<platform::Rigidbody*>(component.get()) && !component->destroyed() ? 1 : 0;
        }
        return count;
    }
    bool waitsForReset() { return field<bool, AddRig>("Prop", "trig"); }
    void setSeen(bool seen) { at("Prop").findComponent<StandinRenderer>()->seen = seen; }
    // The prop as a fall leaves it: moved and tipped over.
    void knockOver() { at("Prop").setPosition({3, 0.5f, 12}), at("Prop").setEulerAngles({80, 0, 0}); }
    void expectStanding() {
        expectNear(at("Prop").position(), {0, 0, 10});
        expectNear(at("Prop").eulerAngles(), {0, 30, 0});
    }
};

TEST_F(Props, AVehicleGivesThePropABodyOfMass90ForFiveSeconds) {
    startProps();
    EXPECT_EQ(body(), nullptr);
    place("Car", {0, 0, 10});
    ASSERT_NE(body(), nullptr);
    EXPECT_FLOAT_EQ(body()->mass(), 90.0f);
    EXPECT_TRUE(body()->useGravity());
    EXPECT_TRUE(waitsForReset());
    knockOver();
    game().seconds(4.9);
    EXPECT_NE(body(), nullptr);
    game().seconds(0.2);
    EXPECT_EQ(body(), nullptr);
    const Vec3 rested = at("Prop").position();
    game().seconds(3);
    expectNear(at("Prop").position(), rested);
    EXPECT_TRUE(waitsForReset()) << "seen all along, it lies where it came to rest";
    EXPECT_EQ(game().logCount("-"), 0u);
}

TEST_F(Props, OnceUnseenTheKnockedPropStandsAgainWithOneLine) {
    startProps();
    place("Car", {0, 0, 10});
    place("Car", {0, 0, -40});
    knockOver();
    game().seconds(6);
    setSeen(false);
    game().frames(1);
    expectStanding();
    EXPECT_EQ(body(), nullptr);
    EXPECT_FALSE(waitsForReset());
    EXPECT_EQ(game().logCount("-"), 1u);
    game().seconds(2);
    EXPECT_EQ(game().logCount("-"), 1u) << "a standing prop is not reset again";
}

// Out of sight before its 5 seconds are over, the prop loses its body at once; the pending destroy
// then finds nothing of it, and a body the prop gets from a later hit is its own until its own
// 5 seconds are over.
TEST_F(Props, OutOfSightWhileKnockedItIsResetAtOnceAndALaterBodyKeepsItsOwnTime) {
    startProps();
    place("Car", {0, 0, 10});
    place("Car", {0, 0, -40});
    knockOver();
    game().seconds(1);
    setSeen(false);
    game().frames(1);
    expectStanding();
    EXPECT_EQ(body(), nullptr);
    setSeen(true);
    game().seconds(1);
    place("Van", {0, 0, 10});  // about 2 s after the first hit
    ASSERT_NE(body(), nullptr);
    game().seconds(3.5);  // past the first body's 5 seconds
    EXPECT_NE(body(), nullptr) << "the first hit's destroy takes only the first body";
    game().seconds(1.6);
    EXPECT_EQ(body(), nullptr);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(Props, ASecondVehicleOrAPedestrianAddsNoBody) {
    startProps();
    place("Walker", {0, 0, 10});
    EXPECT_EQ(bodies(), 0u);
    EXPECT_FALSE(waitsForReset());
    place("Car", {0, 0, 10});
    place("Van", {0.5f, 0, 10});
    EXPECT_EQ(bodies(), 1u);
}

TEST_F(Props, WhileSeenNothingIsResetHoweverLongAgoItWasHit) {
    startProps();
    place("Car", {0, 0, 10});
    knockOver();
    game().seconds(30);
    EXPECT_TRUE(waitsForReset());
    expectNear(at("Prop").eulerAngles(), {80, 0, 0});
}

}  // namespace
