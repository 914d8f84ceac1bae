/*
 * Turns a press into a log line followed by the bound event; EventClick is exposed as an op, so it
 * can be named as a handler.
 */
#include "world/object_click.hpp"

namespace game {

void ObjectClick::bind(platform::Binder<ObjectClick>& b) {
    b.field("anEvent", &ObjectClick::anEvent).op("EventClick", &ObjectClick::EventClick);
}

void ObjectClick::onPointerDown() {
    log().info("You clicked the cube!");
    anEvent.invoke();
}

void ObjectClick::EventClick() { log().info("The event has triggered EventClick too!"); }

}  // namespace game
