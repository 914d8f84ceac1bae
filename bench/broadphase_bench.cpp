// The trigger broadphase against Bullet's btDbvtBroadphase on the same city, in the same run.
//
// The city: N boxes, sizes 0.5 m to 20 m per axis, spread uniformly over 2 km x 2 km, bottoms within
// 4 m of the ground; every hundredth box moves. One fixed step moves each mover by up to 0.3 m
// (x and z; 0.05 m on y), hands the new boxes over, and collects the overlapping pairs.
//
// Bullet's step: setAabb per mover, calculateOverlappingPairs, then a pass over its pair cache that
// keeps the pairs whose boxes really overlap (the cache holds pairs of its enlarged boxes, some of
// them already apart). Ours also sorts its pairs, which Bullet's step does not; both are checked to
// find the same pairs before anything is timed.
//
// In that city the pairs grow with the square of N (ten times the boxes on the same ground, each
// mover meets ten times as many), so a second layout keeps the density of the 100k city and lets the
// ground grow with N instead: there the pairs grow like N, and so should a step.
//
// A third layout tells the size of the city from the number of movers: the same density again, but
// always 100 movers, so from 10k to 100k only the statics grow.
//
// After the run a summary prints ours / Bullet at each N and how a step grows from 10k to 100k.

#include "engine/physics/broadphase.hpp"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kWorld = 2000.0f;  // side of the city
constexpr int kDensityReference = 100000;  // the same-density layout has this many boxes per kWorld^2
constexpr float kGroundBand = 4.0f;
constexpr float kMinSize = 0.5f;
constexpr float kMaxSize = 20.0f;
constexpr float kMaxStep = 0.3f;
constexpr float kMaxRise = 0.05f;
constexpr int kMoverEvery = 100;     // 1% of the boxes move ...
constexpr int kFixedMovers = 100;    // ... or, in the HundredMovers layout, this many
constexpr std::uint64_t kSceneSeed = 0x5eed0001;
constexpr std::uint64_t kMoveSeed = 0x5eed0002;
// Steps run before timing: Bullet moves proxies that stay put into its fixed tree after two steps
// and then spends about a hundred steps optimising that tree; a settled city is what we compare.
constexpr int kWarmupSteps = 150;
constexpr int kAgreementSteps = 30;
const int kSizes[] = {1000, 10000, 100000};

// splitmix64: cheap, and the same stream for both sides.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    float uniform(float lo, float hi) {
        state_ += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return lo + (hi - lo) * static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
    }

private:
    std::uint64_t state_;
};

enum class Layout { FixedGround, SameDensity, HundredMovers };

float sideOf(int count, Layout layout) {
    if (layout == Layout::FixedGround) return kWorld;
    return kWorld * std::sqrt(static_cast<float>(count) / static_cast<float>(kDensityReference));
}

struct City {
    std::vector<engine::Aabb> boxes;
    std::vector<std::uint32_t> movers;
    float side = kWorld;
};

City makeCity(int count, Layout layout) {
    City city;
    city.side = sideOf(count, layout);
    Random random(kSceneSeed);
    for (int i = 0; i < count; ++i) {
        const glm::vec3 size{random.uniform(kMinSize, kMaxSize), random.uniform(kMinSize, kMaxSize),
                             random.uniform(kMinSize, kMaxSize)};
        const glm::vec3 min{random.uniform(0, city.side - size.x), random.uniform(0, kGroundBand),
                            random.uniform(0, city.side - size.z)};
        city.boxes.push_back(engine::Aabb{min, min + size});
        const int every = layout == Layout::HundredMovers ? std::max(1, count / kFixedMovers) : kMoverEvery;
        if (i % every == 0) city.movers.push_back(static_cast<std::uint32_t>(i));
    }
    return city;
}

// One mover's step; it turns back at the edges of the city and of the ground band.
void nudge(engine::Aabb& box, float side, Random& random) {
    glm::vec3 step{random.uniform(-kMaxStep, kMaxStep), random.uniform(-kMaxRise, kMaxRise),
                   random.uniform(-kMaxStep, kMaxStep)};
    const glm::vec3 low{0, 0, 0};
    const glm::vec3 high{side, kGroundBand + kMaxSize, side};
    for (int axis = 0; axis < 3; ++axis) {
        if (box.min[axis] + step[axis] < low[axis] || box.max[axis] + step[axis] > high[axis]) step[axis] = -step[axis];
    }
    box.min += step;
    box.max += step;
}

bool overlaps(const engine::Aabb& a, const engine::Aabb& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class OurCity {
public:
    OurCity(int count, Layout layout) : city_(makeCity(count, layout)), random_(kMoveSeed) {
        std::vector<bool> moving(city_.boxes.size(), false);
        for (const std::uint32_t m : city_.movers) moving[m] = true;
        for (std::uint32_t i = 0; i < city_.boxes.size(); ++i) ids_.push_back(broadphase_.add(city_.boxes[i], moving[i], i));
    }

    std::size_t step() {
        for (const std::uint32_t m : city_.movers) {
            nudge(city_.boxes[m], city_.side, random_);
            broadphase_.update(ids_[m], city_.boxes[m]);
        }
        broadphase_.findPairs(pairs_);
        return pairs_.size();
    }

    const Pairs& pairs() const { return pairs_; }

private:
    City city_;
    Random random_;
    engine::Broadphase broadphase_;
    std::vector<engine::Broadphase::ProxyId> ids_;
    Pairs pairs_;
};

class BulletCity {
public:
    BulletCity(int count, Layout layout)
        : city_(makeCity(count, layout)), random_(kMoveSeed), dispatcher_(&configuration_) {
        std::vector<bool> moving(city_.boxes.size(), false);
        for (const std::uint32_t m : city_.movers) moving[m] = true;
        indices_.resize(city_.boxes.size());
        for (std::uint32_t i = 0; i < city_.boxes.size(); ++i) {
            indices_[i] = i;
            // Statics neither collide with each other nor are asked to.
            const int group = moving[i] ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
            const int mask = moving[i] ? btBroadphaseProxy::AllFilter
                                       : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
            proxies_.push_back(broadphase_.createProxy(toBullet(city_.boxes[i].min), toBullet(city_.boxes[i].max),
                                                       BOX_SHAPE_PROXYTYPE, &indices_[i], group, mask, &dispatcher_));
        }
    }

    ~BulletCity() {
        for (btBroadphaseProxy* proxy : proxies_) broadphase_.destroyProxy(proxy, &dispatcher_);
    }

    BulletCity(const BulletCity&) = delete;
    BulletCity& operator=(const BulletCity&) = delete;

    std::size_t step() {
        for (const std::uint32_t m : city_.movers) {
            nudge(city_.boxes[m], city_.side, random_);
            broadphase_.setAabb(proxies_[m], toBullet(city_.boxes[m].min), toBullet(city_.boxes[m].max), &dispatcher_);
        }
        broadphase_.calculateOverlappingPairs(&dispatcher_);
        pairs_.clear();
        const btBroadphasePairArray& cache = broadphase_.getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < cache.size(); ++i) {
            const std::uint32_t a = *static_cast<const std::uint32_t*>(cache[i].m_pProxy0->m_clientObject);
            const std::uint32_t b = *static_cast<const std::uint32_t*>(cache[i].m_pProxy1->m_clientObject);
            if (overlaps(city_.boxes[a], city_.boxes[b])) pairs_.push_back(a < b ? std::pair{a, b} : std::pair{b, a});
        }
        return pairs_.size();
    }

    const Pairs& pairs() const { return pairs_; }

private:
    static btVector3 toBullet(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

    City city_;
    Random random_;
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    std::vector<std::uint32_t> indices_;  // what each proxy's client object points at
    std::vector<btBroadphaseProxy*> proxies_;
    Pairs pairs_;
};

// Cities are built once per size and layout and kept across the benchmark's repeated calls.
template <typename CityType>
CityType& cityOf(int count, Layout layout) {
    static std::map<std::pair<int, Layout>, std::unique_ptr<CityType>> cities;
    std::unique_ptr<CityType>& city = cities[{count, layout}];
    if (!city) {
        city = std::make_unique<CityType>(count, layout);
        for (int i = 0; i < kWarmupSteps; ++i) city->step();
    }
    return *city;
}

template <typename CityType, Layout layout>
void runSteps(benchmark::State& state) {
    CityType& city = cityOf<CityType>(static_cast<int>(state.range(0)), layout);
    std::size_t pairs = 0;
    for (auto _ : state) {
        pairs += city.step();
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

void options(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
void sizes(benchmark::internal::Benchmark* b) {
    for (const int n : kSizes) b->Arg(n);
    options(b);
}
// At 100k the same-density city is the fixed-ground one.
void smallerSizes(benchmark::internal::Benchmark* b) {
    for (const int n : kSizes) {
        if (n < kDensityReference) b->Arg(n);
    }
    options(b);
}
BENCHMARK(BM_Ours)->Apply(sizes);
BENCHMARK(BM_Bullet)->Apply(sizes);
BENCHMARK(BM_OursSameDensity)->Apply(smallerSizes);
BENCHMARK(BM_BulletSameDensity)->Apply(smallerSizes);
// At 10k the hundred-mover city is the same-density one.
BENCHMARK(BM_OursHundredMovers)->Arg(kDensityReference)->Apply(options);
BENCHMARK(BM_BulletHundredMovers)->Arg(kDensityReference)->Apply(options);

// Both must find exactly the same pairs, step by step, before their times mean anything.
bool agree(int count, Layout layout) {
    OurCity ours(count, layout);
    BulletCity bullet(count, layout);
    std::size_t total = 0;
    for (int step = 0; step < kAgreementSteps; ++step) {
        ours.step();
        bullet.step();
        Pairs expected = bullet.pairs();
        std::sort(expected.begin(), expected.end());
        if (ours.pairs() != expected) {
            std::printf("N=%d step %d: ours found %zu pairs, Bullet %zu\n", count, step, ours.pairs().size(),
                        expected.size());
            return false;
        }
        total += expected.size();
    }
    const int movers = layout == Layout::HundredMovers ? kFixedMovers : count / kMoverEvery;
    std::printf("N=%d, %d movers, on %.0f m x %.0f m: same pairs as Bullet over %d steps (%.1f per step)\n", count,
                movers, sideOf(count, layout), sideOf(count, layout), kAgreementSteps,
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
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name][std::stoi(run.run_name.args)] = run.GetAdjustedRealTime();
            }
        }
    }

    void printSummary() const {
        std::printf("\nper step (median), ours / Bullet\n");
        printLayout("2 km x 2 km city:", {"BM_Ours", "BM_Bullet"}, {"BM_Ours", "BM_Bullet"});
        // The same-density city of 100k boxes is the 2 km one.
        printLayout("same density as the 100k city, ground growing with N:", {"BM_OursSameDensity", "BM_BulletSameDensity"},
                    {"BM_Ours", "BM_Bullet"});
        const double ours = find("BM_OursHundredMovers", 100000);
        const double bullet = find("BM_BulletHundredMovers", 100000);
        std::printf("same density, 100 movers whatever N:\n");
        std::printf("  N=100000: ours %9.1f us, Bullet %9.1f us, ratio %.3f\n", ours, bullet, ours / bullet);
        std::printf("  growth 10k -> 100k: ours %.1fx, Bullet %.1fx\n", ours / find("BM_OursSameDensity", 10000),
                    bullet / find("BM_BulletSameDensity", 10000));
    }

private:
    struct Families {
        const char* ours;
        const char* bullet;
    };

    double find(const char* family, int n) const {
        const auto times = times_.find(family);
        if (times == times_.end()) return std::nan("");
        const auto time = times->second.find(n);
        return time == times->second.end() ? std::nan("") : time->second;
    }

    // `at100k` names the families that measured the 100k city of this layout.
    void printLayout(const char* title, Families families, Families at100k) const {
        std::printf("%s\n", title);
        for (const int n : kSizes) {
            const Families f = n == kDensityReference ? at100k : families;
            std::printf("  N=%6d: ours %9.1f us, Bullet %9.1f us, ratio %.3f\n", n, find(f.ours, n), find(f.bullet, n),
                        find(f.ours, n) / find(f.bullet, n));
        }
        std::printf("  growth 10k -> 100k: ours %.1fx, Bullet %.1fx\n",
                    find(at100k.ours, 100000) / find(families.ours, 10000),
                    find(at100k.bullet, 100000) / find(families.bullet, 10000));
    }

    std::map<std::string, std::map<int, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const int n : kSizes) {
        if (!agree(n, Layout::FixedGround)) return 1;
        if (n < kDensityReference && !agree(n, Layout::SameDensity)) return 1;
        if (n == kDensityReference && !agree(n, Layout::HundredMovers)) return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
