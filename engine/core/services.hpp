/*
 * Holds the state behind the platform's time, input, audio, main-loop and random interfaces. Time
 * and input move in steps: each beginFrame call computes the values that the getters report until
 * the next one. Input is first queued and reaches the getters only through that step. The
 * main-loop queue alone takes a lock; the other services have none.
 */
#pragma once
// The headless engine's simple services: time, input, audio volume, the main-loop queue, random.

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace engine {

class EngineTime final : public platform::Time {
public:
    float frameTime() const override { return frameTime_; }
    float unscaledFrameTime() const override { return unscaledFrameTime_; }
    double gameTime() const override { return gameTime_; }
    float timeScale() const override { return timeScale_; }
    // Negative and NaN scales become 0, since neither is greater than 0. At 0 game time stands
    // still while real time goes on.
    void setTimeScale(float scale) override { timeScale_ = scale > 0.0f ? scale : 0.0f; }
    int targetFrameRate() const override { return targetFrameRate_; }
    void setTargetFrameRate(int framesPerSecond) override { targetFrameRate_ = framesPerSecond; }
    std::int64_t frameCount() const override { return frameCount_; }
    float fixedStep() const override { return kFixedStep; }

    static constexpr float kFixedStep = 0.02f;

    // Starts a frame that lasts `realSeconds` of real time.
    void beginFrame(double realSeconds) {
        ++frameCount_;
        unscaledFrameTime_ = static_cast<float>(realSeconds);
        // Uses the scale in force now, so a later setTimeScale shows from the next frame on: 0.02
        // real seconds at scale 0.5 give a frame time of 0.01.
        frameTime_ = static_cast<float>(realSeconds * timeScale_);
        // Adds the rounded float, so the game time is the sum of the frame times reported.
        gameTime_ += frameTime_;
        realTime_ += realSeconds;
    }
    double realTime() const { return realTime_; }
    // This pointer and gameClock's suit EngineLog::setClock: they follow the live values and must
    // not outlive this object.
    const std::int64_t* frameCounter() const { return &frameCount_; }
    const double* gameClock() const { return &gameTime_; }

private:
    float frameTime_ = 0.0f;
    float unscaledFrameTime_ = 0.0f;
    double gameTime_ = 0.0;
    double realTime_ = 0.0;
    float timeScale_ = 1.0f;
    int targetFrameRate_ = -1;
    std::int64_t frameCount_ = 0;
};

// Key names and codes of the keys the game and scenarios use.
int keyCode(std::string_view name);  // -1 when unknown
std::string_view keyName(int code);  // empty when unknown

class EngineInput final : public platform::Input {
public:
    // An unknown name becomes -1, which is not held unless -1 itself was queued.
    bool keyHeld(std::string_view name) const override { return keyHeld(keyCode(name)); }
    bool keyPressed(std::string_view name) const override { return keyPressed(keyCode(name)); }
    bool keyHeld(int code) const override { return held_.count(code) > 0; }
    bool keyPressed(int code) const override { return pressed_.count(code) > 0; }
    int touchCount() const override { return static_cast<int>(touches_.size()); }
    // at throws std::out_of_range for a bad index; a negative one turns into a huge unsigned value
    // and throws too.
    platform::Touch touch(int index) const override { return touches_.at(static_cast<std::size_t>(index)); }

    // What the player does before the next frame; it becomes that frame's state.
    void queueKey(int code, bool down) { queuedKeys_.push_back({code, down}); }
    void queueTouch(platform::Vec2 position) { queuedTouches_.push_back(position); }
    // Applies what was queued: the input step of the frame.
    void beginFrame();

private:
    struct KeyEvent {
        int code;
        bool down;
    };
    // Carried from frame to frame, while pressed_ is rebuilt in each beginFrame.
    std::set<int> held_;
    std::set<int> pressed_;
    std::vector<KeyEvent> queuedKeys_;
    std::vector<platform::Touch> touches_;
    std::vector<platform::Vec2> queuedTouches_;
    int nextTouchId_ = 0;
};

class EngineAudio final : public platform::Audio {
public:
    float volume() const override { return volume_; }
    void setVolume(float volume) override { volume_ = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume); }

private:
    float volume_ = 1.0f;
};

class EngineMainLoop final : public platform::MainLoopQueue {
public:
    void post(std::function<void()> work) override;
    // Takes everything posted so far, in posting order.
    std::vector<std::function<void()>> take();

private:
    // Guards queue_, which post and take may reach from different threads.
    std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

// The same seed and the same calls repeat the same results with one standard library; the
// distributions may differ between libraries.
class EngineRandom final : public platform::Random {
public:
    explicit EngineRandom(std::uint64_t seed) : generator_(seed) {}
    float value() override { return std::uniform_real_distribution<float>(0.0f, 1.0f)(generator_); }
    // Uses up one draw: a value of 0.25 between 2 and 6 gives 3.
    float range(float min, float max) override { return min + (max - min) * value(); }
    int range(int min, int maxExclusive) override {
        // An empty or reversed range returns min without a draw, so the sequence does not advance.
        if (maxExclusive <= min) return min;
        // The distribution includes both ends, hence the -1: range(0, 3) gives 0, 1 or 2.
        return std::uniform_int_distribution<int>(min, maxExclusive - 1)(generator_);
    }
    void reseed(std::uint64_t seed) { generator_.seed(seed); }

private:
    std::mt19937_64 generator_;
};

}  // namespace engine
