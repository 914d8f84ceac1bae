// The wallet: load on wake, save and flush every frame, through the engine on small scenes.

#include <limits>

#include "support/game_fixture.hpp"
#include "wallet/money.hpp"
#include "wallet/wallet_scene.hpp"

namespace {

using cityline::testing::walletScene;
using game::Money;

// Adds to the wallet from a hook, as the game's writers do; optionally changes scene in the same frame.
class WalletWriter : public platform::Behaviour {
public:
    // With the defaults a writer changes nothing: it adds 0 and, as the scene name is empty, asks
    // for no scene change.
    std::int32_t coinsPerFrame = 0;
    std::string loadScene;
    // The bound names are the keys that the test scenes use to set these fields in their JSON.
    static void bind(platform::Binder<WalletWriter>& b) {
        b.field("coinsPerFrame", &WalletWriter::coinsPerFrame).field("loadScene", &WalletWriter::loadScene);
    }
    void onFrame() override {
        // The coins are added before the scene change is requested, so the change already stands
        // in the wallet when the scene is left.
        Money::add(Money::money, coinsPerFrame);
        if (!loadScene.empty()) scenes().loadScene(loadScene);
    }
};

class MoneyTest : public cityline::testing::GameTest {
protected:
    // The type is registered in the constructor because it must be known before a test body starts
    // a scene that names it.
    MoneyTest() { registry.add<WalletWriter>("WalletWriter"); }

    // A key that was never stored gives -999999, a value no test here expects, so a missing save
    // fails as a plain mismatch instead of reading an empty optional.
    std::int32_t savedInt(const char* key) {
        const auto value = game().saved(key);
        return value ? std::get<std::int32_t>(*value) : -999999;
    }
};

TEST_F(MoneyTest, FirstStartShowsZeroAndStoresBothAfterOneFrame) {
    startWith("City", walletScene());
    EXPECT_EQ(Money::money, 0);
    // Waking alone stores nothing; the key appears only once a frame has run.
    EXPECT_FALSE(game().saved("money").has_value());
    game().frames(1);
    EXPECT_EQ(game().text("Canvas/HUD/Coins"), "0");
    EXPECT_EQ(game().text("Canvas/HUD/Diamonds"), "0");
    EXPECT_EQ(savedInt("money"), 0);
    EXPECT_EQ(savedInt("diamond"), 0);
    EXPECT_FALSE(game().saved("car1").has_value()) << "car flags are never written by the per-frame save";
}

TEST_F(MoneyTest, AChangeReachesTheLabelsNextFrameAndTheFileAtTheNextFlush) {
    startWith("City", walletScene());
    game().frames(1);
    // The direct write and the addition make 900 + 100 = 1000 in memory, while the stored value
    // stays at 0 until the next frame.
    Money::money = 900;
    Money::add(Money::money, 100);
    EXPECT_EQ(savedInt("money"), 0);
    game().frames(1);
    EXPECT_EQ(game().text("Canvas/HUD/Coins"), "1000");
    EXPECT_EQ(savedInt("money"), 1000);
}

TEST_F(MoneyTest, WakeLoadsEveryStoredValueIncludingANegativeTotal) {
    startWith("City", walletScene());
    auto& settings = world().settings();
    // No frame runs between these writes and the kill, because the per-frame save would put the
    // running wallet's zeros back over them.
    settings.setInt("money", -250);
    settings.setInt("diamond", 7);
    settings.setInt("car3", 1);
    settings.flush();
    game().kill();
    ASSERT_TRUE(game().start("City"));
    EXPECT_EQ(Money::money, -250);
    EXPECT_EQ(Money::diamond, 7);
    EXPECT_EQ(Money::car3, 1);
    // This key was never stored, so it loads as 0.
    EXPECT_EQ(Money::car1, 0);
    game().frames(1);
    EXPECT_EQ(game().text("Canvas/HUD/Coins"), "-250");
    EXPECT_EQ(game().text("Canvas/HUD/Diamonds"), "7");
}

TEST_F(MoneyTest, AChangeMadeInTheFrameOfASceneChangeIsSaved) {
    // The target scene holds no wallet, so the stored 100 can only come from the frame in which
    // the city was left.
    game().addScene("Elsewhere", R"({"objects": [{"name": "Empty"}]})");
    startWith("City", walletScene(R"(, {"name": "Writer", "components": [
        {"type": "WalletWriter", "coinsPerFrame": 100, "loadScene": "Elsewhere"}]})"));
    game().frames(1);
    EXPECT_EQ(world().currentScene(), "Elsewhere");
    EXPECT_EQ(savedInt("money"), 100);
}

TEST_F(MoneyTest, TwoWalletsInOneSceneActAsOne) {
    const std::string secondWallet = R"(, {"name": "Wallet2", "components": [{"type": "Money"}]},
        {"name": "Writer", "components": [{"type": "WalletWriter", "coinsPerFrame": 5}]})";
    startWith("City", walletScene(secondWallet));
    world().settings().setInt("money", 40);
    // The 40 is stored before the restart so that both wallets load it on waking. The one writer
    // then adds 5 in each of three frames, 40 + 3 * 5 = 55; a second load or a doubled addition
    // would give another total.
    world().settings().flush();
    ASSERT_TRUE(game().restart("City"));
    EXPECT_EQ(Money::money, 40);
    game().frames(3);
    EXPECT_EQ(Money::money, 55);
    EXPECT_EQ(savedInt("money"), 55);
}

TEST_F(MoneyTest, AWakingWalletReplacesUnsavedChanges) {
    startWith("City", walletScene());
    game().frames(1);
    Money::money = 12345;  // not saved yet
    // The restart comes before another frame could save 12345, so the waking wallet finds the 0
    // stored by the first frame.
    ASSERT_TRUE(game().restart("City"));
    EXPECT_EQ(Money::money, 0);
}

TEST_F(MoneyTest, IdleFramesWriteNothingToDisk) {
    startWith("City", walletScene());
    // The first frames store the initial values, so the count is taken only after they are on
    // disk. From then on a save of unchanged values must cost no write, while the 100 coins added
    // below must cause one.
    game().frames(2);
    const auto before = diskWrites();
    game().frames(100);
    EXPECT_EQ(diskWrites(), before);
    Money::add(Money::money, 100);
    game().frames(1);
    EXPECT_GT(diskWrites(), before);
}

TEST_F(MoneyTest, AdditionsStopAtTheEndsOfThe32BitRange) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t total, amount, expected;
    };
    // The second row lands exactly on the maximum and the next ones pass it. 2000000000 +
    // 2000000000 is 4000000000, which would wrap to -294967296 in 32 bits, so the sum has to be
    // limited and not just stored. The last row does the same at the lower end.
    for (const Case& c : {Case{0, 100, 100}, Case{kMax - 100, 100, kMax}, Case{kMax - 100, 5000, kMax},
                          Case{kMax, 1, kMax}, Case{2000000000, 2000000000, kMax}, Case{-5, 3, -2},
                          Case{kMin + 1, -5, kMin}}) {
        std::int32_t total = c.total;
        Money::add(total, c.amount);
        EXPECT_EQ(total, c.expected) << c.total << " + " << c.amount;
    }
}

TEST_F(MoneyTest, ANewRunResetsTheWallet) {
    // This scene has no wallet to load values on waking, so the zeros after the restart must come
    // from the reset of the static values at the start of a run.
    startWith("Empty", R"({"objects": [{"name": "Nothing"}]})");
    Money::money = 77;
    Money::car2 = 1;
    ASSERT_TRUE(game().restart("Empty"));
    EXPECT_EQ(Money::money, 0);
    EXPECT_EQ(Money::car2, 0);
}

}  // namespace
