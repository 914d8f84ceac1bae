#pragma once
// The guard around every hook, handler, delayed call and routine step the frame runs: an exception
// becomes one error line naming the behaviour, its object, the operation and what went wrong, and
// the frame goes on. A missing reference or an index past a designer list names the field.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/services.hpp"
#include "engine/scene/system.hpp"
#include "platform/registry.hpp"

namespace engine {

class Guard final : public SystemContext {
public:
    Guard(EngineLog& log, const EngineTime& time, const platform::Registry& registry)
        : log_(log), time_(time), registry_(registry) {}

    const EngineTime& time() const override { return time_; }
    void guarded(platform::Behaviour& who, std::string_view operation, const std::function<void()>& call) override {
        run(who, operation, call);
    }
    void reportError(const platform::Behaviour* who, const platform::SceneObject* where, std::string_view operation,
                     std::string_view what) override;

    template <typename F>
    void run(platform::Behaviour& who, std::string_view operation, F&& call) {
        try {
            call();
        } catch (...) {
            failed(&who, who.gameObject(), operation);
        }
    }
    // Reports the exception being handled, thrown by `who` (null: the engine's own work) on `where`.
    void failed(const platform::Behaviour* who, const platform::SceneObject* where, std::string_view operation);
    void failed(const platform::Behaviour* who, const platform::SceneObject& where, std::string_view operation) {
        failed(who, &where, operation);
    }

private:
    // What the exception being handled says, in the engine's words.
    std::string describe(const platform::Behaviour* who) const;
    // The designer field of `who`, or the static field of a class, that holds the handle or list at
    // `address`: "VoskiTxt", "Pos[2]", "Money_kanchox.mk"; empty when none does.
    std::string fieldAt(const platform::Behaviour* who, const void* address) const;

    EngineLog& log_;
    const EngineTime& time_;
    const platform::Registry& registry_;
};

}  // namespace engine
