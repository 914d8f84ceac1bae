#pragma once
// Helpers for the service stand-in tests: a thread-safe record of callbacks with the thread each
// ran on, and a gate that holds the dispatcher's thread so a test can see what runs inside a call.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/standins/service_dispatcher.hpp"

namespace cityline_test {

class CallbackRecord {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

// Parks the dispatcher's thread in one item until open() (or the gate's end).
class DispatcherGate {
public:
    explicit DispatcherGate(engine::ServiceDispatcher& dispatcher) : state_(std::make_shared<State>()) {
        dispatcher.post([state = state_] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
        });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->entered; });
    }
    DispatcherGate(const DispatcherGate&) = delete;
    DispatcherGate& operator=(const DispatcherGate&) = delete;
    ~DispatcherGate() { open(); }

    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace cityline_test
