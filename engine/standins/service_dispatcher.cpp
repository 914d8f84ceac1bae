/*
 * Runs posted work one item at a time on its own thread, and keeps a separate clock that sorts out
 * which timed work is due. post() queues an item and wakes run(), which takes it off under the
 * mutex but runs it unlocked, so that work may post more. The clock starts no work itself: its
 * owner calls takeDue() and runs what comes back.
 */
#include "engine/standins/service_dispatcher.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace engine {

ServiceDispatcher::ServiceDispatcher() {
    // The thread's id is published under the mutex before run() reads anything.
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

ServiceDispatcher::~ServiceDispatcher() {
    std::deque<std::function<void()>> dropped;  // released here, after the thread has stopped
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Items may own objects whose destructors call back in here, so they are taken out under
        // the lock but destroyed without it.
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
}

void ServiceDispatcher::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ServiceDispatcher::drain() {
    if (onDispatcherThread()) {
        throw std::logic_error("ServiceDispatcher::drain called on the dispatcher's own thread");
    }
    std::unique_lock lock(mutex_);
    // Checking the queue alone would miss an item that run() has already taken off but not
    // finished.
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void ServiceDispatcher::setErrorSink(ErrorSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

std::vector<std::string> ServiceDispatcher::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

void ServiceDispatcher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue is touched, so stopping wins over waiting work.
        if (stopping_) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so drain() never sees an empty queue with an item in
        // between.
        running_ = true;
        lock.unlock();
        try {
            work();
        } catch (const std::exception& error) {
            report(std::string("service callback failed: ") + error.what());
        } catch (...) {
            report("service callback failed with an unknown exception");
        }
        // The work's captures (callbacks, ad objects) are released outside the lock.
        work = nullptr;
        lock.lock();
        running_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

void ServiceDispatcher::report(std::string text) {
    ErrorSink sink;
    {
        std::lock_guard lock(mutex_);
        failures_.push_back(text);
        // Copied so that the sink runs unlocked and may itself call post() or setErrorSink().
        sink = sink_;
    }
    if (sink) sink(text);
}

void ServiceClock::advanceTo(double seconds) { now_ = std::max(now_, seconds); }

void ServiceClock::schedule(double dueAt, std::function<void()> work) {
    entries_.push_back({dueAt, nextOrder_++, std::move(work)});
}

std::vector<std::function<void()>> ServiceClock::takeDue() {
    constexpr double tolerance = 1e-9;
    auto notDue = [this](const Entry& entry) { return entry.dueAt > now_ + tolerance; };
    // Moves due entries to the back and leaves the others in front, ready for the erase below.
    auto firstDue = std::stable_partition(entries_.begin(), entries_.end(), notDue);
    std::sort(firstDue, entries_.end(), [](const Entry& a, const Entry& b) {
        // `order` settles equal times, as std::sort does not keep their order: entries scheduled
        // for 2, 1 and 2 come out second, first, third.
        return a.dueAt != b.dueAt ? a.dueAt < b.dueAt : a.order < b.order;
    });
    std::vector<std::function<void()>> due;
    due.reserve(static_cast<std::size_t>(entries_.end() - firstDue));
    for (auto it = firstDue; it != entries_.end(); ++it) due.push_back(std::move(it->work));
    entries_.erase(firstDue, entries_.end());
    return due;
}

}  // namespace engine
