#pragma once
// The engine's bridge to the Android runtime: classes found by name, objects made with their
// constructor without arguments, static fields, and methods called by name.
//
// Names are Android's own ("android.content.Intent", "setAction"). A class, field or method that
// the runtime does not have, or arguments that fit no form of the method, throw AndroidError; the
// engine's guard turns it into one error line. The bridge is used from the main loop.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class AndroidError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AndroidObject;

// An argument of a method call: a text or an object of the runtime.
using AndroidValue = std::variant<std::string, std::shared_ptr<AndroidObject>>;

class AndroidObject {
public:
    virtual ~AndroidObject() = default;
    virtual std::string className() const = 0;
    // Calls the method `name` with the arguments; returns the object it returns, or null when it
    // returns nothing.
    virtual std::shared_ptr<AndroidObject> call(std::string_view name, const std::vector<AndroidValue>& arguments) = 0;
};

class AndroidClass {
public:
    virtual ~AndroidClass() = default;
    virtual std::string name() const = 0;
    // A new object made by the class's constructor without arguments.
    virtual std::shared_ptr<AndroidObject> newObject() = 0;
    // The value of a static field that holds a text (Intent.ACTION_SEND ...).
    virtual std::string staticText(std::string_view field) const = 0;
    // The value of a static field that holds an object (the player's current activity ...).
    virtual std::shared_ptr<AndroidObject> staticObject(std::string_view field) const = 0;
};

class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;
    virtual std::shared_ptr<AndroidClass> findClass(std::string_view name) = 0;
};

// The engine's Android player class and its static field that holds the activity hosting the game.
inline constexpr std::string_view androidPlayerClass = "org.cityline.player.CitylinePlayer";
inline constexpr std::string_view androidPlayerActivityField = "currentActivity";

}  // namespace platform
