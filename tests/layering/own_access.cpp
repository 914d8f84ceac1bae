// Game code that defines the engine's bookkeeping class itself, to write a scene object's private
// parent: it cannot name the engine's namespace.
#include "platform/scene_object.hpp"

namespace engine {
struct Access {
    static platform::SceneObject*& parent(platform::SceneObject& o) { return o.parent_; }
};
}  // namespace engine
