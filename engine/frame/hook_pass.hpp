#pragma once
// The passes of the per-frame and fixed-step hooks over one class's behaviours: the frame's
// hottest loops, in a file of their own so that they are compiled for it (module.cmake says how).

#include <functional>
#include <vector>

#include "platform/behaviour.hpp"

namespace engine {

// Told of a behaviour whose hook threw, while the exception is being handled.
using HookFailure = std::function<void(platform::Behaviour&)>;

// Runs the hook of each live behaviour of `list`, in list order. A behaviour that a hook adds to
// the list meanwhile has not started, so it is not live: the pass covers the list as it was when
// the pass began. A hook that throws goes to `failed`, and the pass goes on after it.
void callOnFrame(const std::vector<platform::Behaviour*>& list, const HookFailure& failed);
void callOnFixedStep(const std::vector<platform::Behaviour*>& list, const HookFailure& failed);

}  // namespace engine
