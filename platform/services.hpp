#pragma once
// The engine's services as the game sees them. Each is an interface; the engine implements them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/math.hpp"

namespace platform {

class Time {
public:
    virtual ~Time() = default;
    // Seconds of this frame: real frame time times the time scale.
    virtual float frameTime() const = 0;
    virtual float unscaledFrameTime() const = 0;
    // The sum of the frame times since the run began.
    virtual double gameTime() const = 0;
    virtual float timeScale() const = 0;
    virtual void setTimeScale(float scale) = 0;
    virtual int targetFrameRate() const = 0;
    virtual void setTargetFrameRate(int framesPerSecond) = 0;
    virtual std::int64_t frameCount() const = 0;
    virtual float fixedStep() const = 0;
};

// The persistent store of integers and texts. A key never written reads as 0 (or empty text); a
// read returns the last value written in this run, flushed or not; flush makes them durable.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::int32_t getInt(std::string_view key) const = 0;
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual std::string getText(std::string_view key) const = 0;
    virtual void setText(std::string_view key, std::string_view value) = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual void flush() = 0;
};

class Log {
public:
    virtual ~Log() = default;
    virtual void info(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;
};

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int id = 0;
    Vec2 position{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

// Keys are named as the engine names them: "w", "a", "Space", "LeftShift", "Escape", ... A key code
// is the number of the same key (see engine key table); both forms name the same state.
class Input {
public:
    virtual ~Input() = default;
    virtual bool keyHeld(std::string_view name) const = 0;
    virtual bool keyPressed(std::string_view name) const = 0;  // went down this frame
    virtual bool keyHeld(int code) const = 0;
    virtual bool keyPressed(int code) const = 0;
    virtual int touchCount() const = 0;
    virtual Touch touch(int index) const = 0;
};

class Audio {
public:
    virtual ~Audio() = default;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
};

class Scenes {
public:
    virtual ~Scenes() = default;
    // Replaces the current scene at the end of this frame.
    virtual void loadScene(std::string_view name) = 0;
    // Background loads and unloads of a scene beside the current one; nothing waits for them.
    virtual void loadSceneAdditive(std::string_view name) = 0;
    virtual void unloadSceneAdditive(std::string_view name) = 0;
    virtual std::string currentScene() const = 0;
    virtual bool isLoaded(std::string_view name) const = 0;
};

// Work handed to the main loop from other threads; it runs early in the next frame, in posting
// order. Safe to call from any thread.
class MainLoopQueue {
public:
    virtual ~MainLoopQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

class Random {
public:
    virtual ~Random() = default;
    virtual float value() = 0;                      // uniform in [0, 1]
    virtual float range(float min, float max) = 0;  // uniform in [min, max]
    virtual int range(int min, int maxExclusive) = 0;
};

}  // namespace platform
