#pragma once
// Resumable routines as C++20 coroutines: a behaviour's operation returns a Routine and waits with
// `co_await platform::endOfFrame()` or `co_await platform::seconds(2.0f)`. The engine runs a started
// routine at once up to its first wait, resumes it when the wait is over, and ends it when the
// behaviour that started it is destroyed.

#include <coroutine>
#include <exception>
#include <utility>

namespace platform {

enum class Wait { None, EndOfFrame, Seconds };

class Routine {
public:
    struct promise_type {
        Wait waiting = Wait::None;
        float seconds = 0.0f;  // scaled game time to wait, for Wait::Seconds
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    promise_type& promise() const { return handle_.promise(); }

    // Runs the routine to its next wait; rethrows what the routine threw.
    void resume() {
        handle_.promise().waiting = Wait::None;
        handle_.resume();
        if (auto error = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(error);
    }

private:
    Handle handle_;
};

struct WaitAwaiter {
    Wait kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept {
        handle.promise().waiting = kind;
        handle.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

// Resumes after the frame's delayed calls, before destroyed objects disappear.
inline WaitAwaiter endOfFrame() { return {Wait::EndOfFrame, 0.0f}; }
// Resumes once this many seconds of scaled game time have passed.
inline WaitAwaiter seconds(float duration) { return {Wait::Seconds, duration}; }

}  // namespace platform
