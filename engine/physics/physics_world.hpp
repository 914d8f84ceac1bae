#pragma once
// Trigger physics: box and sphere colliders, solid or trigger, on static or moving objects.
//
// Each fixed step the broadphase finds the candidate pairs, an exact test keeps the ones that
// overlap, and a diff against the previous step gives the pairs that started and stopped
// overlapping. Only pairs with a trigger and a collider that can move count. A collider that is
// destroyed, disabled or on a hidden object takes part in no pair, and its pairs end without an
// exit.
//
// A collider's world shape is worked out once, when its broadphase box is (every step for a mover,
// when marked dirty for the rest), and kept there. Where both boxes of a pair are the colliders'
// own shapes (boxes not turned off the world's axes) the broadphase's box test is the exact one and
// nothing more is tested; turned boxes and spheres keep their world shape for the exact test.
//
// The diff reads no per-collider entry for a pair met again: the last step's candidate pairs are
// kept in the order the broadphase found them, each with a copy of both sides' flags and whether it
// overlapped, and a step walks its own candidates beside them, which it finds mostly in the same
// order (see `last_`). Only the pairs that start or end are sorted, which keeps the order of the
// events as a sort of every pair gives it: by the pair's two ids.
//
// A step costs in proportion to the colliders that move, not to the whole city: kinematic
// colliders are brought up to date every step, every other collider only when the engine marks it
// dirty (it was added, shown, hidden, enabled, disabled, or something moved it). A collider that a
// body carries is a mover of the broadphase, synced when its object moves (a resting body's never
// does). Only triggers are sensors of the broadphase: a pair counts only with a trigger in it. The
// kind of a collider (kinematic or not) is read at the first step after it is added or marked dirty.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/scene/components.hpp"
#include "engine/physics/broadphase.hpp"
#include "platform/physics.hpp"

namespace engine {

enum class ColliderShape : std::uint8_t { Box, Sphere };

class PhysicsWorld;

class ColliderComponent final : public platform::Collider, public EngineComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    bool isTrigger() const override { return trigger; }
    // The physics world keeps a copy of the flag for its step: a change is looked at next step.
    void setTrigger(bool isTrigger) override;
    platform::Bounds bounds() const override;

    // The world centre and half extents of the box (or the sphere's centre and radius in x).
    platform::Vec3 worldCenter() const;

    // A sphere's radius, kept in size.x: a collider is a box or a sphere, never both, and the room
    // of a float more would put the component in a larger heap block.
    float radius() const { return size.x; }
    void setRadius(float radius) { size.x = radius; }

    platform::Vec3 center{0.0f};
    platform::Vec3 size{1.0f};  // a box's size; a sphere's radius in x (see radius)
    ColliderShape shape = ColliderShape::Box;
    bool trigger = false;
    bool kinematic = false;
    // Moved by a body or a character controller on its object: a mover, as a kinematic one is.
    bool carried = false;

    // The physics world's bookkeeping (the rest of it is the world's own, by id): the collider is
    // the world's while the world's entry of this id names it. The world itself is found from the
    // collider's object's runtime (PhysicsWorld::of), where a change of the trigger flag needs it.
    std::uint32_t id = 0;
};

struct TriggerEvent {
    platform::Ref<platform::Collider> a;
    platform::Ref<platform::Collider> b;
};

class PhysicsWorld {
public:
    PhysicsWorld() = default;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    // The world whose colliders sit on the objects of `runtime`, or null before its first collider.
    static PhysicsWorld* of(const platform::Runtime& runtime);

    void add(ColliderComponent& collider);
    // Forgets the collider and its pairs, silently.
    void remove(ColliderComponent& collider);
    // The collider may have moved, or started or stopped taking part; it is looked at next step.
    void markDirty(ColliderComponent& collider);
    // The collider's object (or one above it) moved: as markDirty, except that the move of a
    // collider a body carries is no change for takeChanges (the body's, not the collider's).
    void moved(ColliderComponent& collider);
    // One fixed step: the pairs that stopped and started overlapping, in a deterministic order.
    void step(std::vector<TriggerEvent>& exits, std::vector<TriggerEvent>& enters);

    std::size_t colliderCount() const { return live_; }

    // From now on the ids of colliders added, marked dirty or removed are kept for takeChanges,
    // starting with every collider there is: what a mirror of the colliders (the dynamics') reads.
    void keepChanges();
    // The ids kept since the last call, each once (a removed collider's too), and forgets them.
    std::vector<std::uint32_t> takeChanges();
    // The collider that holds `id` now, or null.
    ColliderComponent* collider(std::uint32_t id) const { return id < byId_.size() ? byId_[id] : nullptr; }

    struct RayContact {
        ColliderComponent* collider;
        platform::Vec3 point;
        float distance;
    };
    // The collider that the ray from `origin` along the unit `direction` enters first within
    // `maxDistance`, as the colliders are now (the broadphase is brought up to date first). Triggers
    // count; a collider that holds the ray's start, or takes part in no pair, does not.
    std::optional<RayContact> raycast(platform::Vec3 origin, platform::Vec3 direction, float maxDistance);

private:
    // A collider's world shape as the exact tests and ray casts read it: a box's centre, axes and
    // half extents, or a sphere's centre and radius (in `half.x`).
    struct Shape {
        platform::Vec3 center;
        platform::Vec3 axis[3];
        platform::Vec3 half;
        bool sphere;
    };
    // What a step reads of a collider, by id: its flags (a byte apart: a pair that starts reads both
    // sides' flags and most read nothing else), and where its shape is kept (kNoShape for a box not
    // turned off the world's axes, which is its own broadphase box). Its broadphase proxy has its
    // id (Broadphase::addAt).
    struct Entry {
        std::uint32_t shape = 0;
    };
    static constexpr std::uint8_t kInBroadphase = 1;
    static constexpr std::uint8_t kTrigger = 2;
    static constexpr std::uint8_t kNeedsExact = 4;  // its shape is not its broadphase box
    static constexpr std::uint8_t kDirty = 8;       // listed in dirty_
    static constexpr std::uint8_t kMover = 16;      // kinematic or carried: a mover of the broadphase
    static constexpr std::uint8_t kChangeKept = 32;  // its id waits in changes_ for takeChanges
    static constexpr std::uint8_t kEveryStep = 64;   // kinematic, in movers_: synced every step
    static constexpr std::uint8_t kKept = kDirty | kMover | kChangeKept | kEveryStep;  // what a sync leaves as it was
    static constexpr std::uint32_t kNoShape = 0xffffffffu;

    // The candidate pairs of the last step, as the broadphase found them and in the order found, each
    // with its state. The broadphase finds the pairs in much the same order from one step to the
    // next (a mover's one after the other, in the order of the statics it gathered, the movers in the
    // order of its sweep), so a step mostly meets the last step's pairs again in a row: each is
    // compared with the one expected, with no look-up, and a steady one (below) needs nothing more.
    // Where the two lists part, a few pairs ahead on either side are looked at for where they meet
    // again; what is left over on either side is matched by the pair's ids.
    using Pair = Broadphase::Pair;
    struct State {
        // Both sides' kTrigger and kNeedsExact, as of the last refresh.
        std::uint8_t either;
        // kTrigger when the pair overlapped, else 0. A pair is steady when this equals `either`: no
        // exact test to make, and overlapping exactly when a trigger is in it, as its boxes overlap
        // while it is found again.
        std::uint8_t overlapping;
    };
    // Whether every one of the states is steady: one pass with no branch per state.
    static bool allSteady(const State* states, std::size_t count) {
        unsigned unsteady = 0;
        for (std::size_t k = 0; k < count; ++k) unsteady |= static_cast<unsigned>(states[k].either ^ states[k].overlapping);
        return unsteady == 0;
    }
    // A candidate of one step met nowhere in the other's list in a row: its key and state, for one of
    // the last step whether it was met elsewhere in this step's, for one of this step its place.
    struct Unmatched {
        std::uint64_t key;
        State state;
        bool matched;
        std::uint32_t at;
    };

    static bool takesPart(const ColliderComponent& collider);
    // Whether the collider is this world's: added and not removed since.
    bool holds(const ColliderComponent& collider) const {
        return collider.id < byId_.size() && byId_[collider.id] == &collider;
    }
    // Brings the broadphase in line with the colliders (those marked dirty, and every mover), and
    // forgets the pairs of colliders that left it.
    void update();
    // Brings the collider's broadphase entry in line with where it is and whether it takes part.
    void sync(ColliderComponent& collider);
    // The same, for an unturned box already in the broadphase, when it is one: false when it is not.
    bool syncUnturnedBox(ColliderComponent& collider);
    void keepShape(Entry& entry, const Shape& shape);
    void dropShape(Entry& entry);
    // The collider's world shape as of its last sync.
    Shape shapeOf(std::uint32_t id) const;
    bool exactOverlap(std::uint32_t a, std::uint32_t b) const;
    // A candidate's state this step, its two sides' flags being `either`.
    State stateOf(const Pair& pair, std::uint8_t either) const;
    // A pair met again that is not steady: its state this step, and the event if it changed.
    void recheck(const Pair& pair, State& state);
    // This step's candidates against the last step's: the pairs that start and end go to started_
    // and ended_, and this step's become the last.
    void diffCandidates(std::span<const Pair> found);
    // Each kept candidate's flags read again (a collider's trigger or exact-test flag changed).
    void refreshCandidates();
    friend class ColliderComponent;

    Broadphase broadphase_;
    const platform::Runtime* runtime_ = nullptr;  // that of the objects its colliders sit on, once one is added
    std::vector<ColliderComponent*> byId_;  // null where a collider was removed
    std::vector<Entry> entries_;           // by id
    std::vector<std::uint8_t> flags_;      // by id
    std::vector<Shape> shapes_;            // kept shapes; freeShapes_ lists the unused
    std::vector<std::uint32_t> freeShapes_;
    bool leftBroadphase_ = false;          // a collider left it since the last step's pairs
    bool keepChanges_ = false;
    std::vector<std::uint32_t> changes_;
    std::vector<std::uint32_t> freeIds_;
    std::vector<std::uint32_t> releasedIds_;  // removed since the last update; free after it
    // The kinematic colliders, synced every step: each with its collider at hand, so that the sync
    // reads no table by id to find it. A removed one's entry goes at the next update, unread.
    struct Mover {
        ColliderComponent* collider;
        std::uint32_t id;
    };
    std::vector<Mover> movers_;
    std::vector<std::uint32_t> dirty_;
    std::size_t live_ = 0;
    // The last step's candidates, in the order found: the broadphase's own list of that step, which
    // it keeps until the next step's is found, or lastKept_ once pairs of colliders that left were
    // taken out of it.
    std::span<const Pair> last_;
    std::vector<Pair> lastKept_;
    std::vector<State> lastStates_;   // ... and their states
    std::vector<State> states_;       // scratch of a step: this step's candidates' states
    std::uint32_t flagsEpoch_ = 0;    // moves on when a collider in the broadphase changes kTrigger or kNeedsExact
    std::uint32_t statesEpoch_ = 0;   // ... as of the kept states' flags
    // Scratch of a step: the candidates met nowhere in a row, of this step and of the last; the pairs
    // that start and end, as keys.
    std::vector<Unmatched> unmatchedNew_;
    std::vector<Unmatched> unmatchedOld_;
    std::vector<std::uint32_t> unmatchedSlots_;  // the last step's by key: index + 1, 0 empty
    std::vector<std::uint64_t> started_;
    std::vector<std::uint64_t> ended_;
};

}  // namespace engine
