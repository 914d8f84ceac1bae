// The trigger broadphase against Bullet's btDbvtBroadphase on the same city, in the same run.
//
// The city: N boxes, sizes 0.5 m to 20 m per axis, spread uniformly over 2 km x 2 km, bottoms within
// 4 m of the ground; every hundredth box moves. The movers drive as the game's do (city_motion.hpp):
// each keeps a heading at 2.5 to 15 m/s, turns, stops, and turns back at the edges of the city. Their
// positions are worked out before anything is timed, and both sides replay the same table for the same
// number of steps (fixed iteration counts), so both step exactly the same city. One fixed step hands
// the movers' new boxes over and collects the overlapping pairs.
//
// Bullet's step: setAabb per mover, calculateOverlappingPairs, then a pass over its pair cache that
// keeps the pairs whose boxes really overlap (the cache holds pairs of its enlarged boxes, some of
// them already apart). Neither sorts its pairs; both are checked to find the same pairs, step by
// step, before anything is timed.
//
// Layouts:
// - the 2 km city at 1k, 10k and 100k boxes (the pairs grow with the square of N: ten times the boxes
//   on the same ground, each mover meets ten times as many);
// - the same density as the 100k city, the ground growing with N: the pairs grow like N, and so
//   should a step;
// - the same density with 100 movers whatever N, so from 10k to 100k only the statics grow;
// - pickups: in the 2 km city, before each step one static that a mover touches is removed (a coin
//   picked up), the statics chosen beforehand so that both sides remove the same ones.
//
// After the run a summary prints ours / Bullet at each N and how a step grows from 10k to 100k.
// `--count-steps=S [--count-size=N] [--count-layout=fixed|dense]` runs S steps of ours alone after the
// warm-up, for `valgrind --tool=callgrind --toggle-collect='*broadphaseStep*'` to count.

#include "engine/physics/broadphase.hpp"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "city_motion.hpp"

namespace {

constexpr float kWorld = 2000.0f;  // side of the city
constexpr int kDensityReference = 100000;  // the same-density layout has this many boxes per kWorld^2
constexpr float kGroundBand = 4.0f;
constexpr float kMinSize = 0.5f;
constexpr float kMaxSize = 20.0f;
constexpr int kMoverEvery = 100;     // 1% of the boxes move ...
constexpr int kFixedMovers = 100;    // ... or, in the HundredMovers layout, this many
constexpr std::uint64_t kSceneSeed = 0x5eed0001;
constexpr std::uint64_t kMoveSeed = 0x5eed0002;
// Steps run before timing: Bullet moves proxies that stay put into its fixed tree after two steps
// and then spends about a hundred steps optimising that tree; a settled city is what we compare.
constexpr int kWarmupSteps = 150;
constexpr int kAgreementSteps = 30;
constexpr int kRepetitions = 5;
const int kSizes[] = {1000, 10000, 100000};

// Steps per repetition, the same for both sides: enough for a step of tens of microseconds to be timed
// well, few enough that Bullet's 100k city (about 10 ms a step) finishes in seconds.
int iterationsFor(int count) {
    if (count <= 1000) return 5000;
    if (count <= 10000) return 2000;
    return 200;
}

enum class Layout { FixedGround, SameDensity, HundredMovers, Pickups };

// One pickup per step: at most a few per cent of the statics go over a whole run.
constexpr int kPickupSteps = 200;

int iterationsFor(int count, Layout layout) {
    if (layout == Layout::HundredMovers) return iterationsFor(10000) / 2;
    if (layout == Layout::Pickups) return std::min(kPickupSteps, iterationsFor(count));
    return iterationsFor(count);
}

float sideOf(int count, Layout layout) {
    if (layout == Layout::FixedGround || layout == Layout::Pickups) return kWorld;
    return kWorld * std::sqrt(static_cast<float>(count) / static_cast<float>(kDensityReference));
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The boxes, which of them move, how they move, and (for pickups) which static goes before each step.
struct City {
    std::vector<engine::Aabb> boxes;
    std::vector<std::uint32_t> movers;
    std::vector<bool> moving;
    bench::MotionTable motion;      // the min corner of each mover's box
    std::vector<glm::vec3> sizes;   // of each mover's box
    std::vector<std::int64_t> pickups;  // per step: the static removed before it, or -1
};

engine::Aabb moverBox(const City& city, std::size_t step, std::size_t m) {
    const glm::vec3& at = city.motion.at(step, m);
    return engine::Aabb{at, at + city.sizes[m]};
}

bool overlaps(const engine::Aabb& a, const engine::Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

int stepsFor(int count, Layout layout) {
    return kWarmupSteps + kRepetitions * iterationsFor(count, layout) + 1;
}

void choosePickups(City& city, int steps);

std::shared_ptr<const City> makeCity(int count, Layout layout) {
    auto city = std::make_shared<City>();
    const float side = sideOf(count, layout);
    bench::Random random(kSceneSeed);
    const int every = layout == Layout::HundredMovers ? std::max(1, count / kFixedMovers) : kMoverEvery;
    std::vector<glm::vec3> starts;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 size{random.uniform(kMinSize, kMaxSize), random.uniform(kMinSize, kMaxSize),
                             random.uniform(kMinSize, kMaxSize)};
        glm::vec3 min{random.uniform(0, side - size.x), random.uniform(0, kGroundBand), random.uniform(0, side - size.z)};
        const bool moving = i % every == 0;
        if (moving) {
            // Movers keep their corner within [0, side - kMaxSize], whatever their size.
            min.x = std::min(min.x, side - kMaxSize);
            min.z = std::min(min.z, side - kMaxSize);
            city->movers.push_back(static_cast<std::uint32_t>(i));
            city->sizes.push_back(size);
            starts.push_back(min);
        }
        city->boxes.push_back(engine::Aabb{min, min + size});
        city->moving.push_back(moving);
    }
    const int steps = stepsFor(count, layout);
    city->motion = bench::MotionTable(starts, {0, 0, 0}, {side - kMaxSize, 0, side - kMaxSize}, steps, kMoveSeed);
    if (layout == Layout::Pickups) choosePickups(*city, steps);
    return city;
}

const City& cityFor(int count, Layout layout) {
    static std::map<std::pair<int, Layout>, std::shared_ptr<const City>> cities;
    auto& city = cities[{count, layout}];
    if (!city) city = makeCity(count, layout);
    return *city;
}

// One step of the broadphase as the engine runs it: the movers' new boxes, then the pairs. Kept out
// of line so that callgrind can count exactly this (`--toggle-collect='*broadphaseStep*'`).
[[gnu::noinline]] std::span<const engine::Broadphase::Pair> broadphaseStep(engine::Broadphase& broadphase,
                                                                          const std::vector<engine::Broadphase::ProxyId>& movers,
                                                                          const std::vector<engine::Aabb>& boxes) {
    for (std::size_t m = 0; m < movers.size(); ++m) broadphase.update(movers[m], boxes[m]);
    return broadphase.findPairs();
}

class OurCity {
public:
    explicit OurCity(const City& city) : city_(city), removed_(city.boxes.size(), false) {
        for (std::uint32_t i = 0; i < city_.boxes.size(); ++i) ids_.push_back(broadphase_.add(city_.boxes[i], city_.moving[i], i));
        for (const std::uint32_t m : city_.movers) movers_.push_back(ids_[m]);
        boxes_.resize(movers_.size());
    }

    std::size_t step() {
        if (step_ < city_.pickups.size() && city_.pickups[step_] >= 0) {
            const auto gone = static_cast<std::size_t>(city_.pickups[step_]);
            broadphase_.remove(ids_[gone]);
            removed_[gone] = true;
        }
        for (std::size_t m = 0; m < movers_.size(); ++m) boxes_[m] = moverBox(city_, step_, m);
        ++step_;
        pairs_ = broadphaseStep(broadphase_, movers_, boxes_);
        return pairs_.size();
    }

    // Until the next step.
    std::span<const engine::Broadphase::Pair> pairs() const { return pairs_; }
    bool removed(std::size_t i) const { return removed_[i]; }

private:
    const City& city_;
    engine::Broadphase broadphase_;
    std::vector<engine::Broadphase::ProxyId> ids_;
    std::vector<engine::Broadphase::ProxyId> movers_;
    std::vector<engine::Aabb> boxes_;  // the movers' boxes for this step
    std::vector<bool> removed_;
    std::size_t step_ = 0;
    std::span<const engine::Broadphase::Pair> pairs_;
};

// Runs the city once with our broadphase and picks, after each step past the warm-up, the static with
// the smallest index among those a mover touches (a coin picked up) to go before the next step.
void choosePickups(City& city, int steps) {
    city.pickups.assign(static_cast<std::size_t>(steps), -1);
    OurCity run(city);
    for (int step = 0; step + 1 < steps; ++step) {
        run.step();  // removes the static chosen for this step, if any
        if (step + 1 < kWarmupSteps) continue;
        std::int64_t first = -1;
        for (const auto& [a, b] : run.pairs()) {
            const std::uint32_t picked = city.moving[a] ? b : a;
            if (city.moving[picked] || run.removed(picked)) continue;
            if (first < 0 || picked < first) first = picked;
        }
        city.pickups[static_cast<std::size_t>(step + 1)] = first;
    }
}

class BulletCity {
public:
    explicit BulletCity(const City& city) : city_(city), dispatcher_(&configuration_) {
        indices_.resize(city_.boxes.size());
        for (std::uint32_t i = 0; i < city_.boxes.size(); ++i) {
            indices_[i] = i;
            const bool moving = city_.moving[i];
            // Statics neither collide with each other nor are asked to.
            const int group = moving ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
            const int mask = moving ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
            proxies_.push_back(broadphase_.createProxy(toBullet(city_.boxes[i].min), toBullet(city_.boxes[i].max),
                                                       BOX_SHAPE_PROXYTYPE, &indices_[i], group, mask, &dispatcher_));
        }
        boxes_.resize(city_.movers.size());
    }

    ~BulletCity() {
        for (btBroadphaseProxy* proxy : proxies_) {
            if (proxy) broadphase_.destroyProxy(proxy, &dispatcher_);
        }
    }

    BulletCity(const BulletCity&) = delete;
    BulletCity& operator=(const BulletCity&) = delete;

    std::size_t step() {
        if (step_ < city_.pickups.size() && city_.pickups[step_] >= 0) {
            btBroadphaseProxy*& gone = proxies_[static_cast<std::size_t>(city_.pickups[step_])];
            broadphase_.destroyProxy(gone, &dispatcher_);
            gone = nullptr;
        }
        for (std::size_t m = 0; m < city_.movers.size(); ++m) boxes_[m] = moverBox(city_, step_, m);
        for (std::size_t m = 0; m < city_.movers.size(); ++m) {
            broadphase_.setAabb(proxies_[city_.movers[m]], toBullet(boxes_[m].min), toBullet(boxes_[m].max), &dispatcher_);
        }
        ++step_;
        broadphase_.calculateOverlappingPairs(&dispatcher_);
        pairs_.clear();
        const btBroadphasePairArray& cache = broadphase_.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < cache.size(); ++i) {
            const std::uint32_t a = *static_cast<const std::uint32_t*>(cache[i].m_pProxy0->m_clientObject);
            const std::uint32_t b = *static_cast<const std::uint32_t*>(cache[i].m_pProxy1->m_clientObject);
            if (overlaps(boxOf(a), boxOf(b))) pairs_.push_back(a < b ? std::pair{a, b} : std::pair{b, a});
        }
        return pairs_.size();
    }

    const Pairs& pairs() const { return pairs_; }

private:
    static btVector3 toBullet(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

    engine::Aabb boxOf(std::uint32_t i) const {
        const btBroadphaseProxy* proxy = proxies_[i];
        return engine::Aabb{{proxy->m_aabbMin.x(), proxy->m_aabbMin.y(), proxy->m_aabbMin.z()},
                            {proxy->m_aabbMax.x(), proxy->m_aabbMax.y(), proxy->m_aabbMax.z()}};
    }

    const City& city_;
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    std::vector<std::uint32_t> indices_;  // what each proxy's client object points at
    std::vector<btBroadphaseProxy*> proxies_;
    std::vector<engine::Aabb> boxes_;  // the movers' boxes for this step
    std::size_t step_ = 0;
    Pairs pairs_;
};

// A side's city is built and warmed up once per size and layout, and steps on across repetitions.
template <typename Side>
Side& sideFor(int count, Layout layout) {
    static std::map<std::pair<int, Layout>, std::unique_ptr<Side>> sides;
    std::unique_ptr<Side>& side = sides[{count, layout}];
    if (!side) {
        side = std::make_unique<Side>(cityFor(count, layout));
        for (int i = 0; i < kWarmupSteps; ++i) side->step();
    }
    return *side;
}

template <typename Side, Layout layout>
void runSteps(benchmark::State& state) {
    Side& side = sideFor<Side>(static_cast<int>(state.range(0)), layout);
    std::size_t pairs = 0;
    for (auto _ : state) {
        pairs += side.step();
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
}

void BM_Ours(benchmark::State& state) { runSteps<OurCity, Layout::FixedGround>(state); }
void BM_Bullet(benchmark::State& state) { runSteps<BulletCity, Layout::FixedGround>(state); }
void BM_OursSameDensity(benchmark::State& state) { runSteps<OurCity, Layout::SameDensity>(state); }
void BM_BulletSameDensity(benchmark::State& state) { runSteps<BulletCity, Layout::SameDensity>(state); }
void BM_OursHundredMovers(benchmark::State& state) { runSteps<OurCity, Layout::HundredMovers>(state); }
void BM_BulletHundredMovers(benchmark::State& state) { runSteps<BulletCity, Layout::HundredMovers>(state); }
void BM_OursPickup(benchmark::State& state) { runSteps<OurCity, Layout::Pickups>(state); }
void BM_BulletPickup(benchmark::State& state) { runSteps<BulletCity, Layout::Pickups>(state); }

// Each family at each size with its own fixed number of steps per repetition (Google Benchmark keeps
// one iteration count per registration).
void registerBenchmarks() {
    using Function = void (*)(benchmark::State&);
    const auto add = [](const char* name, Function function, int n, int iterations) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(iterations)
            ->Repetitions(kRepetitions)
            ->DisplayAggregatesOnly(true);
    };
    for (const int n : kSizes) add("BM_Ours", BM_Ours, n, iterationsFor(n));
    for (const int n : kSizes) add("BM_Bullet", BM_Bullet, n, iterationsFor(n));
    // At 100k the same-density city is the 2 km one.
    for (const int n : kSizes) {
        if (n < kDensityReference) add("BM_OursSameDensity", BM_OursSameDensity, n, iterationsFor(n));
    }
    for (const int n : kSizes) {
        if (n < kDensityReference) add("BM_BulletSameDensity", BM_BulletSameDensity, n, iterationsFor(n));
    }
    // At 10k the hundred-mover city is the same-density one.
    add("BM_OursHundredMovers", BM_OursHundredMovers, kDensityReference, iterationsFor(kDensityReference, Layout::HundredMovers));
    add("BM_BulletHundredMovers", BM_BulletHundredMovers, kDensityReference, iterationsFor(kDensityReference, Layout::HundredMovers));
    for (const int n : {10000, 100000}) add("BM_OursPickup", BM_OursPickup, n, iterationsFor(n, Layout::Pickups));
    for (const int n : {10000, 100000}) add("BM_BulletPickup", BM_BulletPickup, n, iterationsFor(n, Layout::Pickups));
}

const char* nameOf(Layout layout) {
    switch (layout) {
        case Layout::FixedGround: return "2 km city";
        case Layout::SameDensity: return "same density";
        case Layout::HundredMovers: return "same density, 100 movers";
        case Layout::Pickups: return "2 km city with pickups";
    }
    return "";
}

// Both must find exactly the same pairs, step by step, before their times mean anything. Pickups
// start at the end of the warm-up, so their check runs on from there.
bool agree(int count, Layout layout) {
    const City& city = cityFor(count, layout);
    OurCity ours(city);
    BulletCity bullet(city);
    const int first = layout == Layout::Pickups ? kWarmupSteps - 1 : 0;
    std::size_t total = 0;
    for (int step = 0; step < first + kAgreementSteps; ++step) {
        ours.step();
        bullet.step();
        if (step < first) continue;
        // Neither side sorts its pairs.
        Pairs expected = bullet.pairs();
        std::sort(expected.begin(), expected.end());
        Pairs found(ours.pairs().begin(), ours.pairs().end());
        std::sort(found.begin(), found.end());
        if (found != expected) {
            std::printf("%s, N=%d step %d: ours found %zu pairs, Bullet %zu\n", nameOf(layout), count, step,
                        ours.pairs().size(), expected.size());
            return false;
        }
        total += expected.size();
    }
    std::printf("%s, N=%d, %zu movers, on %.0f m x %.0f m: same pairs as Bullet over %d steps (%.1f per step)\n",
                nameOf(layout), count, city.movers.size(), sideOf(count, layout), sideOf(count, layout), kAgreementSteps,
                static_cast<double>(total) / kAgreementSteps);
    return true;
}

// Prints the usual table and remembers the median time per step of each benchmark and size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[run.run_name.function_name][std::stoi(run.run_name.args)] = run.GetAdjustedRealTime();
            }
        }
    }

    void printSummary() const {
        std::printf("\nper step (median), ours / Bullet\n");
        printLine("2 km city", "BM_Ours", "BM_Bullet", 1000);
        printLine("2 km city", "BM_Ours", "BM_Bullet", 10000);
        printLine("2 km city", "BM_Ours", "BM_Bullet", 100000);
        printLine("same density", "BM_OursSameDensity", "BM_BulletSameDensity", 1000);
        printLine("same density", "BM_OursSameDensity", "BM_BulletSameDensity", 10000);
        printLine("2 km city with pickups", "BM_OursPickup", "BM_BulletPickup", 10000);
        printLine("2 km city with pickups", "BM_OursPickup", "BM_BulletPickup", 100000);
        printLine("same density, 100 movers", "BM_OursHundredMovers", "BM_BulletHundredMovers", 100000);
        // The same-density city of 100k boxes is the 2 km one.
        std::printf("same density, 10k -> 100k: ours %.1fx, Bullet %.1fx\n",
                    find("BM_Ours", 100000) / find("BM_OursSameDensity", 10000),
                    find("BM_Bullet", 100000) / find("BM_BulletSameDensity", 10000));
        std::printf("same density, 100 movers, 10k -> 100k statics: ours %.1fx, Bullet %.1fx\n",
                    find("BM_OursHundredMovers", 100000) / find("BM_OursSameDensity", 10000),
                    find("BM_BulletHundredMovers", 100000) / find("BM_BulletSameDensity", 10000));
    }

private:
    double find(const char* family, int n) const {
        const auto times = times_.find(family);
        if (times == times_.end()) return std::nan("");
        const auto time = times->second.find(n);
        return time == times->second.end() ? std::nan("") : time->second;
    }

    void printLine(const char* title, const char* ours, const char* bullet, int n) const {
        std::printf("  %-26s N=%6d: ours %9.1f us, Bullet %9.1f us, ratio %.3f\n", title, n, find(ours, n),
                    find(bullet, n), find(ours, n) / find(bullet, n));
    }

    std::map<std::string, std::map<int, double>> times_;
};

int countSteps(int steps, int count, Layout layout) {
    OurCity& city = sideFor<OurCity>(count, layout);
    std::size_t pairs = 0;
    for (int i = 0; i < steps; ++i) pairs += city.step();
    std::printf("%s, N=%d: %d counted steps, %.1f pairs per step\n", nameOf(layout), count, steps,
                static_cast<double>(pairs) / std::max(steps, 1));
    return 0;
}

bool startsWith(const char* arg, const char* prefix, const char*& value) {
    if (std::strncmp(arg, prefix, std::strlen(prefix)) != 0) return false;
    value = arg + std::strlen(prefix);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int countStepsOf = -1;
    int countSize = 10000;
    Layout countLayout = Layout::FixedGround;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (startsWith(argv[i], "--count-steps=", value)) countStepsOf = std::atoi(value);
        if (startsWith(argv[i], "--count-size=", value)) countSize = std::atoi(value);
        if (startsWith(argv[i], "--count-layout=", value)) countLayout = std::strcmp(value, "dense") == 0 ? Layout::SameDensity : Layout::FixedGround;
    }
    if (countStepsOf >= 0) return countSteps(countStepsOf, countSize, countLayout);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::tuple<int, Layout> checks[] = {
        {1000, Layout::FixedGround},   {10000, Layout::FixedGround},   {100000, Layout::FixedGround},
        {1000, Layout::SameDensity},   {10000, Layout::SameDensity},   {100000, Layout::HundredMovers},
        {10000, Layout::Pickups},      {100000, Layout::Pickups}};
    for (const auto& [n, layout] : checks) {
        if (!agree(n, layout)) return 1;
    }
    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
