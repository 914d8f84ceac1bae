#include "engine/scene/components.hpp"

#include "platform/runtime.hpp"

namespace engine {

void HeadlessTextLabel::copyFrom(const platform::Component& original, const Remap&) {
    text_ = static_cast<const HeadlessTextLabel&>(original).text_;
}

void HeadlessButton::bindCode(platform::Ref<platform::Behaviour> owner, std::function<void(platform::Behaviour&)> handler) {
    codeHandlers_.clear();
    codeHandlers_.push_back({std::move(owner), std::move(handler)});
}

void HeadlessButton::copyFrom(const platform::Component& original, const Remap& remap) {
    const auto& from = static_cast<const HeadlessButton&>(original);
    interactable = from.interactable;
    sceneHandlers_.clear();
    for (const auto& handler : from.sceneHandlers_) {
        sceneHandlers_.push_back({remap(handler.target), handler.op, handler.arg});
    }
    // Handlers added by code belong to the original's run, not to the copy.
}

namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

void bindTextLabel(Binder<HeadlessTextLabel>& b) {
    b.property("text", [](const HeadlessTextLabel& c) { return c.text(); },
               [](HeadlessTextLabel& c, std::string text) { c.setText(std::move(text)); });
}

std::string describeTextLabel(const Component& c, Show show) {
    std::string text(1, ' ');
    text += show(FieldValue{static_cast<const HeadlessTextLabel&>(c).text()});
    return text;
}

void bindButton(Binder<HeadlessButton>& b) {
    b.field("interactable", &HeadlessButton::interactable)
        .property("onClick", [](const HeadlessButton& c) { return platform::SceneEvent{c.sceneHandlers(), nullptr}; },
                  [](HeadlessButton& c, platform::SceneEvent event) { c.sceneHandlers() = std::move(event.handlers); });
}

std::string describeButton(const Component& c, Show show) {
    const auto& button = static_cast<const HeadlessButton&>(c);
    std::string text = button.interactable ? "" : " (not interactable)";
    for (const auto& handler : button.sceneHandlers()) {
        const auto* target = dynamic_cast<const platform::Behaviour*>(handler.target.getIfAlive());
        text += ", on click ";
        text += target ? target->classInfo().name : std::string("(gone)");
        text += '.';
        text += handler.op->name;
        if (handler.op->arg.kind != platform::ValueKind::None) {
            text += ' ';
            text += show(handler.arg);
        }
    }
    if (!button.codeHandlers().empty()) text += ", and a handler bound in code";
    return text;
}

}  // namespace

void addSceneKinds(ComponentKinds& kinds) {
    kinds.add<HeadlessTextLabel>("TextLabel", bindTextLabel).describe = describeTextLabel;
    kinds.add<HeadlessButton>("Button", bindButton).describe = describeButton;
}

}  // namespace engine
