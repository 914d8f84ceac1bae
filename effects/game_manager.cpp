#include "effects/game_manager.hpp"

#include <cstdint>

#include <glm/geometric.hpp>

#include "effects/items_manager.hpp"
#include "wallet/money.hpp"

namespace game {

using platform::Ref;
using platform::SceneObject;
using platform::Vec3;

void GameManager::bind(platform::Binder<GameManager>& b) {
    b.field("Level", &GameManager::Level)
        .field("PosInMainScreen", &GameManager::PosInMainScreen)
        .field("Coins", &GameManager::Coins)
        .field("CoinsSpent", &GameManager::CoinsSpent)
        .field("ItemSelected", &GameManager::ItemSelected)
        .field("TurnTable", &GameManager::TurnTable)
        .field("Speed", &GameManager::Speed)
        .op("SelectedCharacter", &GameManager::SelectedCharacter)
        .op("Purchase", &GameManager::Purchase)
        .op("ResetPurshase", &GameManager::ResetPurshase)
        .op("Children", &GameManager::Children)
        .op("ChangeToScene", &GameManager::ChangeToScene);
}

SceneObject* GameManager::shownItem() const {
    for (SceneObject* child : gameObject().children()) {
        if (!child->destroyed()) return child;
    }
    return nullptr;
}

void GameManager::onStart() {
    // The item placed under the turntable in the scene is replaced by a centred copy of itself.
    if (SceneObject* placed = shownItem()) SelectedCharacter(Ref<SceneObject>(placed));
}

void GameManager::SelectedCharacter(Ref<SceneObject> Item) {
    // An empty pick has nothing to spawn: the shown item stays.
    if (!Item) return;
    if (SceneObject* old = shownItem()) {
        if (auto* items = old->findComponent<ItemsManager>()) {
            items->DestroyItem();
        } else {
            destroy(*old);
        }
    }
    const SceneObject& point = *PosInMainScreen;
    ItemSelected = spawn(*Item, point.position(), point.rotation());
    SceneObject& copy = *ItemSelected;
    copy.setParent(&gameObject());
    copy.setPosition(point.position());
    copy.setRotation(point.rotation());

    // An item without a renderer has no visual centre: it stays on the showcase point.
    const auto* items = copy.findComponent<ItemsManager>();
    const Ref<platform::Renderer> mesh = items ? items->ItemMesh() : Ref<platform::Renderer>();
    if (!mesh) return;
    const Vec3 centre = mesh->bounds().center();
    const Vec3 offset = copy.position() - centre;
    if (glm::dot(offset, offset) < kSameSpotSquared) return;
    copy.setPosition(point.position() + offset);
}

void GameManager::RotateCurrentItem() {
    if (!shownItem() || !ItemSelected) return;
    SceneObject& item = *ItemSelected;
    const auto* items = item.findComponent<ItemsManager>();
    const Ref<platform::Renderer> mesh = items ? items->ItemMesh() : Ref<platform::Renderer>();
    if (!mesh || !TurnTable) return;
    item.rotateAround(mesh->bounds().center(), platform::kUp, Speed * time().frameTime() * 10.0f);
}

void GameManager::Purchase(std::int32_t amount) {
    if (static_cast<std::int64_t>(Coins) - amount < 0) return;
    // Coins - amount, in two halves of the same sign so that neither negation can overflow; the
    // wallet's adder holds the total at the end of the 32-bit range.
    const std::int32_t half = amount / 2;
    Money::add(Coins, -half);
    Money::add(Coins, -(amount - half));
    Money::add(CoinsSpent, amount);
}

void GameManager::ResetPurshase() {
    Money::add(Coins, CoinsSpent);
    CoinsSpent = 0;
}

void GameManager::Children(bool state) {
    if (SceneObject* item = shownItem()) item->setActive(state);
}

void GameManager::ChangeToScene(std::string SceneName) { scenes().loadScene(SceneName); }

}  // namespace game
