#include "engine/physics/broadphase.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Aabb;
using engine::Broadphase;
using Pair = std::pair<std::uint32_t, std::uint32_t>;
using Pairs = std::vector<Pair>;

// The reference: closed intervals on every axis, written out axis by axis.
bool boxesOverlap(const Aabb& a, const Aabb& b) {
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated "both hold" on purpose: a comparison with NaN is false, so a NaN
        // box overlaps nothing. Turning it into a.min > b.max would make NaN overlap everything.
        // With [0, 1] and [1, 2] both comparisons hold, so boxes that share a face overlap.
        if (!(a.min[axis] <= b.max[axis] && b.min[axis] <= a.max[axis])) return false;
    }
    return true;
}

// Smaller user data first, the order in which findPairs is expected to give the two members of a
// pair.
Pair ordered(std::uint32_t a, std::uint32_t b) { return a < b ? Pair{a, b} : Pair{b, a}; }

Aabb box(glm::vec3 min, glm::vec3 max) { return Aabb{min, max}; }
Aabb point(glm::vec3 at) { return Aabb{at, at}; }
// The next float above x, so a box starting at after(1) misses one ending at 1 by the smallest gap
// a float can show there.
float after(float x) { return std::nextafter(x, std::numeric_limits<float>::infinity()); }

// The pairs come in no particular order; sorted, they compare with a reference list.
Pairs sorted(Pairs pairs) {
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

Pairs pairsOf(Broadphase& broadphase) {
    // Every call is one step of the broadphase. Duplicates are kept: a pair reported twice makes
    // the list longer than the reference and fails the comparison.
    const auto found = broadphase.findPairs();
    return sorted(Pairs(found.begin(), found.end()));
}

// Far from every box the tests look at: statics that push the others into the grid (many more
// than may wait outside it), and one mover so that a step is never skipped for want of movers.
constexpr int kFillerStatics = 500;
// Filler statics count up from 100000 and the filler mover has 99999, above all user data the
// tests using filler give their own boxes, so a stray filler pair is easy to tell.
constexpr std::uint32_t kFillerUserData = 100000;

void addFiller(Broadphase& broadphase, int statics) {
    for (int i = 0; i < statics; ++i) {
        // Rows of 25, spaced 3 apart with boxes 2 wide, which leaves a gap of 1 so that fillers
        // never touch. With 500 statics, x runs from 1000 to 1074 and z from 0 to 59.
        const glm::vec3 at{1000.0f + 3.0f * static_cast<float>(i % 25), 0.0f, 3.0f * static_cast<float>(i / 25)};
        broadphase.add(box(at, at + glm::vec3{2.0f}), false, kFillerUserData + static_cast<std::uint32_t>(i));
    }
    // Stands on the other side of the origin from the filler statics and touches nothing, so it
    // adds no pair to any expected list.
    broadphase.add(box({-1000, 0, 0}, {-999, 1, 1}), true, kFillerUserData - 1);
}

struct Placement {
    const char* name;
    int fillerStatics;
};
// Whether the statics under test wait outside the grid or sit in it.
const Placement kPlacements[] = {{"few statics", 0}, {"statics in the grid", kFillerStatics}};

// ---------------------------------------------------------------------------------------------------
// Randomized comparison with a brute-force pair list.

struct RandomCase {
    const char* name;
    unsigned seed;
    int steps;
    int statics;
    int movers;
    float world;    // boxes start in [0, world] on x and z
    float height;   // ... and in [0, height] on y
    float maxSize;  // sizes in [0, maxSize] per axis
    float grid;     // coordinates are multiples of this, so faces and corners touch often
    int changesPerStep;
    double addMovingChance;  // of a proxy added during the run
    // Weights of the changes made each step besides moving every mover.
    int addWeight, removeWeight, moveStaticWeight, toggleWeight, teleportWeight;
};

const RandomCase kRandomCases[] = {
    {"small world, faces touching", 1, 200, 120, 25, 24, 4, 3, 1.0f, 4, 0.3, 2, 2, 1, 1, 1},
    {"points and unit boxes on an integer grid", 2, 150, 150, 40, 12, 2, 1, 1.0f, 4, 0.3, 2, 2, 1, 1, 1},
    {"large static set, bursts of static changes", 3, 80, 2000, 30, 300, 6, 20, 0.5f, 150, 0.02, 3, 3, 2, 1, 1},
    {"churn: adds, removes, id reuse, moving toggles", 4, 300, 60, 60, 20, 3, 4, 0.5f, 12, 0.5, 2, 2, 1, 3, 1},
    {"few movers among many statics", 5, 100, 3000, 5, 200, 4, 10, 0.25f, 2, 0.1, 1, 1, 1, 1, 1},
    {"statics spanning many cells, movers crossing them", 6, 120, 1500, 40, 150, 4, 40, 0.5f, 6, 0.1, 1, 3, 1, 1, 1},
    {"pickups: statics removed among movers", 7, 150, 1200, 30, 120, 3, 8, 0.5f, 8, 0.0, 0, 1, 0, 0, 0},
    // Hundreds of movers: the sweep cuts them into strips along z, many boxes reach across a strip's
    // edge, and movers change strip as they go.
    {"many movers, boxes across strips", 8, 60, 700, 400, 200, 4, 30, 0.5f, 10, 0.5, 2, 2, 1, 2, 1},
};

class RandomWorld {
public:
    explicit RandomWorld(const RandomCase& c) : case_(c), rng_(c.seed) {}

    void populate() {
        // Statics are added before movers, and each add draws from the same generator, so changing
        // this order changes the whole run for a given seed.
        for (int i = 0; i < case_.statics; ++i) add(false);
        for (int i = 0; i < case_.movers; ++i) add(true);
    }

    void step() {
        // Every mover is nudged first, then the random changes follow. A proxy added as a mover or
        // toggled to moving below therefore stays put until the next step.
        for (std::size_t id = 0; id < model_.size(); ++id) {
            if (model_[id].alive && model_[id].moving) nudge(static_cast<Broadphase::ProxyId>(id));
        }
        // The drawn number is the position in this list, so the weights must stay in the order of
        // the case labels. Weights 2, 2, 1, 1, 1 sum to 7 and give an add two times in seven; 0,
        // 1, 0, 0, 0 gives nothing but removals.
        std::discrete_distribution<int> kind{{double(case_.addWeight), double(case_.removeWeight),
                                              double(case_.moveStaticWeight), double(case_.toggleWeight),
                                              double(case_.teleportWeight)}};
        for (int i = 0; i < case_.changesPerStep; ++i) {
            switch (kind(rng_)) {
                case 0: add(std::bernoulli_distribution{case_.addMovingChance}(rng_)); break;
                // When pick finds no candidate the change is dropped, so a step may make fewer
                // changes than changesPerStep.
                case 1: if (auto id = pick(true)) remove(*id); break;
                case 2: if (auto id = pick(false)) place(*id, randomBox()); break;
                case 3: if (auto id = pick(true)) toggle(*id); break;
                case 4: if (auto id = pick(true)) place(*id, randomBox()); break;
            }
        }
    }

    // The outer loop takes only movers, so a mover and a static meet once, from the mover's side.
    // Two movers would meet twice and are kept only where j is above i: for movers 3 and 7, the
    // pair counts at i = 3 and is skipped at i = 7.
    Pairs bruteForce() const {
        Pairs pairs;
        for (std::size_t i = 0; i < model_.size(); ++i) {
            const Entry& a = model_[i];
            if (!a.alive || !a.moving) continue;
            for (std::size_t j = 0; j < model_.size(); ++j) {
                const Entry& b = model_[j];
                if (j == i || !b.alive || (b.moving && j < i)) continue;  // two movers: counted once
                if (boxesOverlap(a.box, b.box)) pairs.push_back(ordered(a.userData, b.userData));
            }
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    // Checks that every live id still reports the user data it was given and that the sizes agree.
    // A failing ASSERT only leaves this method, so the caller has to ask HasFatalFailure
    // afterwards.
    void checkProxies() const {
        std::size_t alive = 0;
        for (std::size_t id = 0; id < model_.size(); ++id) {
            if (!model_[id].alive) continue;
            ++alive;
            ASSERT_EQ(broadphase_.userData(static_cast<Broadphase::ProxyId>(id)), model_[id].userData) << "proxy " << id;
        }
        ASSERT_EQ(broadphase_.size(), alive);
    }

    Broadphase& broadphase() { return broadphase_; }

private:
    struct Entry {
        Aabb box{};
        bool moving = false;
        bool alive = false;
        std::uint32_t userData = 0;
    };

    float coordinate(float extent) {
        // Draws a multiple of the grid from 0 to extent, both ends included: extent 3 with grid
        // 0.5 has 7 possible values. The grids in the table are 1, 0.5 and 0.25, which floats hold
        // exactly, so faces meant to touch are equal to the last bit.
        const int steps = static_cast<int>(extent / case_.grid);
        return case_.grid * static_cast<float>(std::uniform_int_distribution<int>{0, steps}(rng_));
    }

    Aabb randomBox() {
        const glm::vec3 min{coordinate(case_.world), coordinate(case_.height), coordinate(case_.world)};
        // A size of 0 is as likely as any other, so flat boxes and points turn up. Values in
        // braces are evaluated left to right, which keeps the order of the draws fixed.
        const glm::vec3 size{coordinate(case_.maxSize), coordinate(case_.maxSize), coordinate(case_.maxSize)};
        return box(min, min + size);
    }

    void add(bool moving) {
        const Aabb b = randomBox();
        // Fresh user data each time, so a reused id that still reported its old owner would show.
        const std::uint32_t userData = nextUserData_++;
        const Broadphase::ProxyId id = broadphase_.add(b, moving, userData);
        // Ids serve as indices into the model. Entries created by the resize are not alive, and a
        // reused id overwrites the dead entry of its former owner.
        if (id >= model_.size()) model_.resize(id + 1);
        // Catches an id given out while its owner still lives; without it the new entry would
        // silently replace the old one and the reference would be wrong.
        ASSERT_FALSE(model_[id].alive) << "id " << id << " handed out twice";
        model_[id] = Entry{b, moving, true, userData};
    }

    void remove(Broadphase::ProxyId id) {
        broadphase_.remove(id);
        // Only the flag is cleared. The old box and user data stay in the entry, so every reader
        // of the model has to check alive first.
        model_[id].alive = false;
    }

    void place(Broadphase::ProxyId id, const Aabb& b) {
        broadphase_.update(id, b);
        model_[id].box = b;
    }

    void toggle(Broadphase::ProxyId id) {
        // Flipped in the model first and then passed on, so both sides hold the same value.
        model_[id].moving = !model_[id].moving;
        broadphase_.setMoving(id, model_[id].moving);
    }

    void nudge(Broadphase::ProxyId id) {
        // Shifts by up to two grid units either way on each axis. Nothing holds movers inside the
        // world, so they may drift past its edges and below zero.
        std::uniform_int_distribution<int> delta{-2, 2};
        const glm::vec3 shift = case_.grid * glm::vec3{float(delta(rng_)), float(delta(rng_)), float(delta(rng_))};
        place(id, box(model_[id].box.min + shift, model_[id].box.max + shift));
    }

    // A random live proxy: any (anyKind) or a static one; none if a few draws find nothing.
    std::optional<Broadphase::ProxyId> pick(bool anyKind) {
        // Needed before the next line, where size() - 1 would wrap round to a huge index for an
        // empty model.
        if (model_.empty()) return std::nullopt;
        std::uniform_int_distribution<std::size_t> index{0, model_.size() - 1};
        // The number of draws is limited because there may be no proxy of the wanted kind at all,
        // and an open loop would then never end.
        for (int attempt = 0; attempt < 64; ++attempt) {
            const std::size_t id = index(rng_);
            if (model_[id].alive && (anyKind || !model_[id].moving)) return static_cast<Broadphase::ProxyId>(id);
        }
        return std::nullopt;
    }

    // Held by reference, so the case must outlive the world; the test passes the parameter that
    // gtest keeps.
    const RandomCase& case_;
    // Seeded from the case and used for every random choice, so a failing step comes back on the
    // next run with the same standard library.
    std::mt19937 rng_;
    Broadphase broadphase_;
    std::vector<Entry> model_;
    std::uint32_t nextUserData_ = 1;
};

class BroadphaseRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(BroadphaseRandom, MatchesBruteForce) {
    const RandomCase& c = GetParam();
    RandomWorld world(c);
    world.populate();
    std::size_t pairsSeen = 0;
    for (int step = 0; step < c.steps; ++step) {
        world.step();
        const Pairs expected = world.bruteForce();
        // Ends the test at the first step that differs, since later steps would mostly repeat the
        // same error.
        ASSERT_EQ(pairsOf(world.broadphase()), expected) << "step " << step;
        world.checkProxies();
        // An ASSERT inside step or checkProxies returns only from that helper. Without this line
        // the loop would go on with a model that no longer matches.
        if (HasFatalFailure()) return;
        pairsSeen += expected.size();
    }
    // A case that never produced a pair would prove nothing.
    EXPECT_GT(pairsSeen, static_cast<std::size_t>(c.steps));
}

// Test names may not contain spaces or punctuation, so these are dropped and the next letter is
// raised: "small world, faces touching" becomes SmallWorldFacesTouching. Two cases that differ
// only in punctuation would clash.
std::string caseName(const testing::TestParamInfo<RandomCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // The cast matters where char is signed, because isalnum and toupper are undefined for
        // negative values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(*p)) == 0) {
            upper = true;
        } else {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadphaseRandom, testing::ValuesIn(kRandomCases), caseName);

// ---------------------------------------------------------------------------------------------------
// Edge cases, each in both placements of the statics.

struct PairCase {
    const char* name;
    Aabb a;
    bool aMoving;
    Aabb b;
    bool bMoving;
    bool overlap;
};

const Aabb kUnit = box({0, 0, 0}, {1, 1, 1});

// The last column is whether the pair is reported, not bare geometry: two overlapping statics
// expect nothing, since neither moves. The mover is the first box in some rows and the second in
// others, so both orders of adding are covered.
const PairCase kPairCases[] = {
    {"faces touch on x", kUnit, true, box({1, 0, 0}, {2, 1, 1}), false, true},
    {"faces touch on y", kUnit, true, box({0, 1, 0}, {1, 2, 1}), false, true},
    {"faces touch on z", kUnit, false, box({0, 0, 1}, {1, 1, 2}), true, true},
    {"faces touch from below", kUnit, true, box({0, -1, 0}, {1, 0, 1}), false, true},
    {"edges touch", kUnit, true, box({1, 1, 0}, {2, 2, 1}), false, true},
    {"corners touch", kUnit, true, box({1, 1, 1}, {2, 2, 2}), false, true},
    {"a hair apart on x", kUnit, true, box({after(1), 0, 0}, {2, 1, 1}), false, false},
    {"a hair apart on y", kUnit, true, box({0, after(1), 0}, {1, 2, 1}), false, false},
    {"a hair apart on z", kUnit, false, box({0, 0, after(1)}, {1, 1, 2}), true, false},
    {"point on a face", kUnit, true, point({1, 0.5f, 0.5f}), false, true},
    {"point at a corner", kUnit, false, point({0, 0, 0}), true, true},
    {"point inside", kUnit, false, point({0.5f, 0.5f, 0.5f}), true, true},
    {"point a hair outside", kUnit, true, point({after(1), 0.5f, 0.5f}), false, false},
    {"same point twice", point({3, 3, 3}), true, point({3, 3, 3}), false, true},
    {"flat boxes edge to edge", box({0, 0, 0}, {1, 0, 1}), true, box({1, 0, 0}, {2, 0, 1}), false, true},
    {"mover inside a large zone", box({-20, -20, -20}, {20, 20, 20}), false, kUnit, true, true},
    {"two statics overlapping", kUnit, false, box({0.5f, 0.5f, 0.5f}, {2, 2, 2}), false, false},
    {"two movers overlapping", kUnit, true, box({0.5f, 0.5f, 0.5f}, {2, 2, 2}), true, true},
    {"apart", kUnit, true, box({5, 0, 0}, {6, 1, 1}), false, false},
};

TEST(Broadphase, TheLastCallsPairsStayAsTheyWereThroughTheNextCall) {
    // A caller diffs a step's pairs against the last step's without copying them.
    Broadphase broadphase;
    addFiller(broadphase, kFillerStatics);
    for (std::uint32_t i = 0; i < 20; ++i) {
        const glm::vec3 at{3.0f * static_cast<float>(i), 0.0f, 0.0f};
        broadphase.add(box(at, at + glm::vec3{2.0f}), false, i);
    }
    const Broadphase::ProxyId mover = broadphase.add(box({-0.5f, 0, 0}, {6.5f, 1, 1}), true, 50);
    const auto first = broadphase.findPairs();
    const Pairs before(first.begin(), first.end());
    ASSERT_EQ(sorted(before), (Pairs{{0, 50}, {1, 50}, {2, 50}}));
    broadphase.update(mover, box({29.5f, 0, 0}, {50.5f, 1, 1}));
    const auto second = broadphase.findPairs();
    EXPECT_EQ(sorted(Pairs(second.begin(), second.end())), (Pairs{{10, 50}, {11, 50}, {12, 50}, {13, 50}, {14, 50}, {15, 50}, {16, 50}}));
    EXPECT_EQ(Pairs(first.begin(), first.end()), before) << "the first call's list is untouched by the second";
}

TEST(Broadphase, ReportsTouchingAndZeroSizeBoxes) {
    constexpr std::uint32_t kA = 20;
    constexpr std::uint32_t kB = 10;  // smaller than kA: the pair comes out as (kB, kA)
    for (const Placement& placement : kPlacements) {
        for (const PairCase& c : kPairCases) {
            SCOPED_TRACE(std::string(placement.name) + ": " + c.name);
            // A new broadphase for each row, so no row can profit from proxies or results left by
            // the one before.
            Broadphase broadphase;
            addFiller(broadphase, placement.fillerStatics);
            broadphase.add(c.a, c.aMoving, kA);
            broadphase.add(c.b, c.bMoving, kB);
            const Pairs expected = c.overlap ? Pairs{{kB, kA}} : Pairs{};
            EXPECT_EQ(pairsOf(broadphase), expected);
            // A second step over unchanged boxes finds the same.
            EXPECT_EQ(pairsOf(broadphase), expected);
        }
    }
}

TEST(Broadphase, ReusedIdCarriesOnlyItsNewProxy) {
    // The removed proxy is a static (waiting or in the grid); its id comes back for a static or a mover.
    for (const Placement& placement : kPlacements) {
        for (const bool reusedMoving : {false, true}) {
            SCOPED_TRACE(std::string(placement.name) + (reusedMoving ? ", reused by a mover" : ", reused by a static"));
            Broadphase broadphase;
            addFiller(broadphase, placement.fillerStatics);
            const Broadphase::ProxyId removed = broadphase.add(box({0, 0, 0}, {2, 2, 2}), false, 1);
            broadphase.add(box({1, 1, 1}, {3, 3, 3}), true, 2);
            ASSERT_EQ(pairsOf(broadphase), (Pairs{{1, 2}}));
            const std::size_t sizeBefore = broadphase.size();

            broadphase.remove(removed);
            EXPECT_EQ(broadphase.size(), sizeBefore - 1);
            // The mover is still there but has lost its only partner.
            EXPECT_EQ(pairsOf(broadphase), Pairs{});

            // Stands at x 50, clear of the mover at 1 to 3. If the old box from 0 to 2 were still
            // listed under this id, the pair of 2 and 3 would appear at once.
            const Broadphase::ProxyId reused = broadphase.add(box({50, 0, 0}, {51, 1, 1}), reusedMoving, 3);
            // The test only says something about reuse if the freed id really comes back, so it
            // stops here otherwise.
            ASSERT_EQ(reused, removed);
            EXPECT_EQ(broadphase.userData(reused), 3u);
            EXPECT_EQ(broadphase.size(), sizeBefore);
            // Nothing is left where the old box was ...
            EXPECT_EQ(pairsOf(broadphase), Pairs{});
            // ... and the new proxy is found where it goes.
            broadphase.update(reused, box({2, 2, 2}, {4, 4, 4}));
            // The new box from 2 to 4 meets the mover's 1 to 3. The pair must carry the new user
            // data 3 and no longer the old 1.
            EXPECT_EQ(pairsOf(broadphase), (Pairs{{2, 3}}));
        }
    }
}

TEST(Broadphase, StaticMovedByUpdateIsFoundAtItsNewPlace) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        Broadphase broadphase;
        addFiller(broadphase, placement.fillerStatics);
        const Aabb home = box({0, 0, 0}, {1, 1, 1});
        const Broadphase::ProxyId gate = broadphase.add(home, false, 5);
        broadphase.add(box({0.5f, 0, 0}, {1.5f, 1, 1}), true, 6);
        broadphase.add(box({10, 0, 0}, {11, 1, 1}), true, 7);
        broadphase.add(box({10, 0, 0}, {11, 1, 1}), false, 8);  // a static: never pairs with the gate
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{5, 6}, {7, 8}}));

        broadphase.update(gate, home);  // unchanged
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{5, 6}, {7, 8}}));
        // Its far face now lies at x = 10, where the mover 7 and the static 8 both begin; only the
        // pair with the mover may be added.
        broadphase.update(gate, box(home.min, {10, 1, 1}));  // grown in place, up to the mover 7
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{5, 6}, {5, 7}, {7, 8}}));
        // Only the corner at (11, 1, 1) is shared, which still counts as touching, while the mover
        // 6 ends at x = 1.5 and is left behind.
        broadphase.update(gate, box({11, 1, 1}, {12, 2, 2}));  // touches the mover 7 and the static 8
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{5, 7}, {7, 8}}));
        broadphase.update(gate, box({-30, 0, 0}, {-29, 1, 1}));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{7, 8}}));
        // Two updates with no step between them: the gate was last seen at -30 and must be found
        // at home by the next step, once.
        broadphase.update(gate, home);
        broadphase.update(gate, home);  // the same box again changes nothing
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{5, 6}, {7, 8}}));
    }
}

TEST(Broadphase, SetMovingDecidesWhichPairsCount) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        Broadphase broadphase;
        addFiller(broadphase, placement.fillerStatics);
        const auto s1 = broadphase.add(box({0, 0, 0}, {2, 2, 2}), false, 1);
        const auto s2 = broadphase.add(box({1, 1, 1}, {3, 3, 3}), false, 2);
        const auto m = broadphase.add(box({-1, -1, -1}, {0.5f, 0.5f, 0.5f}), true, 3);  // meets s1 only
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{1, 3}}));

        struct Change {
            Broadphase::ProxyId id;
            bool moving;
            Pairs expected;
        };
        // The changes build on one another. After the first, 1 and 2 pair because 2 moves;
        // stopping 3 ends its pair with the static 1; stopping 2 leaves three statics and so no
        // pair; setting 1 moving brings back both of its pairs.
        const Change changes[] = {
            {s2, true, {{1, 2}, {1, 3}}},
            {m, false, {{1, 2}}},
            {s2, false, {}},
            {s1, true, {{1, 2}, {1, 3}}},
            {s1, true, {{1, 2}, {1, 3}}},  // already moving
            {m, true, {{1, 2}, {1, 3}}},
        };
        for (const Change& change : changes) {
            broadphase.setMoving(change.id, change.moving);
            EXPECT_EQ(pairsOf(broadphase), change.expected) << "proxy " << change.id << " moving " << change.moving;
        }
    }
}

TEST(Broadphase, MoverMeetsStaticsAllAlongItsWay) {
    // A mover walks along a row of statics that sit in the grid, in each of the six directions
    // and at several speeds; every step it must meet exactly the statics its box touches.
    const glm::vec3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float speeds[] = {0.05f, 0.3f, 1.7f};
    for (const glm::vec3& direction : directions) {
        for (const float speed : speeds) {
            SCOPED_TRACE(testing::Message() << "direction " << direction.x << "," << direction.y << ","
                                            << direction.z << ", " << speed << " per step");
            Broadphase broadphase;
            addFiller(broadphase, kFillerStatics);
            std::vector<Aabb> row;
            for (int i = 1; i <= 10; ++i) {
                // One static every 2.5 units, each 1 long, leaves gaps of 1.5. The mover is 1
                // long, so it touches at most one at a time and has steps on which it touches
                // none.
                const glm::vec3 at = direction * (2.5f * static_cast<float>(i));
                row.push_back(box(at, at + glm::vec3{1.0f}));
                broadphase.add(row.back(), false, static_cast<std::uint32_t>(i));
            }
            constexpr std::uint32_t kMover = 50;
            Aabb mover = box({0, 0, 0}, {1, 1, 1});
            const Broadphase::ProxyId id = broadphase.add(mover, true, kMover);
            // Enough steps to travel close to 27 units and reach the tenth static, which lies 25
            // units out. At 1.7 per step that is 15 steps, or 25.5 units.
            const int steps = static_cast<int>(27.0f / speed);
            for (int step = 0; step < steps; ++step) {
                mover = box(mover.min + direction * speed, mover.max + direction * speed);
                broadphase.update(id, mover);
                Pairs expected;
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // The statics were numbered from 1, hence i + 1 as user data.
                    if (boxesOverlap(row[i], mover)) expected.push_back(ordered(static_cast<std::uint32_t>(i + 1), kMover));
                }
                ASSERT_EQ(pairsOf(broadphase), expected) << "step " << step;
            }
        }
    }
}

TEST(Broadphase, StaticsAddedBesideAMoverStayFoundOnceInTheGrid) {
    Broadphase broadphase;
    addFiller(broadphase, kFillerStatics);
    const Broadphase::ProxyId mover = broadphase.add(box({0, 0, 0}, {1, 1, 1}), true, 1);
    EXPECT_EQ(pairsOf(broadphase), Pairs{});
    broadphase.add(box({1, 0, 0}, {2, 1, 1}), false, 2);  // touches the mover
    EXPECT_EQ(pairsOf(broadphase), (Pairs{{1, 2}}));
    // Enough new statics far away that the next step takes them all into the grid.
    for (std::uint32_t i = 0; i < 2 * kFillerStatics; ++i) {
        // A thousand boxes in a line from z = 500 to 3498, none of them near the mover.
        const glm::vec3 at{0.0f, 0.0f, 500.0f + 3.0f * static_cast<float>(i)};
        broadphase.add(box(at, at + glm::vec3{1.0f}), false, 10 + i);
    }
    for (int step = 0; step < 3; ++step) {
        // The mover creeps by 0.01 per step and keeps touching static 2. A static listed twice
        // after going into the grid, or lost on the way, would change the expected single pair.
        broadphase.update(mover, box({0.01f * static_cast<float>(step), 0, 0}, {1 + 0.01f * static_cast<float>(step), 1, 1}));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{1, 2}})) << "step " << step;
    }
}

TEST(Broadphase, ManyPairsSharingOneProxyAreEachFoundOnce) {
    // A large zone holds 200 movers and 200 statics, none touching another; its user data is below
    // or above all of theirs, so the pairs share their first or their second member.
    struct ZoneCase {
        const char* name;
        bool zoneMoving;
        std::uint32_t zoneUserData;
    };
    const ZoneCase cases[] = {
        {"static zone, smallest user data", false, 1},
        {"static zone, largest user data", false, 9000},
        {"moving zone, smallest user data", true, 1},
        {"moving zone, largest user data", true, 9000},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Broadphase broadphase;
        // Added without any filler, so the 200 small statics below are the only other statics in
        // the scene.
        broadphase.add(box({0, 0, 0}, {100, 10, 100}), c.zoneMoving, c.zoneUserData);
        Pairs expected;
        for (std::uint32_t i = 0; i < 400; ++i) {
            // Forty boxes to a row, 2 apart and 1 wide, so neighbours never touch. They reach x =
            // 79 and z = 19, well inside the zone.
            const glm::vec3 at{2.0f * static_cast<float>(i % 40), 1.0f, 2.0f * static_cast<float>(i / 40)};
            const bool moving = i % 2 == 0;
            // Runs from 100 to 2893, so a zone with 1 sorts below all of them and a zone with 9000
            // above.
            const std::uint32_t userData = 100 + 7 * i;  // interleaves movers and statics
            broadphase.add(box(at, at + glm::vec3{1.0f}), moving, userData);
            // A static zone pairs only with the 200 movers, a moving zone with all 400 boxes.
            if (moving || c.zoneMoving) expected.push_back(ordered(c.zoneUserData, userData));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pairsOf(broadphase), expected);
    }
}

TEST(Broadphase, BoxWithNaNOverlapsNothingAndHidesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        Broadphase broadphase;
        addFiller(broadphase, placement.fillerStatics);
        broadphase.add(box({0, 0, 0}, {2, 2, 2}), false, 1);
        // NaN in a single coordinate is enough to rule a box out, although the rest of it covers
        // the mover's corner.
        broadphase.add(box({nan, 0, 0}, {2, 2, 2}), false, 2);
        broadphase.add(box({0, 0, 0}, {2, nan, 2}), false, 3);
        const auto mover = broadphase.add(box({1, 1, 1}, {3, 3, 3}), true, 4);
        const auto lost = broadphase.add(box({nan, nan, nan}, {nan, nan, nan}), true, 5);
        // Eighty more at the mover's own corner. Their x and z are ordinary numbers and only the
        // upper y is NaN, so nothing but the y comparison can turn them away.
        for (int i = 0; i < 80; ++i) broadphase.add(box({1, 1, 1}, {1, nan, 1}), false, 100 + static_cast<std::uint32_t>(i));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{1, 4}}));

        broadphase.update(mover, box({nan, 1, 1}, {3, 3, 3}));
        // The two movers trade places: one gains a NaN and must drop out, the other gets real
        // numbers and must be found again, here as a point inside static 1.
        broadphase.update(lost, box({1, 1, 1}, {1, 1, 1}));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{1, 5}}));
    }
}

// ---------------------------------------------------------------------------------------------------
// The grid: statics listed in several cells, removed ones, very large and far-away ones.

// Adds each box (moving or not), its index as its user data; the ids in the same order.
std::vector<Broadphase::ProxyId> addAll(Broadphase& broadphase, const std::vector<std::pair<Aabb, bool>>& boxes) {
    // With the index as user data, a reported pair can be used directly to look up boxes, ids and
    // live flags in the caller's lists.
    std::vector<Broadphase::ProxyId> ids;
    for (std::size_t i = 0; i < boxes.size(); ++i) ids.push_back(broadphase.add(boxes[i].first, boxes[i].second, static_cast<std::uint32_t>(i)));
    return ids;
}

// Looks at each pair of indices once, with j above i, and keeps it if both are alive, at least one
// moves and the boxes overlap. The two lists must have the same length. Time grows with the square
// of the number of boxes, which is fine for scenes of this size.
Pairs bruteForceOf(const std::vector<std::pair<Aabb, bool>>& boxes, const std::vector<bool>& alive) {
    Pairs pairs;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            if (!alive[i] || !alive[j] || !(boxes[i].second || boxes[j].second)) continue;
            if (boxesOverlap(boxes[i].first, boxes[j].first)) {
                pairs.push_back(ordered(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)));
            }
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST(Broadphase, MoversAndStaticsSpanningSeveralCellsPairOnce) {
    // A field of small statics sets cells of a few metres; long walls and a large mover cover many.
    struct SpanCase {
        const char* name;
        Aabb wall;
        glm::vec3 moverSize;
    };
    const SpanCase cases[] = {
        {"long wall along x, small mover", box({0, 0, 10}, {60, 3, 11}), {1, 1, 1}},
        {"long wall along z, small mover", box({10, 0, 0}, {11, 3, 60}), {1, 1, 1}},
        {"square block, mover larger than a cell", box({20, 0, 20}, {35, 3, 35}), {9, 2, 9}},
        {"thin wall, mover as long as a street", box({0, 0, 30}, {60, 3, 30}), {40, 2, 0.5f}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<Aabb, bool>> boxes;
        for (int i = 0; i < 400; ++i) {
            // Twenty by twenty boxes of half a unit, 3 apart, so the field reaches 57.5 on x and
            // z.
            const glm::vec3 at{3.0f * static_cast<float>(i % 20), 0.0f, 3.0f * static_cast<float>(i / 20)};
            boxes.emplace_back(box(at, at + glm::vec3{0.5f}), false);
        }
        boxes.emplace_back(c.wall, false);
        // Starts at -5 on x and z, outside the field. The mover must stay the last box and the
        // wall the one before it, because both are found by position below.
        boxes.emplace_back(box({-5, 0, -5}, glm::vec3{-5, 0, -5} + c.moverSize), true);
        const std::vector<bool> alive(boxes.size(), true);
        Broadphase broadphase;
        std::vector<Broadphase::ProxyId> ids;
        for (std::size_t i = 0; i < boxes.size(); ++i) ids.push_back(broadphase.add(boxes[i].first, boxes[i].second, static_cast<std::uint32_t>(i)));
        // The mover sweeps the field diagonally, then back along x, crossing cells and the wall.
        const auto wall = static_cast<std::uint32_t>(boxes.size() - 2);
        std::size_t pairsSeen = 0;
        int stepsOnWall = 0;
        for (int step = 0; step < 260; ++step) {
            // The first 130 steps add 71.5 on x and 65 on z, which takes the mover from -5 to 66.5
            // and 60, past the far corner of the field.
            const glm::vec3 shift = step < 130 ? glm::vec3{0.55f, 0.0f, 0.5f} : glm::vec3{-0.6f, 0.0f, 0.05f};
            Aabb& mover = boxes.back().first;
            mover = box(mover.min + shift, mover.max + shift);
            broadphase.update(ids.back(), mover);
            const Pairs expected = bruteForceOf(boxes, alive);
            ASSERT_EQ(pairsOf(broadphase), expected) << "step " << step;
            pairsSeen += expected.size();
            // The mover has the highest index, so in an ordered pair with the wall the wall is
            // always the first member.
            stepsOnWall += static_cast<int>(std::count_if(expected.begin(), expected.end(), [wall](const Pair& p) { return p.first == wall; }));
        }
        // The mover met the field and the wall.
        EXPECT_GT(pairsSeen, 30u);
        EXPECT_GT(stepsOnWall, 0);
    }
}

TEST(Broadphase, PickedUpStaticLeavesEveryCellItCovered) {
    // A coin row and a long static zone in the grid; movers on them pick them up one by one.
    std::vector<std::pair<Aabb, bool>> boxes;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 at{2.0f * static_cast<float>(i % 30), 0.0f, 2.0f * static_cast<float>(i / 30)};
        boxes.emplace_back(box(at, at + glm::vec3{1.0f}), false);
    }
    boxes.emplace_back(box({0, 0, 5}, {58, 2, 6}), false);  // a zone over many cells
    // Coins have indices 0 to 299, the zone 300 and the movers 301 to 304. The loops below depend
    // on this order.
    const std::size_t zone = boxes.size() - 1;
    for (int m = 0; m < 4; ++m) {
        // The movers cover z from 4.5 to 6, which touches the coins at 4 to 5, those starting at 6
        // and the zone between them.
        const glm::vec3 at{15.0f * static_cast<float>(m), 0.0f, 4.5f};
        boxes.emplace_back(box(at, at + glm::vec3{1.5f}), true);
    }
    std::vector<bool> alive(boxes.size(), true);
    Broadphase broadphase;
    std::vector<Broadphase::ProxyId> ids;
    for (std::size_t i = 0; i < boxes.size(); ++i) ids.push_back(broadphase.add(boxes[i].first, boxes[i].second, static_cast<std::uint32_t>(i)));
    ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive));

    for (int step = 0; step < 120; ++step) {
        // Each step the first static a mover touches goes, as a coin picked up does; at step 10 the zone.
        const Pairs before = pairsOf(broadphase);
        ASSERT_EQ(before, bruteForceOf(boxes, alive)) << "step " << step;
        // Step 10 removes the zone unless a mover has already picked it up; every other step looks
        // for a coin or the zone among the pairs.
        std::size_t gone = zone;
        if (step != 10 || !alive[zone]) {
            // Statics have lower indices than movers, so a static member is always the first of
            // its pair. A pair whose first member moves is two movers and is passed over. As the
            // list is sorted, the static with the lowest index goes first.
            const auto picked = std::find_if(before.begin(), before.end(), [&](const Pair& p) { return !boxes[p.first].second; });
            if (picked == before.end()) break;
            gone = picked->first;
        }
        broadphase.remove(ids[gone]);
        alive[gone] = false;
        // Asked again before anything moves, so that a removed static still listed in one of its
        // cells would show up under the movers that had just touched it.
        ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive)) << "right after removing " << gone;
        for (std::size_t m = zone + 1; m < boxes.size(); ++m) {
            Aabb& mover = boxes[m].first;
            // Steady progress along x, while z climbs by 0.3 for twenty steps and falls back for
            // the next twenty, which leads the movers over several coin rows.
            const glm::vec3 shift{0.4f, 0.0f, step % 40 < 20 ? 0.3f : -0.3f};
            mover = box(mover.min + shift, mover.max + shift);
            broadphase.update(ids[m], mover);
        }
    }
    // Guards against the loop breaking off early, before the zone was ever removed.
    EXPECT_FALSE(alive[zone]);
    EXPECT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive));
}

// Statics that share a box (two colliders on one object) are listed in the same lanes' cells: the
// one that leaves the grid takes only its own lanes with it.
TEST(Broadphase, OfTwoStaticsWithOneBoxTheOneRemovedLeavesAndTheOtherStays) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        Broadphase broadphase;
        addFiller(broadphase, placement.fillerStatics);
        const Aabb shared = box({0, 0, 0}, {4, 2, 4});  // over several cells of the filler's grid
        const Broadphase::ProxyId first = broadphase.add(shared, false, 1);
        broadphase.add(shared, false, 2);
        const Broadphase::ProxyId mover = broadphase.add(box({3, 0, 3}, {5, 1, 5}), true, 3);
        ASSERT_EQ(pairsOf(broadphase), (Pairs{{1, 3}, {2, 3}}));
        broadphase.remove(first);
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{2, 3}}));
        broadphase.update(mover, box({-1, 0, -1}, {0.5f, 1, 0.5f}));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{2, 3}}));
    }
}

// A caller that numbers its things itself names the proxies by those numbers: sparse, removed and
// named again; a broadphase takes its ids from one side only.
TEST(Broadphase, ProxiesNamedByTheCallerPairAndComeBackUnderTheirId) {
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        Broadphase broadphase;
        for (int i = 0; i < placement.fillerStatics; ++i) {
            const glm::vec3 at{1000.0f + 3.0f * static_cast<float>(i % 25), 0.0f, 3.0f * static_cast<float>(i / 25)};
            broadphase.addAt(static_cast<Broadphase::ProxyId>(100 + i), box(at, at + glm::vec3{2.0f}), false, kFillerUserData + static_cast<std::uint32_t>(i));
        }
        broadphase.addAt(9, box({0, 0, 0}, {2, 2, 2}), false, 90);
        broadphase.addAt(2, box({1, 1, 1}, {3, 3, 3}), true, 20);
        broadphase.addAt(5, box({10, 0, 0}, {11, 1, 1}), false, 50);
        EXPECT_EQ(broadphase.userData(9), 90u);
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{20, 90}}));
        EXPECT_THROW(broadphase.addAt(9, box({0, 0, 0}, {1, 1, 1}), false, 91), std::logic_error);
        EXPECT_THROW(broadphase.add(box({0, 0, 0}, {1, 1, 1}), false, 92), std::logic_error);

        broadphase.remove(9);
        EXPECT_EQ(pairsOf(broadphase), Pairs{});
        broadphase.addAt(9, box({10, 0, 0}, {10.5f, 1, 1}), true, 91);
        EXPECT_EQ(broadphase.userData(9), 91u);
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{50, 91}}));
        broadphase.update(2, box({10, 0, 0}, {12, 1, 1}));
        EXPECT_EQ(pairsOf(broadphase), (Pairs{{20, 50}, {20, 91}, {50, 91}}));
    }
    Broadphase own;
    own.add(box({0, 0, 0}, {1, 1, 1}), false, 1);
    EXPECT_THROW(own.addAt(7, box({0, 0, 0}, {1, 1, 1}), false, 2), std::logic_error);
}

TEST(Broadphase, StaticsLeavingBetweenTwoStepsAreNeverReported) {
    // Movers among a field of statics in the grid; between two steps some statics beside the movers
    // are removed, moved away or set moving: a few, or more than are looked for one by one.
    struct LeaveCase {
        const char* name;
        int removed, moved, setMoving;
    };
    const LeaveCase cases[] = {
        {"one removed", 1, 0, 0},
        {"sixteen removed", 16, 0, 0},
        {"seventeen removed", 17, 0, 0},
        {"a few of each", 3, 3, 3},
        {"many of each", 40, 40, 40},
        {"the whole field removed", 1600, 0, 0},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<Aabb, bool>> boxes;
        for (int i = 0; i < 1600; ++i) {
            const glm::vec3 at{2.0f * static_cast<float>(i % 40), 0.0f, 2.0f * static_cast<float>(i / 40)};
            boxes.emplace_back(box(at, at + glm::vec3{1.0f}), false);
        }
        const std::size_t firstMover = boxes.size();
        for (int m = 0; m < 20; ++m) {
            // Five by four movers, 4 apart and 2.5 wide, so they do not touch one another at first
            // but each covers several statics.
            const glm::vec3 at{4.0f * static_cast<float>(m % 5) + 20.0f, 0.0f, 4.0f * static_cast<float>(m / 5) + 20.0f};
            boxes.emplace_back(box(at, at + glm::vec3{2.5f}), true);
        }
        std::vector<bool> alive(boxes.size(), true);
        Broadphase broadphase;
        const std::vector<Broadphase::ProxyId> ids = addAll(broadphase, boxes);
        ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive));

        // The statics nearest the movers' corner go first: those their neighbourhoods hold.
        std::vector<std::size_t> near;
        for (std::size_t i = 0; i < firstMover; ++i) near.push_back(i);
        const auto distance = [&](std::size_t i) { return std::abs(boxes[i].first.min.x - 26.0f) + std::abs(boxes[i].first.min.z - 26.0f); };
        // A stable sort keeps equally distant statics in index order, so the same ones are changed
        // on every run.
        std::stable_sort(near.begin(), near.end(), [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
        // Shared by the three loops below, so removed, moved and set-moving statics are different
        // ones and none gets two changes. The size check ends a loop once the field is used up.
        std::size_t next = 0;
        for (int i = 0; i < c.removed && next < near.size(); ++i, ++next) {
            broadphase.remove(ids[near[next]]);
            alive[near[next]] = false;
        }
        for (int i = 0; i < c.moved && next < near.size(); ++i, ++next) {
            Aabb& moved = boxes[near[next]].first;
            // The field ends at x = 79, so 500 further on the box is out of reach of all the
            // movers.
            moved = box(moved.min + glm::vec3{500, 0, 0}, moved.max + glm::vec3{500, 0, 0});
            broadphase.update(ids[near[next]], moved);
        }
        for (int i = 0; i < c.setMoving && next < near.size(); ++i, ++next) {
            // Becomes a mover but stays where it is; the drive below moves only the boxes from
            // firstMover on. From now on its pairs with neighbouring statics would count too.
            boxes[near[next]].second = true;
            broadphase.setMoving(ids[near[next]], true);
        }
        // The movers have not stirred since the last step, so a pair remembered from before the
        // change would be reported here.
        ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive)) << "right after the change";
        // The movers drive on across the field, gathering afresh as they go.
        for (int step = 0; step < 30; ++step) {
            for (std::size_t m = firstMover; m < boxes.size(); ++m) {
                Aabb& mover = boxes[m].first;
                // Thirty steps carry each mover 9 units along x and 6 back along z, over statics
                // it had not met before.
                mover = box(mover.min + glm::vec3{0.3f, 0.0f, -0.2f}, mover.max + glm::vec3{0.3f, 0.0f, -0.2f});
                broadphase.update(ids[m], mover);
            }
            ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive)) << "step " << step;
        }
    }
}

TEST(Broadphase, HugeInfiniteAndFarAwayStaticsAreFound) {
    const float inf = std::numeric_limits<float>::infinity();
    struct OddCase {
        const char* name;
        Aabb odd;
    };
    // Infinity and values such as 1e30 do not fit a 64-bit integer, and converting them to one is
    // undefined in C++, so these boxes test how far-out coordinates are given a place. The last
    // one lies close to the lowest float there is.
    const OddCase cases[] = {
        {"a district-wide zone", box({-5000, -10, -5000}, {5000, 50, 5000})},
        {"a box infinite on every axis", box({-inf, -inf, -inf}, {inf, inf, inf})},
        {"a box infinite on y only", box({2, -inf, 2}, {4, inf, 4})},
        {"a static far beyond the city", box({1e30f, 0, 1e30f}, {1e30f, 1, 1e30f})},
        {"a static at the far negative end", box({-3e38f, 0, -3e38f}, {-3e38f, 1, -3e38f})},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<Aabb, bool>> boxes;
        for (int i = 0; i < 200; ++i) {
            const glm::vec3 at{2.0f * static_cast<float>(i % 20), 0.0f, 2.0f * static_cast<float>(i / 20)};
            boxes.emplace_back(box(at, at + glm::vec3{1.0f}), false);
        }
        boxes.emplace_back(c.odd, false);
        boxes.emplace_back(box({0, 0, 0}, {1.5f, 1.5f, 1.5f}), true);
        // Never updated, yet it must be reported in every step in which something lies at its
        // place: the static at the same point, or the box infinite on every axis.
        boxes.emplace_back(box({1e30f, 0, 1e30f}, {1e30f, 1, 1e30f}), true);  // a mover far out too
        const std::vector<bool> alive(boxes.size(), true);
        Broadphase broadphase;
        std::vector<Broadphase::ProxyId> ids;
        for (std::size_t i = 0; i < boxes.size(); ++i) ids.push_back(broadphase.add(boxes[i].first, boxes[i].second, static_cast<std::uint32_t>(i)));
        // The walking mover is the last box but one; the far-out mover comes after it.
        const std::size_t mover = boxes.size() - 2;
        for (int step = 0; step < 60; ++step) {
            Aabb& moving = boxes[mover].first;
            // Sixty steps carry it 42 units along x and 21 along z, across the field and out past
            // its far edge.
            moving = box(moving.min + glm::vec3{0.7f, 0, 0.35f}, moving.max + glm::vec3{0.7f, 0, 0.35f});
            broadphase.update(ids[mover], moving);
            ASSERT_EQ(pairsOf(broadphase), bruteForceOf(boxes, alive)) << "step " << step;
        }
    }
}

}  // namespace

// Where the ray from `origin` along `direction` enters the box (0 from inside it), or infinity.
float rayEntersBox(const Aabb& b, glm::vec3 origin, glm::vec3 direction) {
    float enter = 0.0f;
    float leave = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        if (direction[axis] == 0.0f) {
            if (origin[axis] < b.min[axis] || origin[axis] > b.max[axis]) return std::numeric_limits<float>::infinity();
            continue;
        }
        float near = (b.min[axis] - origin[axis]) / direction[axis];
        float far = (b.max[axis] - origin[axis]) / direction[axis];
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
    }
    return enter <= leave ? enter : std::numeric_limits<float>::infinity();
}

TEST(Broadphase, RaysMeetStaticsWhereverTheirBoxesReach) {
    // Statics from half a cell to a few cells wide, so that many reach into cells they are not
    // listed in; rays along every heading, each compared with the nearest box of all.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Aabb> boxes;
    for (int i = 0; i < 600; ++i) {
        const glm::vec3 at{200.0f * unit(random), 0.0f, 200.0f * unit(random)};
        const float width = 1.0f + 14.0f * unit(random) * unit(random);
        const float depth = 1.0f + 14.0f * unit(random) * unit(random);
        boxes.push_back(box(at, at + glm::vec3{width, 1.0f + 5.0f * unit(random), depth}));
    }
    Broadphase broadphase;
    for (std::size_t i = 0; i < boxes.size(); ++i) broadphase.add(boxes[i], false, static_cast<std::uint32_t>(i));
    broadphase.add(box({-1000, 0, 0}, {-999, 1, 1}), true, 100000);
    broadphase.findPairs();  // the grid is built
    int hits = 0;
    for (int ray = 0; ray < 3000; ++ray) {
        const glm::vec3 origin{-20.0f + 240.0f * unit(random), 0.5f + 2.0f * unit(random), -20.0f + 240.0f * unit(random)};
        const float heading = 6.2831853f * unit(random);
        // A ray in four along an axis, where a box's last cell is met only through its far face.
        const glm::vec3 direction = ray % 4 == 0 ? glm::vec3{ray % 8 == 0 ? -1.0f : 1.0f, 0.0f, 0.0f}
                                                 : glm::vec3{std::cos(heading), 0.0f, std::sin(heading)};
        const auto exact = [&](std::uint32_t user) { return user < boxes.size() ? rayEntersBox(boxes[user], origin, direction) : std::numeric_limits<float>::infinity(); };
        float nearest = 300.0f;
        for (const Aabb& b : boxes) nearest = std::min(nearest, rayEntersBox(b, origin, direction));
        const auto hit = broadphase.castRay(origin, direction, 300.0f, exact);
        if (nearest < 300.0f) {
            ASSERT_TRUE(hit.has_value()) << "ray " << ray;
            EXPECT_EQ(hit->distance, nearest) << "ray " << ray;
            EXPECT_EQ(exact(hit->userData), nearest) << "ray " << ray;
            ++hits;
        } else {
            EXPECT_FALSE(hit.has_value()) << "ray " << ray;
        }
    }
    EXPECT_GT(hits, 1000);
}
