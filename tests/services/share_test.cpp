// The share link, through the engine: a button press starts the routine, the intent is started on
// the host activity at the end of that frame, and nothing is shared in the editor.

#include <gmock/gmock.h>

#include <cstddef>
#include <string>

#include "engine/standins/android_standin.hpp"
#include "game/config.hpp"
#include "services/share.hpp"
#include "support/game_fixture.hpp"

namespace {

using engine::AndroidStandin;
using game::Share;

// Records, in its per-frame hook, how many intents had been started and whether the share was
// in progress at that moment of the frame.
class ShareProbe : public platform::Behaviour {
public:
    static inline const AndroidStandin* android = nullptr;
    std::int64_t frame = -1;
    std::size_t intentsDuringFrame = 0;
    bool processingDuringFrame = false;

    static void bind(platform::Binder<ShareProbe>&) {}
    // Each frame overwrites the last one's values, so after a press the fields describe the
    // press's own frame, before its end-of-frame work. The probe must share its object with a
    // `Share`, since the pointer found here is used unchecked.
    void onFrame() override {
        frame = time().frameCount();
        intentsDuringFrame = android->intentCount();
        const Share* share = gameObject().findComponent<Share>();
        processingDuringFrame = std::get<bool>(share->classInfo().field("isProcessing")->get(*share).data);
    }
};

const char* const kShareScene = R"({"objects": [
  {"name": "ShareButton", "components": [{"type": "Share"}, {"type": "ShareProbe"},
    {"type": "Button", "onClick": [{"target": "ShareButton", "behaviour": "Share", "op": "ShareTo"}]}]}]})";

class ShareTest : public cityline::testing::GameTest {
protected:
    // The session is built on the first call of `game()`, so the probe is registered here, before
    // any test can load a scene that names it.
    ShareTest() { registry.add<ShareProbe>("ShareProbe"); }
    // The order matters: `startWith` loads the scene, then the pointer is set, and only then does
    // a frame run the probe's hook.
    void start() {
        startWith("Menu", kShareScene);
        ShareProbe::android = &world().androidStandin();
        game().frames(1);
    }
    // Reads the flag between frames, once the end-of-frame work is done, whereas the probe reads
    // it inside the frame. A normal share is therefore true in the probe and false here.
    bool processing() {
        const auto& share = behaviour<Share>("ShareButton");
        return std::get<bool>(share.classInfo().field("isProcessing")->get(share).data);
    }
    const ShareProbe& probe() { return behaviour<ShareProbe>("ShareButton"); }
};

TEST_F(ShareTest, APressStartsAPlainTextSendIntentAtTheEndOfItsFrame) {
    start();
    ASSERT_TRUE(game().press("ShareButton"));
    EXPECT_EQ(probe().frame, world().time().frameCount()) << "the probe ran in the frame of the press";
    EXPECT_EQ(probe().intentsDuringFrame, 0u) << "nothing is started during the press's frame";
    EXPECT_TRUE(probe().processingDuringFrame);
    // The press itself ran a whole frame, so the count goes from 0 in the probe to 1 here with no
    // further `frames` call.
    ASSERT_EQ(world().androidStandin().intentCount(), 1u) << "started at the end of that frame";
    EXPECT_FALSE(processing());

    const engine::StartedIntent intent = world().androidStandin().startedIntents().at(0);
    EXPECT_EQ(intent.action, "android.intent.action.SEND");
    EXPECT_EQ(intent.type, "text/plain");
    // The matcher also fails on a surplus extra, so the intent must carry exactly these two.
    EXPECT_THAT(intent.extras, testing::UnorderedElementsAre(
                                   testing::Pair("android.intent.extra.TEXT", std::string(game::kStoreLink)),
                                   testing::Pair("android.intent.extra.SUBJECT", std::string(game::kTitle))));
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// Every row starts a new run and expects its count from zero: the second row wants 3 intents, not
// 4 with the first row's added.
TEST_F(ShareTest, EachPressSharesOnceAndTheEditorSharesNothing) {
    struct Case {
        platform::RunPlatform where;
        int presses;
        std::size_t intents;
    };
    const Case cases[] = {
        {platform::RunPlatform::Android, 1, 1},
        {platform::RunPlatform::Android, 3, 3},
        {platform::RunPlatform::Editor, 1, 0},
        {platform::RunPlatform::Editor, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        start();
        world().appStandin().setRunPlatform(c.where);
        for (int press = 0; press < c.presses; ++press) {
            ASSERT_TRUE(game().press("ShareButton"));
            // This holds in the editor rows too, so there only the intent count shows that nothing
            // was shared.
            EXPECT_TRUE(probe().processingDuringFrame) << "set for the press's frame";
            EXPECT_FALSE(processing()) << "cleared at its end";
        }
        // Two spare frames give a late or repeated intent the chance to show up in the count.
        game().frames(2);
        EXPECT_EQ(world().androidStandin().intentCount(), c.intents);
        EXPECT_EQ(world().engineLog().errorCount(), 0u);
    }
}

TEST_F(ShareTest, TheMainMenusShareButtonShares) {
    ASSERT_TRUE(game().start());
    game().frames(1);
    ASSERT_TRUE(game().press("Canvas/Share"));
    ASSERT_EQ(world().androidStandin().intentCount(), 1u);
    EXPECT_EQ(world().androidStandin().startedIntents()[0].extras.at("android.intent.extra.TEXT"),
              std::string(game::kStoreLink));
}

TEST_F(ShareTest, WhenNoAppTakesTheIntentTheShareEndsWithOneErrorLineAndTheNextPressStillShares) {
    start();
    world().androidStandin().setStartFails(true);
    ASSERT_TRUE(game().press("ShareButton"));
    EXPECT_EQ(world().androidStandin().intentCount(), 0u);
    EXPECT_EQ(world().androidStandin().failedCount(), 1u) << "the start was asked for, and failed";
    ASSERT_EQ(world().engineLog().errorCount(), 1u);
    EXPECT_TRUE(game().errorContains("android.content.ActivityNotFoundException: No Activity found to handle Intent"));
    // The flag stays set after a failure, so the second press below also proves that a set flag
    // does not block a new share.
    EXPECT_TRUE(processing()) << "the routine ended at the failure, before it cleared the flag";

    game().frames(2);
    EXPECT_EQ(world().engineLog().errorCount(), 1u) << "the failed share is over: nothing more is reported";
    world().androidStandin().setStartFails(false);
    ASSERT_TRUE(game().press("ShareButton"));
    // The failed start was never counted as an intent, so the second press brings the count to 1,
    // not 2.
    ASSERT_EQ(world().androidStandin().intentCount(), 1u);
    EXPECT_EQ(world().androidStandin().startedIntents()[0].extras.at("android.intent.extra.TEXT"), std::string(game::kStoreLink));
    EXPECT_FALSE(processing());
}

}  // namespace
