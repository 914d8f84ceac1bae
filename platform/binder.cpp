/*
 * Puts value kinds into words for messages, finds a class's bound fields, operations and statics
 * by name, and passes a scene event's handlers to the runtime to run.
 */
#include "platform/binder.hpp"

namespace platform {

const char* kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::None: return "nothing";
        case ValueKind::Int: return "an integer";
        case ValueKind::Float: return "a number";
        case ValueKind::Bool: return "true or false";
        case ValueKind::Text: return "a text";
        case ValueKind::Vector3: return "three numbers";
        case ValueKind::Ref: return "a path";
        case ValueKind::List: return "a list";
        case ValueKind::StateMachine: return "the name of an animator";
        case ValueKind::Material: return "the name of a material";
        case ValueKind::Texture: return "the name of a texture";
        case ValueKind::Event: return "a list of handlers";
    }
    // Every enumerator returns above, so only a number cast to ValueKind that matches none gets
    // here.
    return "?";
}

// Scans in binding order, so the first of two fields with the same name wins. The pointer leads
// into the vector and dangles once a later bind makes it grow.
const FieldInfo* ClassInfo::field(std::string_view fieldName) const {
    for (const auto& f : fields) {
        if (f.name == fieldName) return &f;
    }
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view opName) const {
    for (const auto& o : ops) {
        if (o.name == opName) return &o;
    }
    return nullptr;
}

const StaticInfo* ClassInfo::staticField(std::string_view staticName) const {
    for (const auto& s : statics) {
        if (s.name == staticName) return &s;
    }
    return nullptr;
}

}  // namespace platform

namespace platform {

void SceneEvent::invoke() const {
    // An event the engine has not bound still has a null runtime, so invoking it does nothing.
    if (!runtime || handlers.empty()) return;
    // A handler may rebind this very event; the list that was bound when it was invoked runs.
    const std::vector<SceneHandler> bound = handlers;
    runtime->runHandlers(bound, nullptr, "scene event", nullptr);
}

}  // namespace platform
