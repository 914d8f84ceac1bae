#include "engine/frame/hook_pass.hpp"

#include "engine/core/access.hpp"

namespace engine {

using platform::Behaviour;

namespace {

template <typename Hook>
void callEach(const std::vector<Behaviour*>& list, const HookFailure& failed, Hook hook) {
    // The guard sits outside the inner loop, which resumes after the behaviour that threw; the
    // list is read through its reference, since a hook may add to it and move it in memory.
    const std::size_t count = list.size();
    std::size_t i = 0;
    while (i < count) {
        try {
            for (; i < count; ++i) {
                Behaviour* b = list[i];
                if (Access::live(*b)) hook(*b);
            }
        } catch (...) {
            failed(*list[i]);
            ++i;
        }
    }
}

}  // namespace

void callOnFrame(const std::vector<Behaviour*>& list, const HookFailure& failed) {
    callEach(list, failed, [](Behaviour& b) { b.onFrame(); });
}

void callOnFixedStep(const std::vector<Behaviour*>& list, const HookFailure& failed) {
    callEach(list, failed, [](Behaviour& b) { b.onFixedStep(); });
}

}  // namespace engine
