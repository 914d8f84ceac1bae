#include "platform/scene_object.hpp"

#include <array>
#include <vector>

#include "platform/binder.hpp"
#include "platform/runtime.hpp"

#include <map>
#include <mutex>
#include <stdexcept>

namespace platform {

void ComponentDeleter::operator()(Component* component) const {
    // A pooled behaviour's storage belongs to its class, so it must go back through release; plain
    // delete is right only for components made one by one. The flag is set on behaviours alone,
    // which makes the downcast valid.
    if ((component->flags_ & Component::kPooled) != 0) {
        auto* behaviour = static_cast<Behaviour*>(component);
        behaviour->classInfo().release(behaviour);
    } else {
        delete component;
    }
}

void Component::setEnabled(bool enabled) { runtime().setEnabled(*this, enabled); }

bool Component::activeAndEnabled() const { return enabled() && !destroyed() && owner_->activeInHierarchy(); }

// Each scene object is a slot of the scene graph's pool: its size is the heap a city object takes
// before its components.
static_assert(sizeof(void*) != 8 || sizeof(SceneObject) == 112, "a scene object fills a 112-byte pool slot");

SceneObject::~SceneObject() = default;

void SceneObject::setActive(bool active) { runtime_->setActive(*this, active); }

// Hides the scene root: an object directly under it reports null, so walks that use parent() stop
// at the topmost visible object and never fold in the root's transform or name.
SceneObject* SceneObject::parent() const { return parent_ && !parent_->isSceneRoot() ? parent_ : nullptr; }

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
    runtime_->setParent(*this, parent, keepWorldPose);
}

// The world pose, folded from the top of the hierarchy down without recursion, so that a hierarchy
// of any depth costs one walk up and one walk down. Each level places its local position by the
// world rotation and lossy scale of the level above, as a transform hierarchy does. A root of its
// scene is its own pose.
SceneObject::WorldPose SceneObject::worldPose() const {
    if (!parent()) return {localPosition_, localRotation_, localScale_};
    constexpr std::size_t kInline = 32;
    std::array<const SceneObject*, kInline> near;  // only the levels walked are written and read
    std::vector<const SceneObject*> far;
    std::size_t depth = 0;
    for (const SceneObject* at = this; at; at = at->parent()) {
        if (depth < kInline) {
            near[depth] = at;
        } else {
            far.push_back(at);
        }
        ++depth;
    }
    auto level = [&](std::size_t i) -> const SceneObject& { return i < kInline ? *near[i] : *far[i - kInline]; };
    const SceneObject& top = level(depth - 1);
    WorldPose pose{top.localPosition(), top.localRotation(), top.localScale()};
    for (std::size_t i = depth - 1; i-- > 0;) {
        const SceneObject& at = level(i);
        pose.position = pose.transformPoint(at.localPosition());
        pose.rotation = pose.rotation * at.localRotation();
        pose.scale = pose.scale * at.localScale();
    }
    return pose;
}

Vec3 SceneObject::position() const { return worldPose().position; }

Quat SceneObject::rotation() const { return worldPose().rotation; }

Vec3 SceneObject::lossyScale() const { return worldPose().scale; }

Vec3 SceneObject::transformPoint(Vec3 localPoint) const { return worldPose().transformPoint(localPoint); }

void SceneObject::setPosition(Vec3 position) {
    const SceneObject* up = parent();
    if (!up) {
        setLocalPosition(position);
        return;
    }
    const WorldPose above = up->worldPose();
    const Vec3 offset = rotate(glm::inverse(above.rotation), position - above.position);
    setLocalPosition(offset / above.scale);
}

void SceneObject::setRotation(Quat rotation) {
    const SceneObject* up = parent();
    setLocalRotation(up ? glm::inverse(up->rotation()) * rotation : rotation);
}

void SceneObject::notifyMoved() { runtime_->transformChanged(*this); }

void SceneObject::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    const Quat turn = angleAxis(degrees, axis);
    // The turn multiplies from the left in both lines, so it acts about a world axis. Half a turn
    // about the vertical axis through the origin takes x = 2 to x = -2.
    setPosition(point + rotate(turn, position() - point));
    setRotation(turn * rotation());
}

SceneObject* SceneObject::find(std::string_view path) const {
    const SceneObject* at = this;
    // An empty path yields this object itself. Each pass follows the first live child with a
    // matching name and never backtracks to a later sibling of the same name.
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const SceneObject* child : at->children_) {
            if (child->name_ == name && !child->destroyed()) {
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
    // Names from this object up, joined from the top: linear in the path's length.
    std::vector<std::string_view> names;
    std::size_t length = 0;
    for (const SceneObject* at = this; at; at = at->parent()) {
        names.push_back(at->name_.view());
        // The extra 1 leaves room for a separator: "Canvas/HUD/Coins" reserves 7 + 4 + 6 = 17 for
        // its 16 characters.
        length += names.back().size() + 1;
    }
    std::string result;
    result.reserve(length);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) result += '/';
        result += *it;
    }
    return result;
}

// Climbs parent_ rather than parent(), because the root that parent() hides is the one holding the
// scene's name. An object under no root gives an empty string.
std::string SceneObject::sceneName() const {
    const SceneObject* at = this;
    while (!at->isSceneRoot() && at->parent_) at = at->parent_;
    return at->isSceneRoot() ? at->name_.str() : std::string();
}

namespace tags {

static_assert(decltype(table)::kLimit <= (1u << 24), "a tag's number fits the object's three bytes");

namespace {

// The numbers by tag, handed out under the lock.
struct Numbers {
    std::mutex mutex;
    std::map<std::string, std::uint32_t, std::less<>> byTag;
};

Numbers& numbers() {
    static Numbers* table = new Numbers;
    return *table;
}

}  // namespace

const std::string& untagged() {
    static const std::string* tag = new std::string("Untagged");
    return *tag;
}

std::uint32_t numberOf(std::string_view tag) {
    if (tag == untagged()) return 0;
    Numbers& known = numbers();
    std::lock_guard lock(known.mutex);
    if (const auto it = known.byTag.find(tag); it != known.byTag.end()) return it->second;
    const auto number = static_cast<std::uint32_t>(known.byTag.size() + 1);
    if (number >= table.kLimit) throw std::length_error("too many distinct tags");
    const auto added = known.byTag.emplace(std::string(tag), number).first;
    table.set(number, &added->first);
    return number;
}

}  // namespace tags

std::uint32_t SceneObject::internTag(std::string_view tag) { return tags::numberOf(tag); }

void SceneObject::setTag(std::string_view tag) { setTagNumber(tags::numberOf(tag)); }

void SceneObject::setTagNumber(std::uint32_t number) {
    tag_[0] = static_cast<std::uint8_t>(number);
    tag_[1] = static_cast<std::uint8_t>(number >> 8);
    tag_[2] = static_cast<std::uint8_t>(number >> 16);
}

}  // namespace platform
