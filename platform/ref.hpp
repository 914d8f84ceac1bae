#pragma once
// Handles to things that can be destroyed: scene objects, components and behaviours.
//
// Every engine-owned thing has a lifeline that outlives it; a handle shares the lifeline and so
// knows whether its target still exists. Using an empty or dead handle throws MissingReference,
// which the engine's guard turns into one error line.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class Object;

// Shared between an object and every handle to it; `target` is cleared when the object goes.
struct Lifeline {
    Object* target = nullptr;
};

class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The readable name of a type for messages ("TextLabel", "Money_kanchox").
std::string typeNameOf(const std::type_info& type);

// The base of everything a handle can name.
class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::shared_ptr<Lifeline>& lifeline() const { return lifeline_; }

private:
    std::shared_ptr<Lifeline> lifeline_;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : life_(target ? target->lifeline() : nullptr), target_(target) {}
    Ref(T& target) : Ref(&target) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : life_(other.lifeline()), target_(other.getIfAlive()) {}

    // True when the handle names a thing that still exists.
    bool alive() const { return life_ && life_->target != nullptr; }
    explicit operator bool() const { return alive(); }
    // True when the handle was never set (as opposed to naming a destroyed thing).
    bool empty() const { return life_ == nullptr; }

    T& get() const {
        if (!alive()) throw MissingReference(describeMissing());
        return *target_;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    T* getIfAlive() const { return alive() ? target_ : nullptr; }

    void reset() {
        life_.reset();
        target_ = nullptr;
    }

    // The same handle seen as a derived type, empty when the target is not one.
    template <typename U>
    Ref<U> as() const {
        U* derived = alive() ? dynamic_cast<U*>(target_) : nullptr;
        return Ref<U>(derived);
    }

    const std::shared_ptr<Lifeline>& lifeline() const { return life_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.life_ == b.life_; }
    friend bool operator==(const Ref& a, const T* b) { return a.getIfAlive() == b; }

private:
    std::string describeMissing() const {
        const std::string name = typeNameOf(typeid(T));
        return life_ ? "reference to a destroyed " + name : "reference to a " + name + " that is not set";
    }

    std::shared_ptr<Lifeline> life_;
    T* target_ = nullptr;
};

}  // namespace platform
