#include "engine/physics/broadphase.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {

namespace {

// Statics that may wait outside the hierarchy on top of one per mover before a step rebuilds it.
constexpr std::size_t kWaitingSlack = 64;
// More loose entries added or removed than this since the last step: sort them afresh instead of
// repairing the previous order.
constexpr std::size_t kResortChanges = 16;
// Median splits quarter every range, so the hierarchy is at most 17 levels deep for 2^32 statics,
// and a query holds at most three pending nodes per level.
constexpr std::size_t kStackSize = 64;
// A mover gathers the statics within a margin of its box and tests only those while it stays inside
// that margin. The margin looks this many steps ahead at the mover's last motion, within bounds
// (in metres): a wider one is left less often but gathers more statics.
constexpr float kLookaheadSteps = 4.0f;
constexpr float kMinMargin = 0.1f;
constexpr float kMaxMargin = 4.0f;
// Pair lists up to this long are sorted by comparison alone; longer ones are bucketed first.
constexpr std::size_t kSmallSort = 64;
// Buckets up to this long are insertion-sorted.
constexpr std::size_t kInsertionSortLimit = 16;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The box that overlaps nothing: given to a static that left the hierarchy, and the start of a union.
constexpr Aabb kEmptyBox{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};

// Closed intervals on all three axes; a NaN coordinate makes a comparison false, so it never overlaps.
inline bool overlaps(const Aabb& a, const Aabb& b) {
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
           (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

// A strict weak order on floats that puts NaN after every number, so sorting never meets an
// inconsistent comparison and a sweep can stop at the first NaN.
inline bool lessKey(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Union that skips NaN coordinates (a box holding one overlaps nothing, so no bound needs to cover it).
inline void grow(Aabb& bounds, const Aabb& box) {
    for (int axis = 0; axis < 3; ++axis) {
        if (box.min[axis] < bounds.min[axis]) bounds.min[axis] = box.min[axis];
        if (box.max[axis] > bounds.max[axis]) bounds.max[axis] = box.max[axis];
    }
}

// A large hierarchy does not fit in the core's cache: fetching the children to visit while the
// current node is handled lets those misses overlap.
inline void prefetch(const void* address) {
    __builtin_prefetch(address);
    __builtin_prefetch(static_cast<const char*>(address) + 64);
}

inline bool contains(const Aabb& outer, const Aabb& inner) {
    return (outer.min.x <= inner.min.x) & (outer.min.y <= inner.min.y) & (outer.min.z <= inner.min.z) &
           (inner.max.x <= outer.max.x) & (inner.max.y <= outer.max.y) & (inner.max.z <= outer.max.z);
}

// Largest change of any coordinate, leaving out those that are NaN in either box.
inline float motionBetween(const Aabb& a, const Aabb& b) {
    float motion = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float low = std::abs(b.min[axis] - a.min[axis]);
        const float high = std::abs(b.max[axis] - a.max[axis]);
        if (low > motion) motion = low;
        if (high > motion) motion = high;
    }
    return motion;
}

inline bool sameBox(const Aabb& a, const Aabb& b) { return a.min == b.min && a.max == b.max; }

inline void emit(std::vector<std::pair<std::uint32_t, std::uint32_t>>& out, std::uint32_t a, std::uint32_t b) {
    out.emplace_back(std::min(a, b), std::max(a, b));
}

}  // namespace

Broadphase::Node Broadphase::emptyNode() {
    Node node{};
    for (std::uint32_t lane = 0; lane < 4; ++lane) setLane(node, lane, kEmptyBox);
    node.leaf = false;
    return node;
}

void Broadphase::setLane(Node& node, std::uint32_t lane, const Aabb& box) {
    node.minX[lane] = box.min.x;
    node.minY[lane] = box.min.y;
    node.minZ[lane] = box.min.z;
    node.maxX[lane] = box.max.x;
    node.maxY[lane] = box.max.y;
    node.maxZ[lane] = box.max.z;
}

// One bit per lane whose box overlaps `box`: four lanes at once with the compilers' vector types
// (SSE here, NEON on phones; GCC and Clang both have them).
unsigned Broadphase::hitLanes(const Node& node, const Aabb& box) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    const auto load = [](const std::array<float, 4>& lanes) {
        Floats v;
        std::memcpy(&v, lanes.data(), sizeof v);
        return v;
    };
    const auto splat = [](float x) { return Floats{x, x, x, x}; };
    const Ints hit = (load(node.minX) <= splat(box.max.x)) & (splat(box.min.x) <= load(node.maxX)) &
                     (load(node.minY) <= splat(box.max.y)) & (splat(box.min.y) <= load(node.maxY)) &
                     (load(node.minZ) <= splat(box.max.z)) & (splat(box.min.z) <= load(node.maxZ));
    const Ints bits = hit & Ints{1, 2, 4, 8};
    return static_cast<unsigned>(bits[0] | bits[1] | bits[2] | bits[3]);
}

Broadphase::ProxyId Broadphase::add(const Aabb& box, bool moving, std::uint32_t userData) {
    ProxyId id;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        assert(proxies_.size() < std::numeric_limits<ProxyId>::max());
        id = static_cast<ProxyId>(proxies_.size());
        proxies_.emplace_back();
    }
    proxies_[id] = Proxy{box, userData, 0, Place::Free, moving};
    addLoose(id);
    ++live_;
    return id;
}

void Broadphase::update(ProxyId id, const Aabb& box) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.place == Place::Loose) {
        Loose& entry = loose_[proxy.slot];
        entry.motion = motionBetween(entry.box, box);
        entry.box = box;
        proxy.box = box;
        return;
    }
    // A static in the hierarchy: callers may refresh every box each step, so an unchanged one stays.
    if (sameBox(proxy.box, box)) return;
    proxy.box = box;
    retireFromTree(proxy.slot);
    addLoose(id);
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
    // Only statics are in the hierarchy: this one starts moving.
    retireFromTree(proxy.slot);
    addLoose(id);
}

void Broadphase::remove(ProxyId id) {
    Proxy& proxy = proxies_[id];
    assert(proxy.place != Place::Free);
    if (proxy.place == Place::Loose) {
        removeLoose(id);
    } else {
        retireFromTree(proxy.slot);
    }
    proxy.place = Place::Free;
    freeIds_.push_back(id);
    --live_;
}

std::uint32_t Broadphase::userData(ProxyId id) const {
    assert(id < proxies_.size() && proxies_[id].place != Place::Free);
    return proxies_[id].userData;
}

void Broadphase::findPairs(Pairs& out) {
    out.clear();
    const std::size_t movers = loose_.size() - waitingStatics_;
    if (movers == 0) return;

    if (waitingStatics_ > kWaitingSlack + movers || deadStatics_ * 4 > treeStatics_) rebuild();
    sortLoose();
    sweepLoose(out);
    for (std::size_t i = 0; i < loose_.size(); ++i) {
        Loose& mover = loose_[i];
        if (!mover.moving) continue;
        if (i + 1 < loose_.size() && !loose_[i + 1].nearby.empty()) prefetch(loose_[i + 1].nearby.data());
        if (mover.version != treeVersion_ || !contains(mover.reach, mover.box)) gatherNearby(mover);
        for (const Node& group : mover.nearby) {
            for (unsigned hits = hitLanes(group, mover.box); hits != 0; hits &= hits - 1) {
                emit(out, mover.userData, group.child[std::countr_zero(hits)]);
            }
        }
    }
    sortPairs(out);
}

void Broadphase::addLoose(ProxyId id) {
    Proxy& proxy = proxies_[id];
    proxy.place = Place::Loose;
    proxy.slot = static_cast<std::uint32_t>(loose_.size());
    Loose& entry = loose_.emplace_back();
    entry.box = proxy.box;
    entry.userData = proxy.userData;
    entry.id = id;
    entry.moving = proxy.moving;
    if (!proxy.moving) ++waitingStatics_;
    ++looseChanges_;
}

void Broadphase::removeLoose(ProxyId id) {
    const std::uint32_t slot = proxies_[id].slot;
    if (!loose_[slot].moving) --waitingStatics_;
    if (slot + 1 != loose_.size()) {
        loose_[slot] = std::move(loose_.back());
        proxies_[loose_[slot].id].slot = slot;
    }
    loose_.pop_back();
    ++looseChanges_;
}

void Broadphase::retireFromTree(std::uint32_t slot) {
    setLane(nodes_[slot / 4], slot % 4, kEmptyBox);
    ++deadStatics_;
    ++treeVersion_;
}

void Broadphase::sortLoose() {
    const auto byMinX = [](const Loose& a, const Loose& b) { return lessKey(a.box.min.x, b.box.min.x); };
    if (looseChanges_ > kResortChanges) {
        std::sort(loose_.begin(), loose_.end(), byMinX);
    } else {
        // Movers shift a little per step, so the last order is nearly right: insertion sort repairs it
        // in about linear time.
        for (std::size_t i = 1; i < loose_.size(); ++i) {
            if (!byMinX(loose_[i], loose_[i - 1])) continue;
            Loose entry = std::move(loose_[i]);
            std::size_t j = i;
            do {
                loose_[j] = std::move(loose_[j - 1]);
                --j;
            } while (j > 0 && byMinX(entry, loose_[j - 1]));
            loose_[j] = std::move(entry);
        }
    }
    for (std::size_t i = 0; i < loose_.size(); ++i) proxies_[loose_[i].id].slot = static_cast<std::uint32_t>(i);
    looseChanges_ = 0;
}

void Broadphase::sweepLoose(Pairs& out) const {
    // Sorted by min x: the entries after `a` that can overlap it are those that start before it ends.
    const std::size_t count = loose_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Loose& a = loose_[i];
        for (std::size_t j = i + 1; j < count && loose_[j].box.min.x <= a.box.max.x; ++j) {
            const Loose& b = loose_[j];
            if ((a.moving || b.moving) && overlaps(a.box, b.box)) emit(out, a.userData, b.userData);
        }
    }
}

void Broadphase::rebuild() {
    build_.clear();
    for (ProxyId id = 0; id < proxies_.size(); ++id) {
        const Proxy& proxy = proxies_[id];
        if (proxy.place == Place::Tree || (proxy.place == Place::Loose && !proxy.moving)) {
            build_.push_back(BuildEntry{proxy.box, proxy.box.min * 0.5f + proxy.box.max * 0.5f, id});
        }
    }

    // The waiting statics move into the hierarchy; the movers keep their order.
    std::size_t kept = 0;
    for (Loose& entry : loose_) {
        if (entry.moving) loose_[kept++] = std::move(entry);
    }
    loose_.resize(kept);
    for (std::size_t i = 0; i < loose_.size(); ++i) proxies_[loose_[i].id].slot = static_cast<std::uint32_t>(i);
    waitingStatics_ = 0;

    nodes_.clear();
    ++treeVersion_;
    treeStatics_ = build_.size();
    deadStatics_ = 0;
    if (!build_.empty()) {
        nodes_.reserve(build_.size() / 2 + 1);
        Aabb bounds;
        buildNode(0, static_cast<std::uint32_t>(build_.size()), bounds);
    }
}

// Builds the node over build_[begin, end) and gives the union of its boxes.
std::uint32_t Broadphase::buildNode(std::uint32_t begin, std::uint32_t end, Aabb& bounds) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(emptyNode());
    bounds = kEmptyBox;
    const std::uint32_t count = end - begin;
    if (count <= 4) {
        nodes_[index].leaf = true;
        for (std::uint32_t lane = 0; lane < count; ++lane) {
            const BuildEntry& entry = build_[begin + lane];
            Proxy& proxy = proxies_[entry.id];
            setLane(nodes_[index], lane, entry.box);
            nodes_[index].child[lane] = proxy.userData;
            proxy.place = Place::Tree;
            proxy.slot = 4 * index + lane;
            grow(bounds, entry.box);
        }
        return index;
    }

    // Two levels of median splits give the four children.
    const std::uint32_t mid = splitAtMedian(begin, end);
    const std::array<std::uint32_t, 5> cuts{begin, splitAtMedian(begin, mid), mid, splitAtMedian(mid, end), end};
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
        Aabb childBounds;
        const std::uint32_t child = buildNode(cuts[lane], cuts[lane + 1], childBounds);
        nodes_[index].child[lane] = child;
        setLane(nodes_[index], lane, childBounds);
        grow(bounds, childBounds);
    }
    return index;
}

// Orders build_[begin, end) about its median along the axis where the centres spread most, and
// returns the median's position.
std::uint32_t Broadphase::splitAtMedian(std::uint32_t begin, std::uint32_t end) {
    Aabb centers = kEmptyBox;
    for (std::uint32_t k = begin; k < end; ++k) grow(centers, Aabb{build_[k].center, build_[k].center});
    const glm::vec3 extent = centers.max - centers.min;
    int axis = 0;
    if (extent.y > extent[axis]) axis = 1;
    if (extent.z > extent[axis]) axis = 2;
    const std::uint32_t mid = begin + (end - begin) / 2;
    std::nth_element(build_.begin() + begin, build_.begin() + mid, build_.begin() + end,
                     [axis](const BuildEntry& a, const BuildEntry& b) { return lessKey(a.center[axis], b.center[axis]); });
    return mid;
}

void Broadphase::gatherNearby(Loose& mover) {
    const glm::vec3 margin{std::min(kMaxMargin, kMinMargin + kLookaheadSteps * mover.motion)};
    mover.reach = Aabb{mover.box.min - margin, mover.box.max + margin};
    mover.version = treeVersion_;
    mover.nearby.clear();
    queryTree(mover.reach, mover.nearby);
}

// Appends the statics whose boxes overlap `box` to `found`, filling its last leaf's free lanes first.
void Broadphase::queryTree(const Aabb& box, std::vector<Node>& found) const {
    if (nodes_.empty()) return;
    std::uint32_t lanesUsed = 4;
    std::array<std::uint32_t, kStackSize> stack;
    std::size_t top = 0;
    stack[top++] = 0;
    while (top != 0) {
        const Node& node = nodes_[stack[--top]];
        unsigned hits = hitLanes(node, box);
        if (node.leaf) {
            for (; hits != 0; hits &= hits - 1) {
                const int lane = std::countr_zero(hits);
                if (lanesUsed == 4) {
                    found.push_back(emptyNode());
                    found.back().leaf = true;
                    lanesUsed = 0;
                }
                Node& group = found.back();
                group.minX[lanesUsed] = node.minX[lane];
                group.minY[lanesUsed] = node.minY[lane];
                group.minZ[lanesUsed] = node.minZ[lane];
                group.maxX[lanesUsed] = node.maxX[lane];
                group.maxY[lanesUsed] = node.maxY[lane];
                group.maxZ[lanesUsed] = node.maxZ[lane];
                group.child[lanesUsed] = node.child[lane];
                ++lanesUsed;
            }
        } else {
            for (; hits != 0; hits &= hits - 1) {
                assert(top < stack.size());
                const std::uint32_t child = node.child[std::countr_zero(hits)];
                prefetch(&nodes_[child]);
                stack[top++] = child;
            }
        }
    }
}

void Broadphase::sortPairs(Pairs& pairs) {
    const std::size_t count = pairs.size();
    if (count <= kSmallSort) {
        std::sort(pairs.begin(), pairs.end());
        return;
    }
    // A counting pass spreads the pairs over about count / 2 buckets by the high bits of their first
    // member, in order; each bucket, a pair or two when user data are spread out, is then sorted in
    // place. Crowded buckets (many pairs sharing one first member) fall back to std::sort.
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t high = 0;
    for (const auto& pair : pairs) {
        low = std::min(low, pair.first);
        high = std::max(high, pair.first);
    }
    const std::uint64_t range = std::uint64_t{high - low} + 1;
    unsigned shift = 0;
    while ((range >> shift) > count / 2 + 1) ++shift;
    const auto bucketOf = [low, shift](const std::pair<std::uint32_t, std::uint32_t>& pair) {
        return static_cast<std::size_t>((pair.first - low) >> shift);
    };
    const std::size_t buckets = bucketOf({high, 0}) + 1;

    bucketEnds_.assign(buckets + 1, 0);
    for (const auto& pair : pairs) ++bucketEnds_[bucketOf(pair) + 1];
    for (std::size_t b = 1; b <= buckets; ++b) bucketEnds_[b] += bucketEnds_[b - 1];
    sortScratch_.resize(count);
    for (const auto& pair : pairs) sortScratch_[bucketEnds_[bucketOf(pair)]++] = pair;
    // Each bucketEnds_[b] has moved on to the end of bucket b.
    std::size_t begin = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t end = bucketEnds_[b];
        if (end - begin > kInsertionSortLimit) {
            std::sort(sortScratch_.begin() + static_cast<std::ptrdiff_t>(begin),
                      sortScratch_.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
            for (std::size_t i = begin + 1; i < end; ++i) {
                const auto pair = sortScratch_[i];
                std::size_t j = i;
                for (; j > begin && pair < sortScratch_[j - 1]; --j) sortScratch_[j] = sortScratch_[j - 1];
                sortScratch_[j] = pair;
            }
        }
        begin = end;
    }
    pairs.swap(sortScratch_);
}

}  // namespace engine
