#include "engine/physics/broadphase.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/core/trimmed.hpp"

namespace engine {

namespace {

// Statics that may wait outside the grid on top of one per mover before a step rebuilds it.
constexpr std::size_t kWaitingSlack = 64;
// More loose entries added or removed than this since the last step: sort them afresh instead of
// repairing the previous order.
constexpr std::size_t kResortChanges = 16;
// Cells narrower than this (in metres) would only multiply the cells a box covers.
constexpr float kMinCell = 0.25f;
// A cell is this many times the statics' median size on the ground: larger cells list each static in
// fewer cells, smaller ones hold fewer statics that a mover's box misses.
constexpr float kCellPerSize = 1.0f;
// A static wider or deeper than this many cells of the median size goes to the large list.
constexpr float kLargeCells = 16.0f;
// At most this many cells per static in the grid (plus a few), whatever the spread of the statics.
constexpr double kCellsPerStatic = 2.0;
constexpr double kExtraCells = 16.0;
// A mover gathers the statics near its box grown by this share of a cell on each side, and tests
// only those while its box stays inside that reach: a wider reach is left less often but holds more.
constexpr float kReachPerCell = 0.2f;
// ... and the reach lies this share of that margin ahead of the mover (see reachOf).
constexpr float kReachAhead = 0.9f;
// Loose entries per strip of the sweep (see sweepLoose), and at most this many strips.
constexpr std::uint32_t kLoosePerStrip = 64;
constexpr std::size_t kMostStrips = 65535;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The box that overlaps nothing: given to a lane that holds no static, or one that has left.
constexpr Aabb kEmptyBox{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
// The reach of a mover that has gathered nothing yet: no box lies within it.
constexpr std::array<float, 4> kNoReach{kInf, -kInf, kInf, -kInf};
// Groups the movers' regions may leave behind in nearby_ before they are reclaimed, whatever the
// movers hold.
constexpr std::size_t kNearbySlack = 256;
// Statics that may leave the grid between two steps, each looked for in the movers' reaches, before
// every mover is made to gather afresh instead.
constexpr std::size_t kLeftLooked = 16;
// Gathers in a step ask for the grid's groups this many gathers ahead (see gatherLeavers).
constexpr std::size_t kGatherAhead = 2;
// Queries in a step ask for the statics of the mover this many places on, the first this many bytes
// of its list (four groups, most movers' all).
constexpr std::size_t kQueryAhead = 3;
constexpr std::size_t kQueryBytes = 448;

// Closed intervals on all three axes; a NaN coordinate makes a comparison false, so it never overlaps.
inline bool overlaps(const Aabb& a, const Aabb& b) {
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
           (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

inline bool isFinite(const Aabb& box) {
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
           std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
}

// The larger of the box's width and depth: its size on the ground.
inline float groundExtent(const Aabb& box) { return std::max(box.max.x - box.min.x, box.max.z - box.min.z); }

// A strict weak order on floats that puts NaN after every number, so sorting never meets an
// inconsistent comparison and a sweep can stop at the first NaN.
inline bool lessKey(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// The cache lines of `size` bytes from `address` (a constant size: the loop unrolls). The lines are
// reckoned as integers: they may lie past the end of the array, which a prefetch allows and pointer
// arithmetic does not.
// A proxy's slot, which add and rebuild keep below kSlots.
inline void setSlot(auto& proxy, std::size_t slot) {
    assert(slot < (std::size_t{1} << 28));
    proxy.slot = static_cast<std::uint32_t>(slot) & ((1u << 28) - 1u);
}

inline void prefetchBytes(const void* address, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(address);
    for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(first + at));
}

// Every cache line that a run of `size` bytes from `address` touches (a cell's groups, which need
// not start on a line).
inline void prefetchRun(const void* address, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(address);
    for (std::uintptr_t line = first & ~std::uintptr_t{63}; line < first + size; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

inline bool sameBox(const Aabb& a, const Aabb& b) { return a.min == b.min && a.max == b.max; }

inline std::pair<std::uint32_t, std::uint32_t> ordered(std::uint32_t a, std::uint32_t b) {
    return {std::min(a, b), std::max(a, b)};
}

// Whether `box` lies within `reach` on the ground (x and z); false for NaN.
inline bool withinReach(const std::array<float, 4>& reach, const Aabb& box) {
    // All four compared at once, without a branch each.
    const float* const r = reach.data();
    return (r[0] <= box.min.x) & (box.max.x <= r[1]) & (r[2] <= box.min.z) & (box.max.z <= r[3]);
}

// The cell of coordinate `at` along one axis of `count` cells; coordinates beyond the ends (and NaN)
// fall in the first or last cell. Monotonic in `at`, so a box's first and last cells bound every
// cell it covers.
inline std::uint32_t cellAlong(float at, float origin, float inverseCell, float lastCell) {
    const float f = (at - origin) * inverseCell;
    // Written so that NaN gives 0: std::max(NaN, 0) would keep the NaN.
    const float clamped = f > 0.0f ? std::min(f, lastCell) : 0.0f;
    return static_cast<std::uint32_t>(clamped);
}

// Whether the ray from `origin` along `direction` meets the closed box within `limit` of its start.
// An empty box (min above max, as a lane that holds no static) or one with a NaN is never met.
inline bool rayMeetsBox(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& min, const glm::vec3& max, float limit) {
    float enter = 0.0f;
    float leave = limit;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(min[axis] <= max[axis])) return false;
        if (direction[axis] == 0.0f) {
            if (origin[axis] < min[axis] || origin[axis] > max[axis]) return false;
            continue;
        }
        const float inverse = 1.0f / direction[axis];
        float near = (min[axis] - origin[axis]) * inverse;
        float far = (max[axis] - origin[axis]) * inverse;
        if (near > far) std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace

Broadphase::Group Broadphase::emptyGroup() {
    Group group{};
    for (std::uint32_t lane = 0; lane < 4; ++lane) setLane(group, lane, kEmptyBox, 0);
    return group;
}

void Broadphase::setLane(Group& group, std::uint32_t lane, const Aabb& box, std::uint32_t userData) {
    group.minX[lane] = box.min.x;
    group.maxX[lane] = box.max.x;
    group.minZ[lane] = box.min.z;
    group.maxZ[lane] = box.max.z;
    group.minY[lane] = box.min.y;
    group.maxY[lane] = box.max.y;
    group.user[lane] = userData;
}

Aabb Broadphase::laneBox(const Group& group, std::uint32_t lane) {
    return {{group.minX[lane], group.minY[lane], group.minZ[lane]}, {group.maxX[lane], group.maxY[lane], group.maxZ[lane]}};
}

void Broadphase::emptyLane(Nearby& group, std::uint32_t lane) {
    group.minX[lane] = group.minY[lane] = group.minZ[lane] = kInf;
    group.maxX[lane] = group.maxY[lane] = group.maxZ[lane] = -kInf;
    group.user[lane] = 0;
}

void Broadphase::copyLane(Nearby& to, std::uint32_t toLane, const Group& from, std::uint32_t fromLane) {
    to.minX[toLane] = from.minX[fromLane];
    to.maxX[toLane] = from.maxX[fromLane];
    to.minZ[toLane] = from.minZ[fromLane];
    to.maxZ[toLane] = from.maxZ[fromLane];
    to.minY[toLane] = from.minY[fromLane];
    to.maxY[toLane] = from.maxY[fromLane];
    to.user[toLane] = from.user[fromLane];
}

Broadphase::Probe Broadphase::probeOf(const Aabb& box) {
    const auto splat = [](float x) { return Floats{x, x, x, x}; };
    return {splat(box.min.x), splat(box.max.x), splat(box.min.z), splat(box.max.z), splat(box.min.y), splat(box.max.y)};
}

// One bit per lane whose box overlaps the probe's: four lanes at once with the compilers' vector
// types (SSE here, NEON on phones; GCC and Clang both have them).
template <typename Lanes>
inline unsigned Broadphase::hitLanes(const Lanes& group, const Probe& probe) {
    const auto load = [](const std::array<float, 4>& lanes) {
        Floats v;
        std::memcpy(&v, lanes.data(), sizeof v);
        return v;
    };
    const Ints hit = (load(group.minX) <= probe.maxX) & (probe.minX <= load(group.maxX)) &
                     (load(group.minZ) <= probe.maxZ) & (probe.minZ <= load(group.maxZ)) &
                     (load(group.minY) <= probe.maxY) & (probe.minY <= load(group.maxY));
    return laneBits(hit);
}

// Bit l set where lane l of a comparison's result is true (all ones).
inline unsigned Broadphase::laneBits(Ints hit) {
#if defined(__SSE__)
    return static_cast<unsigned>(_mm_movemask_ps(std::bit_cast<__m128>(hit)));
#else
    const Ints bits = hit & Ints{1, 2, 4, 8};
    return static_cast<unsigned>(bits[0] | bits[1] | bits[2] | bits[3]);
#endif
}

// hitLanes on the ground only (x and z): what a gather asks, as its reach spans every height. It
// reads the first of a group's two cache lines alone.
inline unsigned Broadphase::groundHitLanes(const Group& group, const Probe& probe) {
    const auto load = [](const std::array<float, 4>& lanes) {
        Floats v;
        std::memcpy(&v, lanes.data(), sizeof v);
        return v;
    };
    const Ints hit = (load(group.minX) <= probe.maxX) & (probe.minX <= load(group.maxX)) &
                     (load(group.minZ) <= probe.maxZ) & (probe.minZ <= load(group.maxZ));
    return laneBits(hit);
}

inline std::uint32_t Broadphase::cellX(float x) const { return cellAlong(x, origin_.x, inverseCell_, lastCellX_); }
inline std::uint32_t Broadphase::cellZ(float z) const { return cellAlong(z, origin_.z, inverseCell_, lastCellZ_); }

// The cells a static is listed in: those its box covers but the last along each axis (the first
// alone when it covers one or two). A box that overlaps cell (x, z) is thus listed in one of the four
// cells (x - 1 or x, z - 1 or z), which is what a look-up takes in (cellsOfReach, castRay). Most
// statics of a city are about a cell wide and cover two cells along an axis: each is listed in one
// or two cells instead of three or four, for a look-up that reads a cell more on two sides, each
// cell holding that many fewer lanes.
inline Broadphase::CellRange Broadphase::cellsOf(const Aabb& box) const {
    const std::uint32_t x0 = cellX(box.min.x);
    const std::uint32_t z0 = cellZ(box.min.z);
    return {x0, std::max(x0, cellX(box.max.x) - (cellX(box.max.x) > 0 ? 1u : 0u)), z0,
            std::max(z0, cellZ(box.max.z) - (cellZ(box.max.z) > 0 ? 1u : 0u))};
}

Broadphase::ProxyId Broadphase::add(const Aabb& box, bool moving, std::uint32_t userData, bool sensor) {
    if (ids_ == Ids::Caller) throw std::logic_error("this broadphase's ids are its caller's");
    ids_ = Ids::Own;
    ProxyId id;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        // A loose proxy's slot is its index in the loose list, which may hold every proxy.
        if (proxies_.size() >= kSlots) throw std::length_error("too many broadphase proxies");
        id = static_cast<ProxyId>(proxies_.size());
        proxies_.emplace_back();
    }
    place(id, box, moving, userData, sensor);
    return id;
}

void Broadphase::addAt(ProxyId id, const Aabb& box, bool moving, std::uint32_t userData, bool sensor) {
    if (ids_ == Ids::Own) throw std::logic_error("this broadphase hands out its own ids");
    if (id >= kSlots) throw std::length_error("a broadphase proxy's id is below 2^28");
    if (id < proxies_.size() && proxies_[id].place != Place::Free) throw std::logic_error("the broadphase id is in use");
    ids_ = Ids::Caller;
    if (id >= proxies_.size()) proxies_.resize(std::size_t{id} + 1, Proxy{0, Place::Free, false, false, 0});
    place(id, box, moving, userData, sensor);
}

void Broadphase::place(ProxyId id, const Aabb& box, bool moving, std::uint32_t userData, bool sensor) {
    proxies_[id] = Proxy{0, Place::Free, moving, sensor, userData};
    addLoose(id, box);
    ++live_;
}

void Broadphase::setSensor(ProxyId id, bool sensor) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.place == Place::Loose && proxy.sensor != sensor) {
        loose_[proxy.slot].sensor = sensor;
        if (sensor) {
            ++looseSensors_;
        } else {
            --looseSensors_;
        }
    }
    proxy.sensor = sensor;
}

void Broadphase::update(ProxyId id, const Aabb& box) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.place == Place::Loose) {
        loose_[proxy.slot].box = box;  // a loose proxy's box is kept there only
        return;
    }
    // A static in the grid: callers may refresh every box each step, so an unchanged one stays.
    if (sameBox(this->box(id), box)) return;
    retireStatic(id);  // finds its cells from the box it was listed with
    addLoose(id, box);
}

void Broadphase::setMoving(ProxyId id, bool moving) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.moving == moving) return;
    proxy.moving = moving;
    if (proxy.place == Place::Loose) {
        loose_[proxy.slot].moving = moving;
        if (moving) {
            --waitingStatics_;
        } else {
            ++waitingStatics_;
        }
        return;
    }
    // Only statics are in the grid: this one starts moving.
    const Aabb listed = box(id);
    retireStatic(id);
    addLoose(id, listed);
}

void Broadphase::remove(ProxyId id) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.place == Place::Loose) {
        removeLoose(id);
    } else {
        retireStatic(id);
    }
    proxy.place = Place::Free;
    if (ids_ == Ids::Own) freeIds_.push_back(id);
    --live_;
}

std::uint32_t Broadphase::userData(ProxyId id) const {
    assert(id < proxies_.size() && proxies_[id].place != Place::Free);
    return proxies_[id].userData;
}

Aabb Broadphase::box(ProxyId id) const {
    const Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    switch (proxy.place) {
        case Place::Loose: return loose_[proxy.slot].box;
        case Place::Grid: return laneBox(groups_[proxy.slot / 4], proxy.slot % 4);
        default: return laneBox(large_[proxy.slot / 4], proxy.slot % 4);
    }
}

std::span<const Broadphase::Pair> Broadphase::findPairs() {
    leftSinceStep_ = 0;  // no mover has gathered since
    // The last call's pairs stay as they are in the other list.
    found_.swap(foundBefore_);
    foundCount_ = 0;
    const std::size_t movers = loose_.size() - waitingStatics_;
    if (movers == 0) return {};

    if (gridIsStale()) rebuild();
    sortLoose();
    if (nearbyDead_ > kNearbySlack && 2 * nearbyDead_ >= nearby_.size()) compactNearby();
    // A pair between loose entries counts only with a sensor in it: with none, there is nothing to sweep.
    if (looseSensors_ != 0) sweepLoose();
    const bool anyGrid = !groups_.empty();
    const bool anyLarge = !large_.empty();
    if (anyGrid) gatherLeavers();
    for (std::size_t i = 0; i < loose_.size(); ++i) {
        Loose& mover = loose_[i];
        if (!mover.moving) continue;
        // In a large city the movers' statics are rarely in the nearest caches: ask for those of a
        // mover a few places on, so that they come while the movers between are queried.
        if (i + kQueryAhead < loose_.size() && loose_[i + kQueryAhead].nearbyCount != 0) {
            prefetchBytes(&nearby_[loose_[i + kQueryAhead].nearbyAt], kQueryBytes);
        }
        if (anyGrid) queryNearby(mover);
        if (anyLarge) queryLarge(mover);
    }
    return {found_.data(), foundCount_};
}

// A pair found one by one (between loose entries, or with a large static), where a branch per pair
// costs little: they are few.
inline void Broadphase::addPair(std::uint32_t a, std::uint32_t b) {
    if (foundCount_ == found_.size()) found_.resize(2 * found_.size() + 64);
    found_[foundCount_++] = ordered(a, b);
}

bool Broadphase::gridIsStale() const {
    const std::size_t movers = loose_.size() - waitingStatics_;
    return waitingStatics_ > kWaitingSlack + movers || deadStatics_ * 4 > builtStatics_;
}

std::optional<Broadphase::RayHit> Broadphase::castRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                      const std::function<float(std::uint32_t)>& exact) {
    if (!isFinite(Aabb{origin, direction}) || !(maxDistance >= 0.0f)) return std::nullopt;  // both vectors finite
    if (gridIsStale()) rebuild();
    std::optional<RayHit> hit;
    float best = maxDistance;
    auto consider = [&](const glm::vec3& min, const glm::vec3& max, std::uint32_t userData) {
        if (!rayMeetsBox(origin, direction, min, max, best)) return;
        const float at = exact(userData);
        if (at < best || (at == best && !hit)) {
            hit = RayHit{userData, at};
            best = at;
        }
    };
    auto considerLanes = [&](const Group& group) {
        for (std::uint32_t lane = 0; lane < 4; ++lane) {
            consider({group.minX[lane], group.minY[lane], group.minZ[lane]}, {group.maxX[lane], group.maxY[lane], group.maxZ[lane]},
                     group.user[lane]);
        }
    };
    for (const Loose& entry : loose_) consider(entry.box.min, entry.box.max, entry.userData);
    for (const Group& group : large_) considerLanes(group);
    if (groups_.empty()) return hit;

    // The cells along the ray on the ground, nearest first. Cells at the grid's edges reach beyond
    // it, so only the lines between cells count as crossings.
    auto nextLine = [this](float from, float along, std::uint32_t cell, std::uint32_t count, float gridOrigin) {
        if (along > 0.0f && cell + 1 < count) return (gridOrigin + static_cast<float>(cell + 1) * cellSize_ - from) / along;
        if (along < 0.0f && cell > 0) return (gridOrigin + static_cast<float>(cell) * cellSize_ - from) / along;
        return kInf;
    };
    std::uint32_t x = cellX(origin.x);
    std::uint32_t z = cellZ(origin.z);
    float nextX = nextLine(origin.x, direction.x, x, cellsX_, origin_.x);
    float nextZ = nextLine(origin.z, direction.z, z, cellsZ_, origin_.z);
    // Rounding may put a box's edge a hair across the line its cells end at.
    const float slack = 1e-3f * cellSize_;
    // The statics whose boxes overlap a cell are listed in it or in the cells before it along x, z or
    // both (see cellsOf). Cells next to each other along the ray share two of those four: the last
    // few cells tested are not tested again (a box met twice would only be tested again).
    std::array<std::uint32_t, 8> tested;
    tested.fill(std::numeric_limits<std::uint32_t>::max());
    std::size_t testedNext = 0;
    auto testCell = [&](std::uint32_t cell) {
        if (std::find(tested.begin(), tested.end(), cell) != tested.end()) return;
        tested[testedNext++ % tested.size()] = cell;
        for (std::uint32_t g = cellStart_[cell]; g < cellStart_[cell + 1]; ++g) considerLanes(groups_[g]);
    };
    float enter = 0.0f;
    while (enter <= best + slack) {
        for (std::uint32_t listedZ = z > 0 ? z - 1 : 0; listedZ <= z; ++listedZ) {
            for (std::uint32_t listedX = x > 0 ? x - 1 : 0; listedX <= x; ++listedX) testCell(listedZ * cellsX_ + listedX);
        }
        if (nextX <= nextZ) {
            if (nextX == kInf) break;
            enter = nextX;
            x = direction.x > 0.0f ? x + 1 : x - 1;
            nextX = nextLine(origin.x, direction.x, x, cellsX_, origin_.x);
        } else {
            enter = nextZ;
            z = direction.z > 0.0f ? z + 1 : z - 1;
            nextZ = nextLine(origin.z, direction.z, z, cellsZ_, origin_.z);
        }
    }
    return hit;
}

void Broadphase::addLoose(ProxyId id, const Aabb& box) {
    Proxy& proxy = proxies_[id];
    proxy.place = Place::Loose;
    setSlot(proxy, static_cast<std::uint32_t>(loose_.size()));
    Loose& entry = loose_.emplace_back();
    entry.box = box;
    entry.id = id;
    entry.userData = proxy.userData;
    entry.moving = proxy.moving;
    entry.sensor = proxy.sensor;
    entry.reach = kNoReach;
    if (!proxy.moving) ++waitingStatics_;
    if (proxy.sensor) ++looseSensors_;
    ++looseChanges_;
}

void Broadphase::removeLoose(ProxyId id) {
    const std::uint32_t slot = proxies_[id].slot;
    if (!loose_[slot].moving) --waitingStatics_;
    if (loose_[slot].sensor) --looseSensors_;
    nearbyDead_ += loose_[slot].nearbyRoom;
    if (slot + 1 != loose_.size()) {
        loose_[slot] = std::move(loose_.back());
        setSlot(proxies_[loose_[slot].id], slot);
    }
    loose_.pop_back();
    ++looseChanges_;
}

// Empties the lanes that list a static of the grid or of the large list. Movers' copies of it keep
// their lanes: a hit there counts only while the static is still in the grid.
void Broadphase::retireStatic(ProxyId id) {
    const Proxy& proxy = proxies_[id];
    if (proxy.place == Place::Grid) {
        const Aabb listed = laneBox(groups_[proxy.slot / 4], proxy.slot % 4);
        dropCopies(listed);
        const CellRange cells = cellsOf(listed);
        for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
            for (std::uint32_t x = cells.x0; x <= cells.x1; ++x) {
                const std::uint32_t cell = z * cellsX_ + x;
                for (std::uint32_t g = cellStart_[cell]; g < cellStart_[cell + 1]; ++g) {
                    Group& group = groups_[g];
                    for (std::uint32_t lane = 0; lane < 4; ++lane) {
                        if (group.user[lane] == proxy.userData && sameBox(laneBox(group, lane), listed)) setLane(group, lane, kEmptyBox, 0);
                    }
                }
            }
        }
    } else if (proxy.place == Place::Large) {
        setLane(large_[proxy.slot / 4], proxy.slot % 4, kEmptyBox, 0);
    }
    ++deadStatics_;
}

// A static leaves the grid: the movers that may hold a copy of it (those whose reach overlaps it on
// the ground, as gather copies exactly those) gather afresh at their next query, so no copy of it is
// ever tested again. Between two steps the first few statics that leave are looked for so; past
// them every mover gathers afresh, so that clearing a city costs each mover one gather, not one look
// per static.
void Broadphase::dropCopies(const Aabb& box) {
    if (leftSinceStep_ > kLeftLooked) return;  // every reach is empty already
    if (++leftSinceStep_ > kLeftLooked) {
        for (Loose& entry : loose_) entry.reach = kNoReach;
        return;
    }
    for (Loose& entry : loose_) {
        const std::array<float, 4>& reach = entry.reach;
        if (reach[0] <= box.max.x && box.min.x <= reach[1] && reach[2] <= box.max.z && box.min.z <= reach[3]) entry.reach = kNoReach;
    }
}

// The strips the loose list is cut into along z for this step: about kLoosePerStrip entries each,
// at most a strip per row of cells, over the grid's extent along z (boxes beyond it fall in the first
// or last strip).
Broadphase::Strips Broadphase::stripsFor(std::size_t count) const {
    const auto wanted = static_cast<std::uint32_t>(std::min<std::size_t>(count / kLoosePerStrip, kMostStrips));
    const std::uint32_t strips = std::max<std::uint32_t>(1, std::min(cellsZ_, wanted));
    if (strips == 1) return {0.0f, 0.0f, 0.0f, 1};  // every entry in strip 0, with or without a grid
    const float inverse = static_cast<float>(strips) / (static_cast<float>(cellsZ_) * cellSize_);
    return {origin_.z, inverse, static_cast<float>(strips - 1), strips};
}

inline std::uint32_t Broadphase::stripOf(float z) const {
    return cellAlong(z, strips_.origin, strips_.inverse, strips_.last);
}

// The loose list in order of strip (that of each box's min z) and, within a strip, of box min x.
void Broadphase::sortLoose() {
    const Strips strips = stripsFor(loose_.size());
    if (!(strips == strips_)) {
        strips_ = strips;
        looseChanges_ = kResortChanges + 1;  // every entry's strip may have changed
    }
    if (strips_.count == 1) {
        orderLoose<false>();  // every entry is in strip 0
    } else {
        orderLoose<true>();
    }
    looseChanges_ = 0;
}

template <bool kStrips>
void Broadphase::orderLoose() {
    const auto before = [](const Loose& a, const Loose& b) {
        if constexpr (kStrips) {
            if (a.strip != b.strip) return a.strip < b.strip;
        }
        return lessKey(a.box.min.x, b.box.min.x);
    };
    // Each entry is visited once. With strips, its strip is worked out afresh, and with them how many
    // entries each strip holds and the widest box along x, for the sweep. A mover that has left its
    // reach is noted, by id as the sort moves entries, to gather before the queries.
    if constexpr (kStrips) {
        runStart_.assign(strips_.count + 1, 0);
        widest_ = 0.0f;
    }
    leavers_.clear();
    const auto visit = [this](Loose& entry) {
        if (entry.moving & !withinReach(entry.reach, entry.box)) leavers_.push_back(entry.id);
        if constexpr (kStrips) {
            const std::uint32_t strip = stripOf(entry.box.min.z);
            entry.strip = static_cast<std::uint16_t>(strip);
            ++runStart_[strip + 1];
            const float width = entry.box.max.x - entry.box.min.x;
            if (width > widest_) widest_ = width;  // NaN leaves it
        }
    };
    const auto countRuns = [](std::vector<std::uint32_t>& runStart) {
        if constexpr (kStrips) {
            for (std::size_t strip = 1; strip < runStart.size(); ++strip) runStart[strip] += runStart[strip - 1];
        }
    };
    if (looseChanges_ > kResortChanges) {
        for (Loose& entry : loose_) {
            entry.strip = 0;
            visit(entry);
        }
        std::sort(loose_.begin(), loose_.end(), before);
        for (std::size_t i = 0; i < loose_.size(); ++i) setSlot(proxies_[loose_[i].id], static_cast<std::uint32_t>(i));
        countRuns(runStart_);
        return;
    }
    // Movers shift a little per step and seldom change strip, so the last order is nearly right:
    // insertion sort repairs it in about linear time, and only the entries it moves need their slot
    // rewritten.
    const std::size_t count = loose_.size();
    if (count != 0) visit(loose_[0]);
    for (std::size_t i = 1; i < count; ++i) {
        visit(loose_[i]);
        // Most entries are already in order; a plain comparison says so for all but NaN.
        if ((!kStrips || loose_[i].strip == loose_[i - 1].strip) && loose_[i].box.min.x >= loose_[i - 1].box.min.x) continue;
        if (!before(loose_[i], loose_[i - 1])) continue;
        Loose entry = std::move(loose_[i]);
        std::size_t j = i;
        do {
            loose_[j] = std::move(loose_[j - 1]);
            setSlot(proxies_[loose_[j].id], static_cast<std::uint32_t>(j));
            --j;
        } while (j > 0 && before(entry, loose_[j - 1]));
        setSlot(proxies_[entry.id], static_cast<std::uint32_t>(j));
        loose_[j] = std::move(entry);
    }
    countRuns(runStart_);
}

// The loose entries are swept against each other along x, strip by strip: in a strip's run of the
// sorted list, those after `a` that can overlap it are those that start before it ends. An entry
// whose box reaches into later strips is also met with the entries of each of them whose min x lies
// within the widest loose box of its own: every pair is found once, in the strip of the entry whose
// box starts further along z. In the next strip, where nearly all such pairs are, where that run
// begins only moves on as `a` does; strips further on are searched.
void Broadphase::sweepLoose() {
    const Loose* const entries = loose_.data();
    const auto meet = [this](const Loose& a, const Loose& b) {
        if ((a.moving || b.moving) && overlaps(a.box, b.box) && (a.sensor || b.sensor)) addPair(a.userData, b.userData);
    };
    if (strips_.count == 1) {
        const Loose* const end = entries + loose_.size();
        for (const Loose* a = entries; a != end; ++a) {
            const float reach = a->box.max.x;
            for (const Loose* b = a + 1; b != end && b->box.min.x <= reach; ++b) meet(*a, *b);
        }
        return;
    }
    const auto minXBelow = [](const Loose& entry, float x) { return lessKey(entry.box.min.x, x); };
    // Boxes of any width: every entry of a later strip up to a's end along x may overlap it.
    const bool bounded = std::isfinite(widest_);
    for (std::uint32_t strip = 0; strip < strips_.count; ++strip) {
        const Loose* const end = entries + runStart_[strip + 1];
        const Loose* const nextEnd = entries + runStart_[std::min(strip + 2, strips_.count)];
        const Loose* near = end;
        for (const Loose* a = entries + runStart_[strip]; a != end; ++a) {
            const float reach = a->box.max.x;
            for (const Loose* b = a + 1; b != end && b->box.min.x <= reach; ++b) meet(*a, *b);
            const std::uint32_t last = stripOf(a->box.max.z);
            if (last <= strip) continue;
            const float from = bounded ? a->box.min.x - widest_ : -kInf;
            while (near != nextEnd && lessKey(near->box.min.x, from)) ++near;
            for (const Loose* b = near; b != nextEnd && b->box.min.x <= reach; ++b) meet(*a, *b);
            for (std::uint32_t further = strip + 2; further <= last; ++further) {
                const Loose* const runEnd = entries + runStart_[further + 1];
                const Loose* b = std::lower_bound(entries + runStart_[further], runEnd, from, minXBelow);
                for (; b != runEnd && b->box.min.x <= reach; ++b) meet(*a, *b);
            }
        }
    }
}

void Broadphase::rebuild() {
    // Every static: those listed before and those waiting in the loose list (which hands their boxes
    // back below, before anything reads them).
    build_.clear();
    buildBoxes_.clear();
    for (ProxyId id = 0; id < proxies_.size(); ++id) {
        const Proxy& proxy = proxies_[id];
        if (proxy.place == Place::Free || proxy.moving) continue;
        build_.push_back(id);
        buildBoxes_.push_back(box(id));  // from where it is listed now, before the lists are remade
    }
    // The waiting statics leave the loose list; the movers keep their order.
    std::size_t kept = 0;
    for (Loose& entry : loose_) {
        if (entry.moving) {
            loose_[kept++] = std::move(entry);
        } else if (entry.sensor) {
            --looseSensors_;
        }
    }
    loose_.resize(kept);
    // A scene's statics wait in the loose list until its first step: the room they took goes back.
    trimCapacity(loose_);
    for (std::size_t i = 0; i < loose_.size(); ++i) setSlot(proxies_[loose_[i].id], static_cast<std::uint32_t>(i));
    waitingStatics_ = 0;
    builtStatics_ = build_.size();
    deadStatics_ = 0;

    chooseCells(buildBoxes_);
    // Every mover gathers afresh from the new grid.
    for (Loose& entry : loose_) {
        entry.reach = kNoReach;
        entry.nearbyAt = entry.nearbyCount = entry.nearbyRoom = 0;
    }
    nearby_.clear();
    nearbyDead_ = 0;

    // Which statics go where, and how many lanes each cell needs.
    const std::size_t cellCount = std::size_t{cellsX_} * cellsZ_;
    fill_.assign(cellCount, 0);
    large_.clear();
    largeIds_.clear();
    for (std::size_t k = 0; k < build_.size(); ++k) {
        Proxy& proxy = proxies_[build_[k]];
        const Aabb& box = buildBoxes_[k];
        // A box with a NaN (not finite either) overlaps nothing: it is kept in the large list, where
        // no test meets it.
        if (!isFinite(box) || groundExtent(box) > largeExtent_) {
            proxy.place = Place::Large;
        } else {
            proxy.place = Place::Grid;
            const CellRange cells = cellsOf(box);
            for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
                for (std::uint32_t x = cells.x0; x <= cells.x1; ++x) ++fill_[z * cellsX_ + x];
            }
        }
    }

    // Each cell gets whole groups; then the lanes are filled in the order of the statics.
    cellStart_.assign(cellCount + 1, 0);
    for (std::size_t cell = 0; cell < cellCount; ++cell) cellStart_[cell + 1] = cellStart_[cell] + (fill_[cell] + 3) / 4;
    // A static's slot names its first lane; lanes past what a slot names (gigabytes of groups) are refused.
    if (std::size_t{4} * cellStart_[cellCount] > kSlots) throw std::length_error("broadphase grid too large");
    groups_.assign(cellStart_[cellCount], emptyGroup());
    starts_.assign(groups_.size(), 0);
    std::fill(fill_.begin(), fill_.end(), 0);
    std::uint32_t largeLanes = 0;
    for (std::size_t k = 0; k < build_.size(); ++k) {
        const ProxyId id = build_[k];
        Proxy& proxy = proxies_[id];
        const Aabb& box = buildBoxes_[k];
        if (proxy.place == Place::Large) {
            if (largeLanes % 4 == 0) {
                large_.push_back(emptyGroup());
                largeIds_.resize(4 * large_.size(), 0);
            }
            setSlot(proxy, largeLanes++);
            largeIds_[proxy.slot] = id;
            setLane(large_.back(), proxy.slot % 4, box, proxy.userData);
        } else {
            const CellRange cells = cellsOf(box);
            // Its box is read back from its first cell's lane.
            setSlot(proxy, 4 * cellStart_[cells.z0 * cellsX_ + cells.x0] + fill_[cells.z0 * cellsX_ + cells.x0]);
            for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
                for (std::uint32_t x = cells.x0; x <= cells.x1; ++x) {
                    const std::uint32_t cell = z * cellsX_ + x;
                    const std::uint32_t lane = fill_[cell]++;
                    const std::uint32_t g = cellStart_[cell] + lane / 4;
                    setLane(groups_[g], lane % 4, box, proxy.userData);
                    const unsigned bit = 1u << (lane % 4);
                    if (x == cells.x0) starts_[g] = static_cast<std::uint8_t>(starts_[g] | bit);
                    if (z == cells.z0) starts_[g] = static_cast<std::uint8_t>(starts_[g] | (bit << 4));
                }
            }
        }
    }
    // The rebuild has walked every proxy anyway: the arrays by proxy id give back what doubling left
    // spare, and its own scratch goes until the next rebuild.
    fitCapacity(proxies_);
    fitCapacity(groups_);
    fitCapacity(largeIds_);
    fitCapacity(starts_);
    fitCapacity(cellStart_);
    releaseScratch(build_);
    releaseScratch(buildBoxes_);
    releaseScratch(extents_);
    releaseScratch(fill_);
}

// Sets the grid's origin, cell size and cell counts for these statics, and which of them are large.
void Broadphase::chooseCells(const std::vector<Aabb>& statics) {
    // The median size on the ground of the finite boxes: a few unusually large ones do not set the cell.
    extents_.clear();
    for (const Aabb& box : statics) {
        if (isFinite(box)) extents_.push_back(groundExtent(box));
    }
    float typical = kMinCell;
    if (!extents_.empty()) {
        const auto middle = extents_.begin() + static_cast<std::ptrdiff_t>(extents_.size() / 2);
        std::nth_element(extents_.begin(), middle, extents_.end());
        typical = std::max(kMinCell, *middle * kCellPerSize);
    }
    largeExtent_ = kLargeCells * typical / kCellPerSize;

    // The ground covered by the statics the grid will hold.
    float minX = kInf, minZ = kInf, maxX = -kInf, maxZ = -kInf;
    std::size_t held = 0;
    for (const Aabb& box : statics) {
        if (!isFinite(box) || groundExtent(box) > largeExtent_) continue;
        minX = std::min(minX, box.min.x);
        minZ = std::min(minZ, box.min.z);
        maxX = std::max(maxX, box.max.x);
        maxZ = std::max(maxZ, box.max.z);
        ++held;
    }
    if (held == 0) {
        origin_ = glm::vec3{0.0f};
        cellSize_ = typical;
        inverseCell_ = 1.0f / typical;
        cellsX_ = cellsZ_ = 1;
        lastCellX_ = lastCellZ_ = 0.0f;
        return;
    }
    // Sizes in double: the spread of finite floats may exceed what a float holds.
    const double width = std::max(double{maxX} - double{minX}, double{typical});
    const double depth = std::max(double{maxZ} - double{minZ}, double{typical});
    // At least the side of the ground each static has on average, so sparse statics do not leave most
    // cells empty.
    double cell = std::max(double{typical}, std::sqrt(width * depth / static_cast<double>(held)));
    const double limit = kCellsPerStatic * static_cast<double>(held) + kExtraCells;
    double across = std::ceil(width / cell);
    double deep = std::ceil(depth / cell);
    while (across * deep > limit) {
        cell *= 1.25;
        across = std::ceil(width / cell);
        deep = std::ceil(depth / cell);
    }
    origin_ = glm::vec3{minX, 0.0f, minZ};
    cellSize_ = static_cast<float>(cell);
    inverseCell_ = static_cast<float>(1.0 / cell);
    cellsX_ = static_cast<std::uint32_t>(std::max(1.0, across));
    cellsZ_ = static_cast<std::uint32_t>(std::max(1.0, deep));
    lastCellX_ = static_cast<float>(cellsX_ - 1);
    lastCellZ_ = static_cast<float>(cellsZ_ - 1);
}

// The reach a mover gathers for: its box grown by kReachPerCell of a cell on each side, on the
// ground, and moved ahead of it by most of that margin, the way it left its last reach (from that
// reach's middle to its box's). A mover that keeps its heading thus goes about twice as far before
// it gathers again, for the same statics held. The box always lies within the reach.
inline std::array<float, 4> Broadphase::reachOf(const Loose& mover) const {
    const Aabb& box = mover.box;
    const float margin = kReachPerCell * cellSize_;
    std::array<float, 4> reach{box.min.x - margin, box.max.x + margin, box.min.z - margin, box.max.z + margin};
    const std::array<float, 4>& last = mover.reach;
    if (last[0] <= last[1]) {  // not kNoReach: the mover had a reach
        const float dx = (box.min.x + box.max.x) - (last[0] + last[1]);
        const float dz = (box.min.z + box.max.z) - (last[2] + last[3]);
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0.0f && std::isfinite(length)) {
            const float ahead = kReachAhead * margin / length;
            reach[0] = std::min(reach[0] + dx * ahead, box.min.x);
            reach[1] = std::max(reach[1] + dx * ahead, box.max.x);
            reach[2] = std::min(reach[2] + dz * ahead, box.min.z);
            reach[3] = std::max(reach[3] + dz * ahead, box.max.z);
        }
    }
    return reach;
}

// The statics of the grid whose boxes overlap the mover's reach, copied four to a group. A static
// listed in several of the reach's cells is taken in the first of them: the one that holds the corner
// where the two start overlapping. So in the first column and row every lane counts; further right
// only statics that start in that column, further down only those that start in that row. A row's
// cells are contiguous: one run of groups, the first column's ahead.
//
// The lanes are copied without a branch per lane, as queryNearby writes its pairs: each lane goes to
// the next free place, which moves on only when the lane counts, so gathered_ needs room for a group
// more than the rows hold.
void Broadphase::gather(Loose& mover, const std::array<float, 4>& reach) {
    mover.reach = reach;
    const CellRange cells = cellsOfReach(mover.reach);
    // The reach is on the ground only: every height, so that the mover may climb or fall inside it.
    const Probe probe = probeOf(Aabb{{mover.reach[0], -kInf, mover.reach[2]}, {mover.reach[1], kInf, mover.reach[3]}});
    std::size_t rows = 0;
    for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
        const std::uint32_t row = z * cellsX_;
        rows += cellStart_[row + cells.x1 + 1] - cellStart_[row + cells.x0];
    }
    if (gathered_.size() <= rows) gathered_.resize(2 * rows + 2);
    std::uint32_t lanes = 0;
    for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
        const std::uint32_t row = z * cellsX_;
        const unsigned anyZ = z == cells.z0 ? 0xFu : 0u;
        const std::uint32_t firstColumnEnd = cellStart_[row + cells.x0 + 1];
        const std::uint32_t end = cellStart_[row + cells.x1 + 1];
        for (std::uint32_t g = cellStart_[row + cells.x0]; g < end; ++g) {
            const Group& group = groups_[g];
            const unsigned anyX = g < firstColumnEnd ? 0xFu : 0u;
            const unsigned starts = starts_[g];
            const unsigned hits = groundHitLanes(group, probe) & (anyX | (starts & 0xFu)) & (anyZ | (starts >> 4));
            if (hits == 0) continue;
            for (std::uint32_t lane = 0; lane < 4; ++lane) {
                copyLane(gathered_[lanes / 4], lanes % 4, group, lane);
                lanes += (hits >> lane) & 1u;
            }
        }
    }
    // The last group's lanes past the statics gathered hold nothing.
    for (; lanes % 4 != 0; ++lanes) emptyLane(gathered_[lanes / 4], lanes % 4);
    placeNearby(mover, lanes / 4);
}

// The movers that have left their reach (noted by the sort) gather afresh, before any is queried. At
// that rate of gathers a large city's grid is not in the nearest caches, so the groups of the gather
// kGatherAhead places on are asked for before each gather: its misses overlap the gathers between.
void Broadphase::gatherLeavers() {
    // Each leaver's new reach is worked out once, for its look-ahead and its gather.
    leaving_.clear();
    for (const ProxyId id : leavers_) {
        const std::uint32_t slot = proxies_[id].slot;
        leaving_.push_back({slot, reachOf(loose_[slot])});
    }
    const std::size_t count = leaving_.size();
    for (std::size_t k = 0; k < std::min(count, kGatherAhead); ++k) prefetchReach(leaving_[k].reach);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kGatherAhead < count) prefetchReach(leaving_[k + kGatherAhead].reach);
        gather(loose_[leaving_[k].slot], leaving_[k].reach);
    }
}

// Asks for the groups the mover's gather will read: its reach's rows, each a run of groups, and what
// says where their statics start.
void Broadphase::prefetchReach(const std::array<float, 4>& reach) const {
    const CellRange cells = cellsOfReach(reach);
    for (std::uint32_t z = cells.z0; z <= cells.z1; ++z) {
        const std::uint32_t row = z * cellsX_;
        const std::uint32_t begin = cellStart_[row + cells.x0];
        const std::uint32_t end = cellStart_[row + cells.x1 + 1];
        if (begin < end) __builtin_prefetch(&starts_[begin]);
        if (begin < end) prefetchRun(&groups_[begin], (end - begin) * sizeof(Group));
    }
}

// The cells a look-up of the reach reads: those it covers and one more below each axis, as a static
// is not listed in the last cell its box covers (see cellsOf).
inline Broadphase::CellRange Broadphase::cellsOfReach(const std::array<float, 4>& reach) const {
    const std::uint32_t x0 = cellX(reach[0]);
    const std::uint32_t z0 = cellZ(reach[2]);
    return {x0 > 0 ? x0 - 1 : 0, cellX(reach[1]), z0 > 0 ? z0 - 1 : 0, cellZ(reach[3])};
}

// The first `count` gathered groups go to the mover's region of nearby_, or to a larger one at its
// end (with a group to spare, so that a mover whose neighbourhood grows by a few statics keeps its
// place).
void Broadphase::placeNearby(Loose& mover, std::uint32_t count) {
    if (count > mover.nearbyRoom) {
        nearbyDead_ += mover.nearbyRoom;
        mover.nearbyAt = static_cast<std::uint32_t>(nearby_.size());
        mover.nearbyRoom = count + 1;
        nearby_.resize(nearby_.size() + mover.nearbyRoom);
    }
    std::copy(gathered_.begin(), gathered_.begin() + count, nearby_.begin() + mover.nearbyAt);
    mover.nearbyCount = count;
}

// The movers' regions copied afresh, in the order the movers are queried, so that a step reads
// nearby_ from front to back. Statics that wait in the loose list give theirs up.
void Broadphase::compactNearby() {
    compacted_.clear();
    for (Loose& entry : loose_) {
        if (!entry.moving) {
            entry.reach = kNoReach;
            entry.nearbyAt = entry.nearbyCount = entry.nearbyRoom = 0;
            continue;
        }
        const auto at = static_cast<std::uint32_t>(compacted_.size());
        const auto from = nearby_.begin() + entry.nearbyAt;
        compacted_.insert(compacted_.end(), from, from + entry.nearbyCount);
        compacted_.resize(at + entry.nearbyRoom);
        entry.nearbyAt = at;
    }
    nearby_.swap(compacted_);
    nearbyDead_ = 0;
}

// The mover is within its reach (gatherLeavers saw to it). A box with a NaN coordinate overlaps none
// of the statics gathered.
//
// A group's hits are written without a branch, not even on whether the group has any: each lane's
// pair goes to the next free place, which moves on only when the lane hits. In a large city the hits
// of a step are too many, and too irregular, for a branch on them to be foreseen.
inline void Broadphase::queryNearby(const Loose& mover) {
    const std::size_t room = foundCount_ + 4 * std::size_t{mover.nearbyCount};
    if (room > found_.size()) found_.resize(2 * room);
    std::pair<std::uint32_t, std::uint32_t>* to = found_.data() + foundCount_;
    const std::uint32_t self = mover.userData;
    const Probe probe = probeOf(mover.box);
    const Nearby* const end = nearby_.data() + mover.nearbyAt + mover.nearbyCount;
    for (const Nearby* group = nearby_.data() + mover.nearbyAt; group != end; ++group) {
        const unsigned hits = hitLanes(*group, probe);
        for (std::uint32_t lane = 0; lane < 4; ++lane) {
            *to = ordered(self, group->user[lane]);
            to += (hits >> lane) & 1u;
        }
    }
    foundCount_ = static_cast<std::size_t>(to - found_.data());
}

void Broadphase::queryLarge(const Loose& mover) {
    const std::uint32_t self = mover.userData;
    const Probe probe = probeOf(mover.box);
    for (const Group& group : large_) {
        unsigned hits = hitLanes(group, probe);
        for (; hits != 0; hits &= hits - 1) {
            const int lane = std::countr_zero(hits);
            if (mover.sensor || proxies_[largeIds_[4 * (&group - large_.data()) + static_cast<std::size_t>(lane)]].sensor) addPair(self, group.user[lane]);
        }
    }
}

}  // namespace engine
