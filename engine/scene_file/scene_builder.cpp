#include "engine/scene_file/scene_builder.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "engine/core/access.hpp"
#include "engine/scene/component_class.hpp"

namespace engine {

using platform::Behaviour;
using platform::Component;
using platform::SceneObject;

SceneBuilder::SceneBuilder(SceneGraph& graph, const SceneLoader& loader, EngineLog& log, Pace pace)
    : graph_(graph), loader_(loader), log_(log), pace_(pace) {
    pace_.framesBeforeDone = std::max(1, pace_.framesBeforeDone);
    pace_.objectsPerFrame = std::max<std::size_t>(1, pace_.objectsPerFrame);
}

SceneBuilder::~SceneBuilder() {
    for (auto& op : ops_) {
        if (op.read.valid()) op.read.wait();
    }
    for (auto& read : abandoned_) read.wait();
}

// --- building ----------------------------------------------------------------------------------------

std::unique_ptr<SceneBuilder::Build> SceneBuilder::begin(const SceneDoc& doc, bool hidden) {
    auto build = std::make_unique<Build>();
    build->doc = &doc;
    build->root = &graph_.addSlot(doc.name, hidden, doc.assets);
    build->tags.push_back(0);  // "Untagged", a fresh object's, met most
    build->created.reserve(doc.nodes.size());
    // The lists that grow by a whole scene take its size at once, so none is left with room for
    // up to as many again.
    std::size_t roots = 0;
    std::vector<std::pair<const platform::ClassInfo*, std::size_t>> perClass;  // few classes: a list
    build->childCounts.assign(doc.nodes.size(), 0);
    for (const NodeDoc& node : doc.nodes) {
        if (node.parent < 0) {
            ++roots;
        } else {
            ++build->childCounts[static_cast<std::size_t>(node.parent)];
        }
    }
    for (const ComponentDoc& component : doc.components) {
        if (!component.behaviour) continue;
        if (perClass.empty() || perClass.back().first != component.behaviour) {
            auto it = std::find_if(perClass.begin(), perClass.end(), [&](const auto& counted) { return counted.first == component.behaviour; });
            // The class found last goes to the end, where the next component's is looked for first.
            if (it == perClass.end()) {
                perClass.emplace_back(component.behaviour, 0);
            } else {
                std::rotate(it, it + 1, perClass.end());
            }
        }
        ++perClass.back().second;
    }
    reserveMore(Access::children(*build->root), roots);
    for (const auto& [info, count] : perClass) graph_.host().expectBehaviours(*info, count);
    return build;
}

std::uint32_t SceneBuilder::tagNumber(Build& build, const std::string& tag) {
    constexpr std::size_t kListed = 8;
    const auto listed = std::find_if(build.tags.begin(), build.tags.end(), [&](std::uint32_t known) { return platform::tags::named(known) == tag; });
    if (listed != build.tags.end()) return *listed;
    if (build.tags.size() < kListed) return build.tags.emplace_back(SceneObject::internTag(tag));
    if (const auto named = build.moreTags.find(tag); named != build.moreTags.end()) return named->second;
    return build.moreTags.emplace(tag, SceneObject::internTag(tag)).first->second;
}

void SceneBuilder::createNode(Build& build, std::size_t index) {
    const NodeDoc& node = build.doc->nodes[index];
    SceneObject& parent = node.parent >= 0 ? *build.created[static_cast<std::size_t>(node.parent)] : *build.root;
    SceneObject& object = graph_.createObject(parent, node.name);
    Access::setTag(object, tagNumber(build, node.tag));
    Access::activeSelf(object) = node.active;
    Access::isTemplate(object) = node.isTemplate;
    object.setLocalPosition(node.position);
    object.setLocalRotation(node.rotation);
    object.setLocalScale(node.scale);
    build.created.push_back(&object);
    // An object's lists take their size at once: one block each, never grown.
    if (const std::uint32_t children = build.childCounts[index]; children > 1) Access::children(object).reserve(children);
    if (node.componentCount > 1) Access::components(object).reserve(node.componentCount);
    for (const ComponentDoc& component : build.doc->componentsOf(node)) {
        platform::ComponentPtr fresh = component.behaviour ? component.behaviour->create() : component.engineKind->make();
        Access::enabled(graph_.attach(object, std::move(fresh), component.behaviour, component.engineKind)) = component.enabled;
    }
}

platform::Object* SceneBuilder::target(Build& build, const PendingRef& ref) const {
    SceneObject& object = *build.created[static_cast<std::size_t>(ref.node)];
    if (ref.target->namesObject) return &object;
    // The object's components are those its node lists, in that order, each of the class it was
    // made as: the class tells whether it is of the target type (findComponent's answer, with no
    // cast per reference).
    const std::span<const ComponentDoc> docs = build.doc->componentsOf(build.doc->nodes[static_cast<std::size_t>(ref.node)]);
    auto& components = Access::components(object);
    for (std::size_t c = 0; c < docs.size(); ++c) {
        const platform::ClassInfo* made = docs[c].behaviour ? docs[c].behaviour : &docs[c].engineKind->info;
        auto known = std::find_if(build.takes.begin(), build.takes.end(),
                                  [&](const Build::Takes& t) { return t.made == made && t.target == ref.target; });
        if (known == build.takes.end()) {
            build.takes.push_back({made, ref.target, ref.target->accepts(*made->prototype)});
            known = build.takes.end() - 1;
        }
        if (known->takes && !components[c]->destroyed()) return components[c].get();
    }
    return nullptr;
}

namespace {

// The value a plain field takes, as the type the field holds, when the file's value is of its kind;
// null otherwise (the field is then set through a FieldValue).
const void* plainValue(const PendingValue& value, platform::ValueKind kind) {
    switch (kind) {
        case platform::ValueKind::Int: return std::get_if<std::int32_t>(&value.data);
        case platform::ValueKind::Float: return std::get_if<float>(&value.data);
        case platform::ValueKind::Bool: return std::get_if<bool>(&value.data);
        case platform::ValueKind::Text: return std::get_if<std::string>(&value.data);
        case platform::ValueKind::Vector3: return std::get_if<platform::Vec3>(&value.data);
        default: return nullptr;
    }
}

}  // namespace

void SceneBuilder::setFields(Build& build, std::size_t index) {
    const auto& created = build.created;
    // A scene handler's behaviour: the loader checked that its object has one of that class.
    auto handlerTarget = [&](const HandlerDoc& handler) {
        for (const auto& candidate : Access::components(*created[static_cast<std::size_t>(handler.node)])) {
            const Behaviour* b = asBehaviour(*candidate);
            if (b && &b->classInfo() == handler.behaviour) return platform::AnyRef::to(candidate.get());
        }
        return platform::AnyRef{};
    };
    auto resolve = [&](auto& self, const PendingValue& value) -> platform::FieldValue {
        return std::visit(
            [&](const auto& v) -> platform::FieldValue {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, PendingRef>) {
                    if (v.node < 0) return {platform::AnyRef{}};
                    return {platform::AnyRef::to(target(build, v))};
                } else if constexpr (std::is_same_v<V, std::vector<PendingValue>>) {
                    platform::FieldList list;
                    list.reserve(v.size());
                    for (const auto& item : v) list.push_back(self(self, item));
                    return {std::move(list)};
                } else if constexpr (std::is_same_v<V, PendingEvent>) {
                    platform::SceneEvent event;
                    event.runtime = &graph_.runtime();
                    for (const auto& handler : v.handlers) event.handlers.push_back({handlerTarget(handler), handler.op, self(self, handler.arg)});
                    return {std::move(event)};
                } else {
                    return {v};
                }
            },
            value.data);
    };
    const std::span<const ComponentDoc> docs = build.doc->componentsOf(build.doc->nodes[index]);
    auto& components = Access::components(*created[index]);
    // Fields of behaviours and settings of engine components alike, as their tables bind them.
    for (std::size_t c = 0; c < docs.size(); ++c) {
        Component& component = *components[c];
        for (const auto& [field, value] : build.doc->fieldsOf(docs[c])) {
            // A plain value is given as it is held: no value to build, no copy of a text but the field's.
            if (field->setPlain) {
                if (const void* plain = plainValue(value, field->type.kind)) {
                    field->setPlain(component, plain);
                    continue;
                }
            }
            // A handle member is given its target as the class it is: no value to build, no cast.
            if (const auto* ref = std::get_if<PendingRef>(&value.data); ref && ref->node >= 0 && field->setTarget) {
                if (platform::Object* named = target(build, *ref)) {
                    field->setTarget(component, *named);
                    continue;
                }
            }
            field->set(component, resolve(resolve, value));
        }
    }
}

bool SceneBuilder::buildSome(Build& build, std::size_t& budget) {
    const std::size_t nodes = build.doc->nodes.size();
    // Every object first, as a field may name one further on; then their fields.
    while (budget > 0 && build.created.size() < nodes) {
        createNode(build, build.created.size());
        --budget;
    }
    while (budget > 0 && build.fieldsSet < nodes) {
        setFields(build, build.fieldsSet++);
        --budget;
    }
    if (build.created.size() < nodes || build.fieldsSet < nodes) return false;
    graph_.finishSlot(build.doc->name);
    graph_.activateRoots(build.created, *build.root);
    return true;
}

void SceneBuilder::buildNow(const SceneDoc& doc) {
    auto build = begin(doc, false);
    std::size_t budget = 2 * doc.nodes.size() + 1;
    buildSome(*build, budget);
}

// --- in the background -------------------------------------------------------------------------------

void SceneBuilder::loadInBackground(std::string_view name) {
    Op op;
    op.name = std::string(name);
    // The pace is counted in frames and file bytes, never in time, so that a run stays a pure
    // function of its inputs; the byte share leaves a phone's thread a frame per quarter megabyte.
    const std::size_t readingFrames = 1 + loader_.size(name) / std::max<std::size_t>(pace_.bytesReadPerFrame, 1);
    op.framesLeft = std::max(pace_.framesBeforeDone, static_cast<int>(std::min<std::size_t>(readingFrames, 1 << 20)));
    // The loader's read is const and touches nothing the frame changes.
    op.read = std::async(std::launch::async, [this, scene = op.name] {
        Read read;
        try {
            read.doc = loader_.read(scene, read.error);
        } catch (const std::bad_alloc&) {
            read.error = loader_.fileName(scene) + ": not enough memory to read it";
        }
        return read;
    });
    ops_.push_back(std::move(op));
}

void SceneBuilder::unloadInBackground(std::string_view name) {
    // A load of the scene not finished yet is called off; the unload itself still comes, for a
    // scene that was loaded before.
    for (auto& op : ops_) {
        if (op.load && op.name == name) op.cancelled = true;
    }
    Op op;
    op.name = std::string(name);
    op.load = false;
    op.framesLeft = pace_.framesBeforeDone;
    ops_.push_back(std::move(op));
}

void SceneBuilder::retire(Op& op) {
    if (op.read.valid()) abandoned_.push_back(std::move(op.read));
    op.build.reset();
}

void SceneBuilder::cancelAll() {
    for (auto& op : ops_) retire(op);
    ops_.clear();
}

void SceneBuilder::advance() {
    std::erase_if(abandoned_, [](const std::future<Read>& read) { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (ops_.empty()) return;
    std::size_t budget = pace_.objectsPerFrame;
    // Ops asked for during this advance (by the hooks of a scene shown now) wait for the next one;
    // they may move the list, so ops are reached by index.
    const std::size_t count = ops_.size();
    std::vector<bool> done(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        done[i] = step(i, budget);
    }
    std::vector<Op> kept;
    kept.reserve(ops_.size());
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (i >= count || !done[i]) kept.push_back(std::move(ops_[i]));
    }
    ops_ = std::move(kept);
}

bool SceneBuilder::step(std::size_t index, std::size_t& budget) {
    Op& op = ops_[index];
    if (op.cancelled) {
        // What was built of it was never shown: it goes without a hook.
        if (op.build) graph_.unloadSlot(op.name);
        retire(op);
        return true;
    }
    if (op.framesLeft > 1) {
        --op.framesLeft;
        return false;
    }
    if (!op.load) {
        if (op.name != graph_.currentScene()) graph_.unloadSlot(op.name);
        return true;
    }
    if (!op.build) {
        Read read = op.read.get();
        if (!read.doc) {
            log_.error(read.error);
            return true;
        }
        // A scene already loaded, or being built by an earlier load, is not loaded twice.
        const bool twice = graph_.hasSlot(op.name) || std::any_of(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(index),
                                                                     [&](const Op& other) { return other.build && other.name == op.name; });
        if (twice) return true;
        op.build = begin(*read.doc, true);
        op.build->owned = std::move(read.doc);
    }
    if (budget == 0) return false;
    // Showing the scene runs its hooks, which may ask for more loads: the op is found again after.
    std::unique_ptr<Build> build = std::move(op.build);
    if (buildSome(*build, budget)) return true;
    ops_[index].build = std::move(build);
    return false;
}

}  // namespace engine
