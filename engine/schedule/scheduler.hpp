#pragma once
// What the frame runs later: start-up hooks waiting for their turn, delayed calls, routines and
// delayed destroys. The scheduler keeps them and tells, when asked, what is due; the caller runs
// each one (inside its guard). It knows behaviours and handles, not scenes.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/binder.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace engine {

// Items due at a time of the game's clock, handed out by due time, then by order of asking. Only
// what was asked for before a pass began comes out of that pass: an item asked for meanwhile,
// even one due at once, waits for the next.
template <typename Item>
class DueQueue {
public:
    void push(double due, Item item) {
        entries_.push_back({due, nextOrder_++, std::move(item)});
        std::push_heap(entries_.begin(), entries_.end(), Later{});
    }
    // Takes out every item for which `drop` holds.
    template <typename Drop>
    void dropIf(Drop drop) {
        if (std::erase_if(entries_, [&](const Entry& e) { return drop(e.item); }) > 0) {
            std::make_heap(entries_.begin(), entries_.end(), Later{});
        }
    }
    // Hands `run` each item due by `now`, one at a time, so that what `run` drops meanwhile does
    // not come out later in the same pass.
    template <typename Run>
    void runDue(double now, Run run) {
        const std::uint64_t asked = nextOrder_;
        while (!entries_.empty() && entries_.front().due <= now && entries_.front().order < asked) {
            std::pop_heap(entries_.begin(), entries_.end(), Later{});
            Item item = std::move(entries_.back().item);
            entries_.pop_back();
            run(item);
        }
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        double due;
        std::uint64_t order;
        Item item;
    };
    // The heap's order: the entry that comes out last is the greatest.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.due != b.due ? a.due > b.due : a.order > b.order; }
    };
    std::vector<Entry> entries_;
    std::uint64_t nextOrder_ = 0;
};

class Scheduler {
public:
    using Start = std::function<void(platform::Behaviour&)>;
    using Call = std::function<void(platform::Behaviour&, const platform::OpInfo&)>;
    using Resume = std::function<void(platform::Behaviour&, platform::Routine&)>;
    using Destroy = std::function<void(platform::Object&)>;

    // --- start-up hooks
    // Queues the behaviour's start-up hook, unless it has started; one already queued keeps its place.
    void queueStart(platform::Behaviour& behaviour);
    // Hands each queued behaviour that still exists to `start`, in queuing order, and then those
    // queued meanwhile, until none is left.
    void runStarts(const Start& start);

    // --- delayed calls
    // `op` (one without argument) of `owner`, due at `due` on the game's clock.
    void invoke(platform::Behaviour& owner, const platform::OpInfo& op, double due);
    // Takes out the owner's calls that have not run, those due in a pass under way included.
    void cancelInvokes(const platform::Behaviour& owner);
    // Hands `call` each call due by `now` whose owner is still there and not destroyed, by due
    // time, then by order of asking. Calls asked for meanwhile wait for the next frame.
    void runDueCalls(double now, const Call& call);

    // --- routines
    // Keeps a routine that has run to its first wait, until it ends or its owner goes.
    void keepRoutine(platform::Behaviour& owner, platform::Routine routine, double now);
    // Hands `resume` each routine whose wait is over at `now` (the end of the frame, or its
    // seconds), while its owner is there and not destroyed. Routines kept meanwhile wait for the
    // next frame. Ended routines, and those of owners gone or destroyed, are let go.
    void resumeRoutines(double now, const Resume& resume);

    // --- delayed destroys
    // Keeps the very object or component `target` names, to be destroyed at `due` unless it has
    // gone by then.
    void destroyLater(platform::AnyRef target, double due);
    // Hands `destroy` each target due by `now` that still exists, by due time, then by order of asking.
    void runDueDestroys(double now, const Destroy& destroy);

    // Lets go of what belongs to behaviours and targets that no longer exist (after a scene change).
    void dropGone();
    // Lets go of everything, without running any of it.
    void clear();

private:
    struct DelayedCall {
        platform::Ref<platform::Behaviour> owner;
        const platform::OpInfo* op;
    };
    struct RunningRoutine {
        platform::Ref<platform::Behaviour> owner;
        platform::Routine routine;
        double resumeAt;
    };
    // Calls and destroys of things that have gone are let go of when their count has doubled
    // since the last time, so that a scene that keeps making and destroying them does not pile
    // them up, at a constant cost per item on average.
    template <typename Item, typename Gone>
    static void dropGoneWhenDoubled(DueQueue<Item>& queue, std::size_t& kept, Gone gone);

    std::vector<platform::Ref<platform::Behaviour>> starts_;
    DueQueue<DelayedCall> calls_;
    std::size_t callsKept_ = 0;
    std::vector<RunningRoutine> routines_;
    DueQueue<platform::AnyRef> destroys_;
    std::size_t destroysKept_ = 0;
};

}  // namespace engine
