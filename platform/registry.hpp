#pragma once
// The table of the game's behaviour classes. Each subsystem adds its classes explicitly; the engine
// creates behaviours by class name, runs per-frame hooks class by class in execution order, and
// resets every class's static state at the start of a run.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/binder.hpp"

namespace platform {

// Keeps the behaviours of one class side by side in memory, so that a per-frame pass over them
// reads memory in order instead of chasing scattered heap blocks.
class ClassPool {
public:
    ClassPool(std::size_t size, std::size_t alignment);
    ClassPool(const ClassPool&) = delete;
    ClassPool& operator=(const ClassPool&) = delete;
    ~ClassPool();

    void* allocate();
    void release(void* slot);

private:
    static constexpr std::size_t kSlotsPerBlock = 256;
    std::size_t slotSize_;
    std::size_t alignment_;
    std::vector<void*> blocks_;
    std::vector<void*> free_;  // most recently freed last
    std::size_t nextInBlock_ = kSlotsPerBlock;
};

class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    // Gives its classes' numbers back, once their prototypes are gone.
    ~Registry();

    // Adds behaviour class T under `name`. Per-frame hooks of classes with a lower `order` run
    // first; equal orders run in registration order. T may declare `static void resetStatics()`.
    template <typename T>
    ClassInfo& add(std::string name, int order = 0) {
        static_assert(std::is_base_of_v<Behaviour, T>, "a registered class is a behaviour");
        auto info = std::make_unique<ClassInfo>();
        info->name = std::move(name);
        info->type = &typeid(T);
        info->order = order;
        info->sequence = classes_.size();
        info->hasFrame = !std::is_same_v<decltype(&T::onFrame), void (Behaviour::*)()>;
        info->hasFixedStep = !std::is_same_v<decltype(&T::onFixedStep), void (Behaviour::*)()>;
        if constexpr (requires { T::resetStatics(); }) info->resetStatics = &T::resetStatics;
        info->release = &release<T>;
        info->create = [made = info.get()]() {
            T* fresh = new (poolOf<T>().allocate()) T();
            fresh->flags_ |= Component::kPooled;
            fresh->number_ = made->number;
            return ComponentPtr(fresh);
        };
        Binder<T> binder(*info);
        T::bind(binder);
        info->number = numberClass(*info);
        info->prototype = info->create();
        ClassInfo& added = *info;
        byName_[added.name] = &added;
        byType_[std::type_index(typeid(T))] = &added;
        classes_.push_back(std::move(info));
        sorted_.clear();
        return added;
    }

    const ClassInfo* find(std::string_view name) const;
    const ClassInfo* find(const std::type_info& type) const;
    // Every class in execution order.
    const std::vector<const ClassInfo*>& inOrder() const;
    // Every class's statics, and the kits' settings for the whole game, back to their start.
    void resetStatics() const;

    // The class whose counters (integer static fields bound with an adder) are the player's
    // wallet, which scenarios read, change and print by field name. None until the game says.
    void setWallet(const ClassInfo& holder) { wallet_ = &holder; }
    const ClassInfo* wallet() const { return wallet_; }

private:
    // One pool per class for the whole program, never destroyed, so that no behaviour can outlive
    // the memory it sits in, whatever order statics are torn down in.
    template <typename T>
    static ClassPool& poolOf() {
        static ClassPool* pool = new ClassPool(sizeof(T), alignof(T));
        return *pool;
    }
    // The next free number for `info` (std::length_error when every one is taken), and back.
    static std::uint16_t numberClass(const ClassInfo& info);
    static void releaseNumber(std::uint16_t number);
    template <typename T>
    static void release(Behaviour* behaviour) {
        T* object = static_cast<T*>(behaviour);
        object->~T();
        poolOf<T>().release(object);
    }

    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::map<std::string, const ClassInfo*, std::less<>> byName_;
    std::unordered_map<std::type_index, const ClassInfo*> byType_;
    mutable std::vector<const ClassInfo*> sorted_;
    const ClassInfo* wallet_ = nullptr;
};

}  // namespace platform
