#pragma once
// Handles to things that can be destroyed: scene objects, components and behaviours.
//
// A handle is 8 bytes: the index of a slot in one program-wide table and the generation that slot
// had when the handle was taken. A thing gets its slot when the first handle to it is taken (most
// never have one); when it goes, its slot's generation moves on, so every handle taken before
// reads as dead, and the slot can serve a later thing. Copying a handle touches nothing shared.
// Using an empty or dead handle throws MissingReference, which the engine's guard turns into one
// error line.
//
// Handles are read on the thread that runs the frame; other threads may copy and carry them (a
// service callback posted to the main-loop queue) but not read them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace platform {

class Object;

namespace handles {

// One slot of the table. `generation` is the occupant's; it moves on when the occupant goes.
struct Slot {
    Object* target = nullptr;
    std::atomic<std::uint32_t> generation{1};
    std::uint32_t nextFree = 0;
};

inline constexpr std::uint32_t kSlotsPerChunk = 4096;
inline constexpr std::uint32_t kMaxChunks = 1u << 16;
// Chunks of slots, made as the table grows and kept for the whole program, so a slot never moves.
// Slot 0 is never handed out: index 0 is the empty handle.
inline Slot* chunks[kMaxChunks] = {};

inline Slot& slot(std::uint32_t index) { return chunks[index / kSlotsPerChunk][index % kSlotsPerChunk]; }
// A free slot for `target` (never 0); the table takes a lock only here and in release.
std::uint32_t acquire(Object* target);
// The occupant of `index` is gone: its handles read as dead from now on.
void release(std::uint32_t index);

}  // namespace handles

// A handle used while empty or dead. `where` is the handle itself, so that the guard can tell which
// designer field it is.
class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what, const void* where = nullptr) : std::runtime_error(what), where_(where) {}
    const void* where() const { return where_; }

private:
    const void* where_;
};

// An index past the end of a designer list (platform::List); `where` is the list.
class IndexOutOfRange : public std::out_of_range {
public:
    IndexOutOfRange(const void* where, std::size_t index, std::size_t size)
        : std::out_of_range("index " + std::to_string(index) + " of a list of " + std::to_string(size)),
          where_(where), index_(index), size_(size) {}
    const void* where() const { return where_; }
    std::size_t index() const { return index_; }
    std::size_t size() const { return size_; }

private:
    const void* where_;
    std::size_t index_;
    std::size_t size_;
};

// The readable name of a type for messages ("TextLabel", "Money_kanchox").
std::string typeNameOf(const std::type_info& type);

// What a handle holds: a slot and the generation of the thing it names.
struct HandleId {
    std::uint32_t index = 0;  // 0: never set
    std::uint32_t generation = 0;
    friend bool operator==(HandleId, HandleId) = default;
};

// The base of everything a handle can name.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // The handle that names this object; its slot is taken on the first call.
    HandleId handleId() const {
        if (handle_ == 0) handle_ = handles::acquire(const_cast<Object*>(this));
        return {handle_, handles::slot(handle_).generation.load(std::memory_order_relaxed)};
    }

private:
    mutable std::uint32_t handle_ = 0;
    // Classes below may put small members in the padding that follows.
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : id_(target ? target->handleId() : HandleId{}) {}
    Ref(T& target) : Ref(&target) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : id_(other.id()) {}

    // True when the handle names a thing that still exists.
    bool alive() const {
        return id_.index != 0 && handles::slot(id_.index).generation.load(std::memory_order_relaxed) == id_.generation;
    }
    explicit operator bool() const { return alive(); }
    // True when the handle was never set (as opposed to naming a destroyed thing).
    bool empty() const { return id_.index == 0; }

    T& get() const {
        T* target = getIfAlive();
        if (!target) throw MissingReference(describeMissing(), this);
        return *target;
    }
    T* operator->() const { return &get(); }
    T& operator*() const { return get(); }
    T* getIfAlive() const { return alive() ? static_cast<T*>(handles::slot(id_.index).target) : nullptr; }

    void reset() { id_ = {}; }

    // The same handle seen as a derived type, empty when the target is not one.
    template <typename U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(getIfAlive()));
    }

    HandleId id() const { return id_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }
    friend bool operator==(const Ref& a, const T* b) { return a.getIfAlive() == b; }

private:
    std::string describeMissing() const {
        const std::string name = typeNameOf(typeid(T));
        return empty() ? "reference to a " + name + " that is not set" : "reference to a destroyed " + name;
    }

    HandleId id_;
};

}  // namespace platform
