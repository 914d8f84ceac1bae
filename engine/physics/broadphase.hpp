#pragma once
// Broadphase of the trigger physics: each fixed step it lists the pairs of proxies whose axis-aligned
// boxes overlap and of which at least one side can move. Static-static pairs are never looked at.
//
// Layout, chosen for a city of many thousands of static triggers and a few hundred movers:
// - Static proxies live in a four-wide bounding volume hierarchy in one flat array, built top-down by
//   median splits and rebuilt lazily, only when a step needs it. A node keeps its four children's
//   boxes lane by lane, so one vector comparison tests them all. A removed (or moved, or now moving)
//   static is not taken out: its lane gets an empty box, so it matches nothing until the next
//   rebuild. A static added or moved since the last rebuild waits in the "loose" list below.
// - Moving proxies and those waiting statics form the loose list, kept sorted by box min x (insertion
//   sort: from one step to the next the order barely changes) and swept against each other.
// - A mover queries the hierarchy with its box grown by a margin (a few steps of its last motion) and
//   keeps a copy of the statics it found. While its box stays inside that margin and the hierarchy
//   is unchanged, a step tests only that copy: a few contiguous boxes instead of a walk through a
//   structure that a large city's cache cannot hold. A query costs O(log N + k).
// - The pairs are sorted by a counting pass on their first member and small per-bucket sorts.
// A step thus costs O(movers x log N + pairs) at worst, and less while movers stay near where they
// were. The hierarchy is rebuilt when the waiting statics outnumber the movers (plus a small
// constant), so the sweep stays proportional to the movers, or when a quarter of its statics have
// left it. A step with no mover does nothing at all.

#include <array>
#include <cstddef>
#include <cstdint>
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

    ProxyId add(const Aabb& box, bool moving, std::uint32_t userData);
    // New box for a moving or a static proxy (a static moved by a designer is rare, and correct).
    void update(ProxyId id, const Aabb& box);
    void setMoving(ProxyId id, bool moving);
    void remove(ProxyId id);
    std::uint32_t userData(ProxyId id) const;

    // Replaces `out` with every pair of proxies whose boxes overlap and of which at least one is
    // moving, each once, as (userData a, userData b) with a < b, sorted ascending. Proxies are
    // expected to carry distinct user data; two that share it come out as (u, u).
    void findPairs(std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);

    std::size_t size() const { return live_; }

private:
    enum class Place : std::uint8_t { Free, Loose, Tree };

    struct Proxy {
        Aabb box;
        std::uint32_t userData;
        std::uint32_t slot;  // index in loose_, or 4 x node + lane in the hierarchy
        Place place;
        bool moving;
    };

    // Four children side by side, their boxes lane by lane so that one pass tests all four. In an
    // inner node a child is a node index; in a leaf it is a static's user data. Unused lanes, and
    // statics that have left, hold a box that overlaps nothing.
    struct alignas(64) Node {
        std::array<float, 4> minX, minY, minZ, maxX, maxY, maxZ;
        std::array<std::uint32_t, 4> child;
        bool leaf;
    };

    // A mover, or a static that waits for the next rebuild of the hierarchy.
    struct Loose {
        Aabb box;
        std::uint32_t userData;
        ProxyId id;
        bool moving;
        float motion = 0.0f;  // largest coordinate change of the box in its last update
        // A mover's statics of the hierarchy that overlap `reach`, a margin around its box, copied
        // four to a leaf. While the box stays inside `reach` and the hierarchy is unchanged
        // (`version`), these are all the statics it can meet.
        Aabb reach{};
        std::uint64_t version = 0;
        std::vector<Node> nearby;
    };

    struct BuildEntry {
        Aabb box;
        glm::vec3 center;
        ProxyId id;
    };

    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    static Node emptyNode();
    static void setLane(Node& node, std::uint32_t lane, const Aabb& box);
    static unsigned hitLanes(const Node& node, const Aabb& box);
    void addLoose(ProxyId id);
    void removeLoose(ProxyId id);
    void retireFromTree(std::uint32_t slot);
    void sortLoose();
    void rebuild();
    std::uint32_t buildNode(std::uint32_t begin, std::uint32_t end, Aabb& bounds);
    std::uint32_t splitAtMedian(std::uint32_t begin, std::uint32_t end);
    void sweepLoose(Pairs& out) const;
    void gatherNearby(Loose& mover);
    void queryTree(const Aabb& box, std::vector<Node>& found) const;
    void sortPairs(Pairs& pairs);

    std::vector<Proxy> proxies_;
    std::vector<ProxyId> freeIds_;
    std::size_t live_ = 0;

    std::vector<Loose> loose_;
    std::size_t waitingStatics_ = 0;  // loose entries that are not moving
    std::size_t looseChanges_ = 0;    // entries added or removed since the last sort

    std::vector<Node> nodes_;
    std::uint64_t treeVersion_ = 1;  // changes with every rebuild and every static that leaves
    std::size_t treeStatics_ = 0;  // statics the hierarchy was built with
    std::size_t deadStatics_ = 0;  // ... that have left it since

    // Scratch kept between steps so a step does not allocate.
    std::vector<BuildEntry> build_;
    Pairs sortScratch_;
    std::vector<std::uint32_t> bucketEnds_;
};

}  // namespace engine
