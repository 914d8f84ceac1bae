#pragma once
// What every showcase item carries: the turntable destroys the item through it and finds the
// renderer it centres and turns the item about.

#include "platform/binder.hpp"
#include "platform/renderer.hpp"

namespace game {

class ItemsManager : public platform::Behaviour {
public:
    static void bind(platform::Binder<ItemsManager>& b);

    // Destroys the item, this behaviour's object, at the end of the frame.
    void DestroyItem();
    // The renderer of the item's first direct child, in child order, that has one; else the item's
    // own; else none.
    platform::Ref<platform::Renderer> ItemMesh() const;
};

}  // namespace game
