/*
 * Both hooks push `MeshOrder` to the renderer, so a value changed while the object is shown takes
 * effect at the next enable.
 */
#include "effects/mesh_sorting_order.hpp"

#include "platform/renderer.hpp"

namespace game {

void MeshSortingOrder::bind(platform::Binder<MeshSortingOrder>& b) { b.field("MeshOrder", &MeshSortingOrder::MeshOrder); }

void MeshSortingOrder::apply() { gameObject().getComponent<platform::Renderer>()->setSortingOrder(MeshOrder); }

}  // namespace game
