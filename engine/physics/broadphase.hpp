#pragma once
// Broadphase of the trigger physics: each fixed step it lists the pairs of proxies whose axis-aligned
// boxes overlap and of which at least one side can move. Static-static pairs are never looked at.
//
// Layout, chosen for a city of many thousands of static triggers and a few hundred movers:
// - Static proxies sit in a uniform grid over the ground plane (x and z; a city is flat, so height is
//   tested box by box). The grid is one flat array of four-lane groups in row-major cell order, each
//   cell's groups contiguous, a group holding its four boxes lane by lane so that one vector
//   comparison tests them all; an offsets array says where each cell starts. A static is listed in
//   the cells its box covers but the last along each axis (the first alone when it covers one or
//   two), and a look-up reads one cell more below its range on each axis: a city's statics, most
//   about a cell wide, take one or two cells' lanes instead of three or four. The cell size follows the statics (their median size on the ground,
//   at least the side of the ground each one has on average), so a mover looks at a handful of cells
//   of a few statics each: the work per mover does not grow with the number of statics, and what a
//   look-up reads is a few runs of contiguous cache lines where the mover is.
// - Statics more than sixteen times the median size (a district-wide zone) or with an infinite bound
//   are kept apart in a short list that every mover tests, instead of filling thousands of cells.
// - The grid is rebuilt lazily, only when a step needs it. A removed (or moved, or now moving) static
//   is not taken out: its lanes get an empty box, so it matches nothing until the next rebuild. A
//   static added or moved since the last rebuild waits in the "loose" list below.
// - Moving proxies and those waiting statics form the loose list, swept against each other along x.
//   With many of them the ground is cut into strips along z (about 64 entries each), and the list is
//   kept sorted by strip (that of the box's min z), then by box min x; insertion sort keeps it so,
//   as from one step to the next the order barely changes. Each strip's run is swept on its own,
//   and an entry whose box reaches into later strips meets those strips' entries near it along x.
// - A mover gathers from the grid the statics near its box into a short list of groups of its own
//   (boxes and user data only, 28 bytes a static), and tests only those while its box stays inside
//   that reach: a few contiguous boxes a step. The reach is the box grown by a fifth of a cell, and
//   set ahead of the mover the way it left its last reach, so that one keeping its heading gathers
//   about half as often. The movers that have left their reach gather first in a step, each asking
//   for the grid's groups of the gather two places on, so that in a large city the misses overlap.
//   The movers' lists share one array, each mover's groups contiguous, copied afresh in the movers'
//   order when the space they left behind grows as large as what they hold. A mover gathers again
//   when it leaves the reach or the grid is rebuilt, or when a static that its reach overlaps leaves
//   the grid (removed, as a coin picked up, moved or set moving): the movers' reaches are looked
//   through for each of the first sixteen statics that leave between two steps, and past those
//   every mover gathers afresh, so that clearing a city costs each mover one gather.
// - Where hits are written (a group's pairs, a gather's lanes) no branch depends on a lane, and a
//   query's none on a group: each lane is written at the next free place, which moves on only when
//   the lane counts. In a large city the hits of a step are too many and too irregular for branches
//   on them to be foreseen. A step's queries ask for the lists of the mover three places on.
// A step thus costs O(movers x statics near each + pairs), plus a grid look-up per mover each time it
// has moved a fifth of a cell or so. The pairs come in no particular order (the physics world sorts
// those it keeps; sorting them all here would be paid twice), in one of the broadphase's two arrays,
// filled in turn, which the caller reads until the step after next. The grid is rebuilt when the waiting
// statics outnumber the movers (plus a small constant), so the sweep stays proportional to the
// movers, or when a quarter of its statics have left it. A step with no mover does nothing at all.
//
// A ray query walks the grid's cells along the ray on the ground, nearest first, testing for each
// the statics listed in it and in the cells before it along x and z (where every box that overlaps
// it is listed), and stops after the cell that holds the nearest hit so far (a box the ray meets
// nearer overlaps a cell met before it); it also tests the large statics and the loose list (the movers and the statics that
// wait). It costs the cells crossed up to the first hit, plus the movers, never every static.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

// Closed box: boxes that only touch (a shared face, edge or corner) overlap. Expected min <= max on
// each axis; a box with a NaN coordinate overlaps nothing.
struct Aabb {
    glm::vec3 min;
    glm::vec3 max;
};

class Broadphase {
public:
    using ProxyId = std::uint32_t;  // stable while the proxy exists; ids may be reused after remove

    // A proxy that is no sensor takes part only in pairs with a sensor: two that are not sensors
    // may go unreported (those met one by one are left out; the grid's, found lane by lane, are not).
    ProxyId add(const Aabb& box, bool moving, std::uint32_t userData, bool sensor = true);
    // The same under an id the caller chooses, one not in use (below 2^28): a caller that numbers
    // its things densely already (the physics world its colliders) keeps no table of proxy ids. A
    // broadphase takes its ids from add or from addAt, never from both (std::logic_error).
    void addAt(ProxyId id, const Aabb& box, bool moving, std::uint32_t userData, bool sensor = true);
    void setSensor(ProxyId id, bool sensor);
    // New box for a moving or a static proxy (a static moved by a designer is rare, and correct).
    void update(ProxyId id, const Aabb& box);
    void setMoving(ProxyId id, bool moving);
    void remove(ProxyId id);
    std::uint32_t userData(ProxyId id) const;
    // The proxy's box, as last given.
    Aabb box(ProxyId id) const;

    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    // Every pair of proxies whose boxes overlap and of which at least one is moving, each once, as
    // (userData a, userData b) with a <= b, in no particular order. Proxies are expected to carry
    // distinct user data; two that share it come out as (u, u). The pairs stay readable, unchanged,
    // until the call after next: the broadphase keeps two lists and fills them in turn, so a caller
    // that diffs a step's pairs against the last step's copies neither.
    std::span<const Pair> findPairs();

    std::size_t size() const { return live_; }

    struct RayHit {
        std::uint32_t userData;
        float distance;
    };
    // The proxy that a ray from `origin` along the unit `direction` meets first within `maxDistance`.
    // The boxes are only a first test: `exact(userData)` gives the distance at which the ray meets
    // the proxy's own shape (infinity when it misses it), and is asked only of proxies whose boxes
    // the ray meets nearer than the nearest hit so far. Nothing for a ray with a NaN or an infinite
    // coordinate.
    std::optional<RayHit> castRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                  const std::function<float(std::uint32_t)>& exact);

private:
    // Where a proxy is: nowhere (a free id), in the loose list, listed in grid cells, or in the list
    // of large statics (with those whose box has a NaN, which overlaps nothing).
    enum class Place : std::uint8_t { Free, Loose, Grid, Large };

    // A proxy's box is kept where it is listed, not here: in its Loose entry, or in the lanes of the
    // grid or the large list (a static of the grid in its first cell's lane), so that a city's
    // statics do not hold their boxes twice.
    // Eight bytes: the slot and the flags share a word, beside the caller's user data.
    struct Proxy {
        std::uint32_t slot : 28;  // index in loose_, or 4 x group + lane in groups_ (its first cell) or large_
        Place place : 2;
        bool moving : 1;
        bool sensor : 1;
        std::uint32_t userData;
    };
    static constexpr std::size_t kSlots = std::size_t{1} << 28;  // slots a proxy can name

    // Four statics side by side, their boxes lane by lane, with their user data: 112 bytes, the
    // groups of a cell one run of memory. Unused lanes and statics that have left the grid hold a
    // box that overlaps nothing. A lane names no proxy: a static that leaves the grid empties the
    // lanes of its cells that hold its box and its user data (user data are distinct, see add), and
    // the large list keeps its proxies' ids apart (largeIds_).
    struct alignas(16) Group {
        std::array<float, 4> minX, maxX, minZ, maxZ, minY, maxY;
        std::array<std::uint32_t, 4> user;
    };

    // A mover's copy of four statics near it: their boxes and user data, lane by lane.
    struct alignas(16) Nearby {
        std::array<float, 4> minX, maxX, minZ, maxZ, minY, maxY;
        std::array<std::uint32_t, 4> user;
    };

    // The cells a box covers, first and last on each axis.
    struct CellRange {
        std::uint32_t x0, x1, z0, z1;
    };

    // A mover, or a static that waits for the next rebuild of the grid: one cache line. A mover keeps
    // the statics of the grid that overlap `reach` (min x, max x, min z, max z; its box with a
    // margin), four to a group, in nearby_[nearbyAt, nearbyAt + nearbyCount), with room there for
    // nearbyRoom groups. A rebuild empties every reach, so each mover gathers afresh.
    struct Loose {
        Aabb box{};
        std::array<float, 4> reach{};
        ProxyId id = 0;
        std::uint32_t userData = 0;  // a copy, at hand where pairs are made
        std::uint32_t nearbyAt = 0;
        std::uint32_t nearbyCount = 0;
        std::uint32_t nearbyRoom = 0;
        bool moving = false;
        bool sensor = true;       // a copy of its proxy's
        std::uint16_t strip = 0;  // of the sweep: the strip of box min z, as of the last sort
    };

    // The loose list is cut into strips along z for the sweep, `count` of them from `origin`.
    struct Strips {
        float origin, inverse, last;
        std::uint32_t count;
        bool operator==(const Strips&) const = default;
    };


    // A box's bounds, each repeated in four lanes, to test against a group's four boxes.
    using Floats = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    struct Probe {
        Floats minX, maxX, minZ, maxZ, minY, maxY;
    };

    static Group emptyGroup();
    static void emptyLane(Nearby& group, std::uint32_t lane);
    static Probe probeOf(const Aabb& box);
    static void setLane(Group& group, std::uint32_t lane, const Aabb& box, std::uint32_t userData);
    static Aabb laneBox(const Group& group, std::uint32_t lane);
    static void copyLane(Nearby& to, std::uint32_t toLane, const Group& from, std::uint32_t fromLane);
    template <typename Lanes>
    static unsigned hitLanes(const Lanes& group, const Probe& probe);
    static unsigned groundHitLanes(const Group& group, const Probe& probe);
    static unsigned laneBits(Ints hit);
    std::uint32_t cellX(float x) const;
    std::uint32_t cellZ(float z) const;
    CellRange cellsOf(const Aabb& box) const;
    void addLoose(ProxyId id, const Aabb& box);
    void removeLoose(ProxyId id);
    void retireStatic(ProxyId id);
    void dropCopies(const Aabb& box);
    Strips stripsFor(std::size_t count) const;
    std::uint32_t stripOf(float z) const;
    void sortLoose();
    template <bool kStrips>
    void orderLoose();
    void addPair(std::uint32_t a, std::uint32_t b);
    void sweepLoose();
    void rebuild();
    void chooseCells(const std::vector<Aabb>& statics);
    std::array<float, 4> reachOf(const Loose& mover) const;
    CellRange cellsOfReach(const std::array<float, 4>& reach) const;
    void gatherLeavers();
    void prefetchReach(const std::array<float, 4>& reach) const;
    void gather(Loose& mover, const std::array<float, 4>& reach);
    void placeNearby(Loose& mover, std::uint32_t count);
    void compactNearby();
    void queryNearby(const Loose& mover);
    void queryLarge(const Loose& mover);
    bool gridIsStale() const;

    void place(ProxyId id, const Aabb& box, bool moving, std::uint32_t userData, bool sensor);

    std::vector<Proxy> proxies_;
    std::vector<ProxyId> freeIds_;  // of add's ids
    enum class Ids : std::uint8_t { Unset, Own, Caller } ids_ = Ids::Unset;
    std::size_t live_ = 0;

    std::vector<Loose> loose_;
    std::size_t waitingStatics_ = 0;  // loose entries that are not moving
    std::size_t looseSensors_ = 0;    // loose entries that are sensors: with none, no loose pair counts
    std::size_t looseChanges_ = 0;    // entries added or removed since the last sort

    // The grid: cells_ x by cellsZ_, cell (x, z) holds groups_[cellStart_[c], cellStart_[c + 1]) with
    // c = z * cellsX_ + x. Boxes beyond the grid's edges fall in its border cells.
    glm::vec3 origin_{0.0f};
    float cellSize_ = 1.0f;
    float inverseCell_ = 1.0f;
    std::uint32_t cellsX_ = 0;
    std::uint32_t cellsZ_ = 0;
    float lastCellX_ = 0.0f;    // cellsX_ - 1, as cell coordinates are clamped
    float lastCellZ_ = 0.0f;
    float largeExtent_ = 0.0f;  // statics wider or deeper than this go to large_
    std::vector<std::uint32_t> cellStart_;
    std::vector<Group> groups_;
    // By group of the grid: bit l (l + 4) is set when lane l's static starts in this group's column
    // (row) of cells, its first along x (z).
    std::vector<std::uint8_t> starts_;
    std::vector<Group> large_;  // statics too large for the grid, four to a group
    std::vector<ProxyId> largeIds_;  // ... and their proxies, by lane of large_ (4 x group + lane)
    // Statics that left the grid since the last step; past a few, every mover gathers afresh.
    std::size_t leftSinceStep_ = 0;

    std::size_t builtStatics_ = 0;  // statics the grid and the large list were built with
    std::size_t deadStatics_ = 0;   // ... that have left them since

    // Scratch of a rebuild, let go of at its end (a rebuild walks every static anyway): the statics
    // and their boxes.
    std::vector<ProxyId> build_;
    std::vector<Aabb> buildBoxes_;
    std::vector<float> extents_;
    std::vector<std::uint32_t> fill_;
    // Scratch kept between steps so a step does not allocate.
    // The strips of the loose list; with more than one, strip s holds the run loose_[runStart_[s],
    // runStart_[s + 1]), and widest_ is the widest loose box along x (see sweepLoose).
    Strips strips_{};
    std::vector<std::uint32_t> runStart_;
    float widest_ = 0.0f;
    // The movers' statics near them, each mover's groups contiguous; what regions movers have left
    // behind (nearbyDead_ groups) is reclaimed by copying the live ones afresh, in the movers' order,
    // once it is as large as what they hold. `gathered_` is where a gather collects them first.
    std::vector<Nearby> nearby_;
    std::size_t nearbyDead_ = 0;
    std::vector<Nearby> gathered_;
    std::vector<ProxyId> leavers_;  // the movers that gather this step
    struct Leaving {
        std::uint32_t slot;  // in loose_
        std::array<float, 4> reach;  // the one it gathers for
    };
    std::vector<Leaving> leaving_;
    std::vector<Nearby> compacted_;
    // The pairs of the last step, in found_[0, foundCount_); found_ only grows, and has room for a
    // group's four lanes past the last pair as queryNearby writes them. It is one of two lists, filled
    // in turn: the other holds the step before's, which findPairs' caller may still read.
    std::vector<Pair> found_;
    std::size_t foundCount_ = 0;
    std::vector<Pair> foundBefore_;
};

}  // namespace engine
