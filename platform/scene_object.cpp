#include "platform/scene_object.hpp"

#include "platform/runtime.hpp"

#include <mutex>
#include <set>

namespace platform {

void Component::setEnabled(bool enabled) { runtime().setEnabled(*this, enabled); }

bool Component::activeAndEnabled() const { return enabled_ && !destroyed_ && owner_->activeInHierarchy(); }

SceneObject::~SceneObject() = default;

void SceneObject::setActive(bool active) { runtime_->setActive(*this, active); }

SceneObject* SceneObject::parent() const { return parent_ && !parent_->isSceneRoot_ ? parent_ : nullptr; }

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    runtime_->setParent(*this, parent, keepWorldPose);
}

Vec3 SceneObject::position() const {
    const SceneObject* up = parent();
    return up ? up->transformPoint(localPosition_) : localPosition_;
}

Quat SceneObject::rotation() const {
    const SceneObject* up = parent();
    return up ? up->rotation() * localRotation_ : localRotation_;
}

Vec3 SceneObject::lossyScale() const {
    const SceneObject* up = parent();
    return up ? up->lossyScale() * localScale_ : localScale_;
}

Vec3 SceneObject::transformPoint(Vec3 localPoint) const {
    return position() + rotate(rotation(), lossyScale() * localPoint);
}

void SceneObject::setPosition(Vec3 position) {
    const SceneObject* up = parent();
    if (!up) {
        setLocalPosition(position);
        return;
    }
    const Vec3 offset = rotate(glm::inverse(up->rotation()), position - up->position());
    setLocalPosition(offset / up->lossyScale());
}

void SceneObject::setRotation(Quat rotation) {
    const SceneObject* up = parent();
    setLocalRotation(up ? glm::inverse(up->rotation()) * rotation : rotation);
}

void SceneObject::notifyMoved() { runtime_->transformChanged(*this); }

void SceneObject::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    const Quat turn = angleAxis(degrees, axis);
    setPosition(point + rotate(turn, position() - point));
    setRotation(turn * rotation());
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const SceneObject* child : at->children_) {
            if (child->name_ == name && !child->destroyed_) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
    std::string result = name_;
    for (const SceneObject* up = parent(); up; up = up->parent()) result = up->name_ + "/" + result;
    return result;
}

const std::string& SceneObject::sceneName() const {
    const SceneObject* at = this;
    while (!at->isSceneRoot_ && at->parent_) at = at->parent_;
    static const std::string none;
    return at->isSceneRoot_ ? at->name_ : none;
}

namespace {

// Every tag any object has had, each once; never freed, so an object's pointer stays good whatever
// order statics go in.
struct TagTable {
    std::mutex mutex;
    std::set<std::string, std::less<>> tags;
};

TagTable& tagTable() {
    static TagTable* table = new TagTable;
    return *table;
}

const std::string* internTag(std::string_view tag) {
    TagTable& table = tagTable();
    std::lock_guard lock(table.mutex);
    auto it = table.tags.find(tag);
    if (it == table.tags.end()) it = table.tags.emplace(tag).first;
    return &*it;
}

}  // namespace

const std::string* SceneObject::untagged() {
    static const std::string* tag = internTag("Untagged");
    return tag;
}

void SceneObject::setTag(std::string_view tag) { tag_ = internTag(tag); }

}  // namespace platform
