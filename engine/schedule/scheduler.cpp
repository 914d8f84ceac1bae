#include "engine/schedule/scheduler.hpp"

#include <utility>

#include "engine/core/access.hpp"

namespace engine {

using platform::Behaviour;

namespace {

// A behaviour that may still be called: there, and not destroyed during this frame.
Behaviour* present(const platform::Ref<Behaviour>& owner) {
    Behaviour* b = owner.getIfAlive();
    return b && !b->destroyed() ? b : nullptr;
}

// Below this many, gone items are let go of only at a scene change.
constexpr std::size_t kFewItems = 16;

}  // namespace

template <typename Item, typename Gone>
void Scheduler::dropGoneWhenDoubled(DueQueue<Item>& queue, std::size_t& kept, Gone gone) {
    if (queue.size() <= 2 * std::max(kept, kFewItems)) return;
    queue.dropIf(gone);
    kept = queue.size();
}

// --- start-up hooks ------------------------------------------------------------------------------

void Scheduler::queueStart(Behaviour& behaviour) {
    if (Access::started(behaviour) || Access::startQueued(behaviour)) return;
    Access::startQueued(behaviour) = true;
    starts_.emplace_back(&behaviour);
}

void Scheduler::runStarts(const Start& start) {
    while (!starts_.empty()) {
        // The list goes with its run: a scene's load fills it with every behaviour of the scene,
        // room that no frame needs afterwards.
        const auto queued = std::exchange(starts_, {});
        for (const auto& ref : queued) {
            Behaviour* b = ref.getIfAlive();
            if (!b) continue;
            Access::startQueued(*b) = false;
            start(*b);
        }
    }
}

// --- delayed calls -------------------------------------------------------------------------------

void Scheduler::invoke(Behaviour& owner, const platform::OpInfo& op, double due) {
    calls_.push(due, {platform::Ref<Behaviour>(&owner), &op});
    dropGoneWhenDoubled(calls_, callsKept_, [](const DelayedCall& c) { return !c.owner.alive(); });
}

void Scheduler::cancelInvokes(const Behaviour& owner) {
    calls_.dropIf([&](const DelayedCall& c) { return c.owner.getIfAlive() == &owner; });
}

void Scheduler::runDueCalls(double now, const Call& call) {
    calls_.runDue(now, [&](const DelayedCall& c) {
        if (Behaviour* b = present(c.owner)) call(*b, *c.op);
    });
}

// --- routines ------------------------------------------------------------------------------------

void Scheduler::keepRoutine(Behaviour& owner, platform::Routine routine, double now) {
    const auto& promise = routine.promise();
    const double resumeAt = promise.waiting == platform::Wait::Seconds ? now + promise.seconds : 0.0;
    routines_.push_back({platform::Ref<Behaviour>(&owner), std::move(routine), resumeAt});
}

void Scheduler::resumeRoutines(double now, const Resume& resume) {
    if (routines_.empty()) return;
    // Routines kept while these run (a routine's own start) wait for the next frame.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* owner = present(routines_[i].owner);
        if (!owner || routines_[i].routine.done()) continue;
        const platform::Wait waiting = routines_[i].routine.promise().waiting;
        const bool due = waiting == platform::Wait::EndOfFrame || (waiting == platform::Wait::Seconds && routines_[i].resumeAt <= now);
        if (!due) continue;
        // Out of the list while it runs: routines kept meanwhile may move the list in memory.
        platform::Routine routine = std::move(routines_[i].routine);
        resume(*owner, routine);
        if (!routine.done() && routine.promise().waiting == platform::Wait::Seconds) {
            routines_[i].resumeAt = now + routine.promise().seconds;
        }
        routines_[i].routine = std::move(routine);
    }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !present(r.owner) || r.routine.done(); });
}

// --- delayed destroys ----------------------------------------------------------------------------

void Scheduler::destroyLater(platform::AnyRef target, double due) {
    destroys_.push(due, std::move(target));
    dropGoneWhenDoubled(destroys_, destroysKept_, [](const platform::AnyRef& t) { return !t.getIfAlive(); });
}

void Scheduler::runDueDestroys(double now, const Destroy& destroy) {
    destroys_.runDue(now, [&](const platform::AnyRef& target) {
        if (platform::Object* object = target.getIfAlive()) destroy(*object);
    });
}

// --- letting go ----------------------------------------------------------------------------------

void Scheduler::dropGone() {
    calls_.dropIf([](const DelayedCall& c) { return !c.owner.alive(); });
    callsKept_ = calls_.size();
    destroys_.dropIf([](const platform::AnyRef& t) { return !t.getIfAlive(); });
    destroysKept_ = destroys_.size();
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.owner.alive(); });
}

void Scheduler::clear() {
    calls_.clear();
    routines_.clear();
    destroys_.clear();
    starts_.clear();
}

}  // namespace engine
