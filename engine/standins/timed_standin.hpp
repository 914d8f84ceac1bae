#pragma once
// What the timed stand-ins (ads, consent) share: work that completes when service time reaches its
// due time, under one lock, with callbacks posted to the dispatcher thread. The engine advances
// service time from its frame and then drains the dispatcher, so that the frame's callbacks have
// run (and posted their work to the main-loop queue) before the queue is read.

#include <memory>
#include <mutex>

#include "engine/standins/service_dispatcher.hpp"

namespace engine {

struct TimedCore {
    explicit TimedCore(std::shared_ptr<ServiceDispatcher> dispatcherToUse)
        : dispatcher(dispatcherToUse ? std::move(dispatcherToUse) : std::make_shared<ServiceDispatcher>()) {}
    virtual ~TimedCore() = default;

    // Runs the timed work that service time has reached. Called with `mutex` held.
    void runDue() {
        for (auto& work : clock.takeDue()) work();
    }

    const std::shared_ptr<ServiceDispatcher> dispatcher;
    mutable std::mutex mutex;
    ServiceClock clock;
};

class TimedStandin {
public:
    void advance(double seconds) {
        std::lock_guard lock(core_->mutex);
        core_->clock.advanceTo(core_->clock.now() + seconds);
        core_->runDue();
    }
    void advanceTo(double seconds) {
        std::lock_guard lock(core_->mutex);
        core_->clock.advanceTo(seconds);
        core_->runDue();
    }
    double now() const {
        std::lock_guard lock(core_->mutex);
        return core_->clock.now();
    }
    // Waits until every callback dispatched so far, and all work they posted, has run.
    void drain() { core_->dispatcher->drain(); }
    ServiceDispatcher& dispatcher() const { return *core_->dispatcher; }

protected:
    explicit TimedStandin(std::shared_ptr<TimedCore> core) : core_(std::move(core)) {}
    ~TimedStandin() = default;

private:
    std::shared_ptr<TimedCore> core_;
};

}  // namespace engine
