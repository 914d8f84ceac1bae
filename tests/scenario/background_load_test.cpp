// Background loads as the game asks for them: read off the frame's thread, built in slices of a
// set number of objects a frame into a scene no query sees, and shown whole in the frame its last
// slice is built; an unload asked for while the scene is still building calls it off, with
// nothing shown and no error line.

#include <string>

#include "platform/runtime.hpp"
#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

// Asks for scenes as the game's streaming volumes do; and says when it wakes.
class Streamer : public platform::Behaviour {
public:
    static void bind(platform::Binder<Streamer>& b) {
        b.field("scene", &Streamer::scene).op("stream", &Streamer::stream).op("drop", &Streamer::drop);
    }
    void onWake() override { log().info("woke " + gameObject().path()); }
    void stream() { runtime().scenes().loadSceneAdditive(scene); }
    void drop() { runtime().scenes().unloadSceneAdditive(scene); }
    std::string scene = "Piece";
};

// A piece of `count` objects in rows of ten, each a Streamer under its row.
std::string piece(int rows) {
    std::string text = R"({"objects": [)";
    for (int row = 0; row < rows; ++row) {
        if (row > 0) text += ",";
        text += R"({"name": "Row)" + std::to_string(row) + R"(", "children": [)";
        for (int i = 0; i < 9; ++i) {
            if (i > 0) text += ",";
            text += R"({"name": "Block)" + std::to_string(i) + R"(", "components": [{"type": "Streamer"}]})";
        }
        text += "]}";
    }
    return text + "]}";
}

class BackgroundLoadTest : public RunnerTest {
protected:
    BackgroundLoadTest() {
        registry.add<Streamer>("Streamer");
        backgroundObjectsPerFrame = 100;
        // 50 rows of ten objects: 500 objects, built and then given their fields, 100 a frame.
        scenes.emplace_back("Piece", piece(50));
        scenes.emplace_back("Street", R"({"objects": [{"name": "Volume", "components": [{"type": "Streamer"}]}]})");
    }
};

TEST_F(BackgroundLoadTest, ALargeSceneIsBuiltInSlicesAndShownWholeInTheFrameOfItsLastSlice) {
    const Result result = run(R"scn(
        start Street
        call Volume Streamer.stream
        frames 9
        expect gone Piece:Row0
        expect log count "woke Row0/Block0" == 0
        frames 1
        expect exists Piece:Row49/Block8
        expect loaded Piece
        expect log count "woke Row0/Block0" == 1
        expect log count "woke Row49/Block8" == 1
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST_F(BackgroundLoadTest, AnUnloadWhileTheSceneIsBuildingCallsItOffWithNothingShown) {
    const Result result = run(R"scn(
        start Street
        call Volume Streamer.stream
        frames 4
        call Volume Streamer.drop
        frames 20
        expect gone Piece:Row0
        expect log count "woke Row0/Block0" == 0
        expect log count "woke Row49/Block8" == 0
        call Volume Streamer.stream
        frames 10
        expect loaded Piece
        expect log count "woke Row0/Block0" == 1
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.log.find("error"), std::string::npos) << result.log;
}

// A load is due a frame later for every `backgroundBytesPerFrame` of its file, so that its read,
// on a thread of its own, is done before the frame that builds it; a small scene is due in the
// frame that asks, as before. Counted in bytes, not time: the same run loads in the same frame.
TEST_F(BackgroundLoadTest, ALargeFileIsDueAFrameLaterForEveryShareOfItsBytes) {
    backgroundObjectsPerFrame = 100000;  // one slice: the pace alone decides the frame
    backgroundBytesPerFrame = 4096;
    const std::size_t bytes = piece(50).size();
    const std::size_t due = 1 + bytes / backgroundBytesPerFrame;
    ASSERT_GE(due, 3u) << "the piece should span a few shares of bytes";
    const Result result = run(R"scn(
        start Street
        call Volume Streamer.stream
        frames )scn" + std::to_string(due - 1) + R"scn(
        expect gone Piece:Row0
        frames 1
        expect loaded Piece
        expect exists Piece:Row49/Block8
        call Volume Streamer.drop
        frames 1
        expect gone Piece:Row0
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace
