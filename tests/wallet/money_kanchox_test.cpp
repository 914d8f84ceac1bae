// The wallet display: labels from the wallet every frame, and the pulse with its cash sound.

#include "engine/animation/animator.hpp"
#include "engine/animation/sound_source.hpp"
#include "engine/scene/components.hpp"
#include "support/game_fixture.hpp"
#include "wallet/money.hpp"
#include "wallet/money_kanchox.hpp"
#include "wallet/wallet_scene.hpp"

namespace {

using cityline::testing::walletScene;
using game::Money;
using game::Money_kanchox;

// Asks for the pulse through the static reference, as pickups do.
class PulseCaller : public platform::Behaviour {
public:
    // Binding under the name "pulse" is what lets the destroyed-display test look the operation up
    // with classInfo().op("pulse") and run it through the engine.
    static void bind(platform::Binder<PulseCaller>& b) { b.op("pulse", &PulseCaller::pulse); }
    // The static reference is followed at the moment of the call, so whichever display it refers
    // to then gets the pulse, or the call fails if that display is gone.
    void pulse() { Money_kanchox::mk->AnimVoski(); }
};

class MoneyKanchoxTest : public cityline::testing::GameTest {
protected:
    // The animator and the cash sound sit on the same object as the display, so both helpers look
    // at "Canvas/HUD".
    engine::AnimatorComponent& animator() { return behaviour<engine::AnimatorComponent>("Canvas/HUD"); }
    engine::SoundSourceComponent& cash() { return behaviour<engine::SoundSourceComponent>("Canvas/HUD"); }
};

TEST_F(MoneyKanchoxTest, LabelsShowTheWalletInPlainDecimal) {
    startWith("City", walletScene());
    // The rows cover a negative total and the largest 32-bit value, 2147483647, which must appear
    // with its sign and without digit grouping.
    for (auto [coins, diamonds, coinText, diamondText] :
         {std::tuple{1500, 3, "1500", "3"}, std::tuple{-42, 0, "-42", "0"}, std::tuple{2147483647, 1000000, "2147483647", "1000000"}}) {
        Money::money = coins;
        Money::diamond = diamonds;
        game().frames(1);
        EXPECT_EQ(game().text("Canvas/HUD/Coins"), coinText);
        EXPECT_EQ(game().text("Canvas/HUD/Diamonds"), diamondText);
        // The display also keeps the numbers it showed in its own fields, and these must match the
        // wallet after the same frame.
        EXPECT_EQ(behaviour<Money_kanchox>("Canvas/HUD").voski, coins);
        EXPECT_EQ(behaviour<Money_kanchox>("Canvas/HUD").adamand, diamonds);
    }
}

TEST_F(MoneyKanchoxTest, PulsePlaysBigsmallAndCashOnEveryRequestAndReturnsToIdle) {
    startWith("City", walletScene());
    game().frames(1);
    ASSERT_EQ(Money_kanchox::mk.getIfAlive(), &behaviour<Money_kanchox>("Canvas/HUD"));
    EXPECT_EQ(animator().currentState(), "idle");
    Money_kanchox::mk->AnimVoski();
    // No frame runs between the request and this check, so the state must change within the call
    // itself.
    EXPECT_EQ(animator().currentState(), "bigsmall");
    EXPECT_EQ(cash().playCount(), 1);
    EXPECT_EQ(Money::money, 0) << "the pulse does not change the numbers";
    // The second request comes one frame after the first and must still play the sound, taking the
    // count from 1 to 2.
    game().frames(1);
    Money_kanchox::mk->AnimVoski();
    EXPECT_EQ(cash().playCount(), 2);
    // No further request is made in these 0.6 seconds, so the animator has to find its own way
    // back to idle.
    game().seconds(0.6);
    EXPECT_EQ(animator().currentState(), "idle");
}

TEST_F(MoneyKanchoxTest, TheLastDisplayStartedReceivesThePulse) {
    // All four references of the second display point at its own object, so coins and diamonds are
    // written to one label and the later write stays. With 5 coins and 0 diamonds the label ends
    // at "0".
    startWith("City", walletScene(R"(, {"name": "Second", "components": [
        {"type": "TextLabel"}, {"type": "Animator", "controller": "WalletPulse"}, {"type": "SoundSource"},
        {"type": "Money_kanchox", "VoskiTxt": "Second", "AdamandTxt": "Second", "AnimVoskiMecanal": "Second",
         "Cash": "Second"}]})"));
    game().frames(1);
    EXPECT_EQ(Money_kanchox::mk.getIfAlive(), &behaviour<Money_kanchox>("Second"));
    Money::money = 5;
    game().frames(1);
    EXPECT_EQ(game().text("Canvas/HUD/Coins"), "5");
    EXPECT_EQ(game().text("Second"), "0") << "each display refreshes its own labels; the second shows diamonds last";
}

TEST_F(MoneyKanchoxTest, APulseThroughADestroyedDisplayIsOneErrorLine) {
    registry.add<PulseCaller>("PulseCaller");
    startWith("City", walletScene(R"(, {"name": "Caller", "components": [{"type": "PulseCaller"}]})"));
    game().frames(1);
    // The delay is zero, and the frame after it lets the destruction finish before the pulse is
    // requested.
    world().destroy(game().object("Canvas"), 0.0f);
    game().frames(1);
    // Counting after the destruction leaves only errors caused by the call itself in the
    // difference.
    const auto errorsBefore = world().engineLog().errorCount();
    const auto& caller = behaviour<PulseCaller>("Caller");
    // Going through callOperation lets the engine turn the dead reference into a log line naming
    // the behaviour, its object and the operation.
    world().callOperation(const_cast<PulseCaller&>(caller), *caller.classInfo().op("pulse"), {});
    EXPECT_EQ(world().engineLog().errorCount(), errorsBefore + 1);
    EXPECT_EQ(world().engineLog().lines().back().text,
              "PulseCaller on 'Caller' (pulse): reference to a destroyed Money_kanchox");
    game().frames(1);
    EXPECT_EQ(world().engineLog().errorCount(), errorsBefore + 1) << "the game goes on";
}

}  // namespace
