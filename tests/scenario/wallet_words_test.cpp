// The wallet's words (`FIELD OP N`, `give FIELD N`, `print wallet`) come from the class a game
// registers as holding its wallet, not from names the runner knows: a game with a purse of coins
// and gems gets those words, and none of another game's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "engine/scenario/runner.hpp"

namespace cityline::testing {
namespace {

using ::testing::HasSubstr;

// Adds as a game's adder would, keeping a total within 0 .. 999.
void addWithin(std::int32_t& total, std::int32_t amount) {
    // Added in 64 bits, where two 32-bit values cannot overflow, and then cut to the range, so the
    // cast back loses nothing: 990 + 50 = 1040 becomes 999, and 0 - 4 becomes 0.
    const std::int64_t sum = std::int64_t{total} + amount;
    total = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, 999));
}

// The wallet of a made-up game. Its totals are static, so they belong to the class and not to the
// object that carries the component.
class Purse : public platform::Behaviour {
public:
    static inline std::int32_t coins = 0;
    static inline std::int32_t gem1 = 0;
    static inline std::int32_t gem2 = 0;
    static inline std::int32_t gem3 = 0;
    // Neither is a counter: a static without an adder, and a text.
    static inline std::int32_t visits = 0;
    static inline std::string owner = "nobody";

    static void bind(platform::Binder<Purse>& b) {
        // The adder given as a third argument is what makes a static a wallet counter. The order
        // of binding is also the order in which `print wallet` lists them; visits stands between
        // coins and gem1 and is passed over.
        b.staticField("coins", &Purse::coins, &addWithin)
            .staticField("visits", &Purse::visits)
            .staticField("gem1", &Purse::gem1, &addWithin)
            .staticField("gem2", &Purse::gem2, &addWithin)
            .staticField("gem3", &Purse::gem3, &addWithin)
            .staticField("owner", &Purse::owner);
    }
    // Statics outlive the objects of a run, so they need putting back to the values they are
    // declared with for a new run not to see old totals.
    static void resetStatics() {
        coins = gem1 = gem2 = gem3 = visits = 0;
        owner = "nobody";
    }
};

struct Played {
    int status = -1;
    std::string out;
    std::string err;
};

class WalletWordsTest : public ::testing::Test {
protected:
    // Purse is registered either way; withWallet decides just whether it is also marked as the
    // wallet, so a difference between two runs comes from that mark alone.
    Played run(const std::string& script, bool withWallet = true) {
        platform::Registry registry;
        const platform::ClassInfo& purse = registry.add<Purse>("Purse");
        if (withWallet) registry.setWallet(purse);
        std::ostringstream out;
        std::ostringstream err;
        engine::scenario::RunnerOptions options;
        options.engine.firstScene = "Shop";
        // Without narration, out holds just what `print` writes, so a test can compare it as a
        // whole.
        options.narrate = false;
        options.out = &out;
        options.err = &err;
        // The scene is given as text, so these tests need no scene file. Its name has to be the
        // firstScene set above, which a bare `start` opens.
        options.prepare = [](engine::Session& session) {
            session.addScene("Shop", R"({"objects": [{"name": "Till", "components": [{"type": "Purse"}]}]})");
        };
        engine::scenario::Runner runner(registry, engine::scenario::Language::standard(), {}, options);
        Played played;
        played.status = runner.runText("t.scn", script);
        played.out = out.str();
        played.err = err.str();
        return played;
    }
};

// Both ends of the range are met: coins would go past 999 and gem2 below 0. The totals therefore
// show that `give` goes through the bound adder and is not a plain addition.
TEST_F(WalletWordsTest, TheRegisteredCountersAreTheWalletsWords) {
    const Played played = run(R"(
        start
        give coins 990
        give coins 50
        give gem2 -4
        give gem3 7
        expect coins == 999
        expect gem2 == 0
        wait-until gem3 >= 7 max 1
        print wallet
    )");
    // ASSERT ends the test here with the runner's message, as the output of a script that stopped
    // early is not worth comparing.
    ASSERT_EQ(played.status, 0) << played.err;
    // The game's adder kept each total within its range; the counters print in the order bound.
    EXPECT_EQ(played.out, "wallet: coins 999, gem1 0, gem2 0, gem3 7\n");
}

// Both visits and owner are bound statics of Purse itself, so their refusal shows that being bound
// is not enough. The message lists the counters and shortens the numbered ones to gem1 ... gem3. A
// quoted "coins" is taken as text and not as the name of a field.
TEST_F(WalletWordsTest, NamesThatAreNoCounterOfTheWalletAreRefused) {
    struct Case {
        const char* what;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"another game's field", "start\ngive money 5\n", "t.scn:2: expected a wallet field (coins, gem1 ... gem3), got 'money'"},
        {"a static without an adder", "start\ngive visits 1\n", "t.scn:2: expected a wallet field (coins, gem1 ... gem3), got 'visits'"},
        {"a text static", "start\nexpect owner == 0\n", "t.scn:2: expected a condition, got 'owner'"},
        {"another game's condition", "start\nexpect diamond == 0\n", "t.scn:2: expected a condition, got 'diamond'"},
        {"a quoted field", "start\nexpect \"coins\" == 0\n", "t.scn:2: expected a condition, got \"coins\""},
    };
    for (const Case& c : cases) {
        const Played played = run(c.script);
        EXPECT_EQ(played.status, 2) << c.what;
        EXPECT_EQ(played.err.substr(0, played.err.find('\n')), c.message) << c.what;
    }
}

// The class and its adders are still registered, so leaving out setWallet is enough to take the
// words away. `give` and `print` say that there is no wallet, while `expect` treats coins as an
// unknown condition, just as it does diamond above.
TEST_F(WalletWordsTest, AGameThatRegistersNoWalletHasNoWalletWords) {
    const Played given = run("start\ngive coins 1\n", false);
    EXPECT_EQ(given.status, 2);
    EXPECT_THAT(given.err, HasSubstr("t.scn:2: expected a wallet field (none registered), got 'coins'"));
    const Played compared = run("start\nexpect coins == 0\n", false);
    EXPECT_EQ(compared.status, 2);
    EXPECT_THAT(compared.err, HasSubstr("t.scn:2: expected a condition, got 'coins'"));
    const Played printed = run("start\nprint wallet\n", false);
    EXPECT_EQ(printed.status, 2);
    EXPECT_THAT(printed.err, HasSubstr("t.scn:2: expected a wallet to print, got none: no class of the game holds one"));
}

}  // namespace
}  // namespace cityline::testing
