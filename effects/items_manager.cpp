/*
 * Serves GameManager in two ways: a bound op removes the item, and a renderer lookup tries the
 * direct children first, so a renderer on the item's root counts only when no child has one.
 */
#include "effects/items_manager.hpp"

namespace game {

void ItemsManager::bind(platform::Binder<ItemsManager>& b) { b.op("DestroyItem", &ItemsManager::DestroyItem); }

void ItemsManager::DestroyItem() { destroy(gameObject()); }

platform::Ref<platform::Renderer> ItemsManager::ItemMesh() const {
    for (const platform::SceneObject* child : gameObject().children()) {
        if (auto* renderer = child->findComponent<platform::Renderer>()) return platform::Ref<platform::Renderer>(renderer);
    }
    return gameObject().getComponent<platform::Renderer>();
}

}  // namespace game
