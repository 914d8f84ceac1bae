#pragma once
// The thread on which the service stand-ins deliver their callbacks, and the service clock that
// makes their delays deterministic.
//
// The phone's ads and consent services call back on a thread of their Android layer. The stand-ins
// do the same through one ServiceDispatcher: work runs on its thread, one item at a time, in posting
// order. Delays (an ad load's latency) count service time, which the engine advances from its frame;
// drain() then waits until every callback handed to the thread so far (and any work those callbacks
// posted) has run, so a frame sees a fixed set of callbacks whatever the machine's speed.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class ServiceDispatcher {
public:
    using ErrorSink = std::function<void(std::string_view text)>;

    ServiceDispatcher();
    ServiceDispatcher(const ServiceDispatcher&) = delete;
    ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;
    // Lets the running item finish, drops what is still queued (the services and the game that
    // the callbacks would reach are going away) and stops the thread. Must not run on the
    // dispatcher's thread.
    ~ServiceDispatcher();

    // Queues work for the dispatcher's thread. Safe from any thread, the dispatcher's own included.
    void post(std::function<void()> work);
    // Waits until the queue is empty and nothing runs. Throws std::logic_error when called on the
    // dispatcher's thread (it would wait for itself).
    void drain();

    bool onDispatcherThread() const { return std::this_thread::get_id() == threadId_; }
    std::thread::id threadId() const { return threadId_; }

    // A callback that throws does not stop the thread: its message goes to the sink (called on the
    // dispatcher's thread) and is kept in failures().
    void setErrorSink(ErrorSink sink);
    std::vector<std::string> failures() const;

private:
    void run();
    void report(std::string text);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;  // an item is being run now
    bool stopping_ = false;
    ErrorSink sink_;
    std::vector<std::string> failures_;
    std::thread::id threadId_;
    std::thread thread_;  // last: it starts once every other member is ready
};

// Work due at a point of service time. Not locked: its owner guards it with its own mutex.
class ServiceClock {
public:
    // Service time never goes back; a smaller time is ignored.
    void advanceTo(double seconds);
    double now() const { return now_; }

    void schedule(double dueAt, std::function<void()> work);
    // Removes and returns the work due by now, by due time and then by order of scheduling.
    // Times within a nanosecond count as reached, so 30 frames of 1/60 s reach a 0.5 s delay.
    std::vector<std::function<void()>> takeDue();
    std::size_t pending() const { return entries_.size(); }

private:
    struct Entry {
        double dueAt;
        std::uint64_t order;
        std::function<void()> work;
    };

    double now_ = 0.0;
    std::uint64_t nextOrder_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace engine
