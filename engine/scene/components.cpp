/*
 * Gives text labels and buttons their entries in the table of kinds: how their settings are read
 * and set, what a spawned copy keeps and what `print` shows. A button holds two lists of click
 * handlers: the scene's, which are a setting and are copied, and those from code, which are
 * neither. addSceneKinds ties the functions to the kinds, and the table's `add` picks up copyFrom
 * by itself.
 */
#include "engine/scene/components.hpp"

#include "platform/runtime.hpp"

namespace engine {

void TextLabelComponent::copyFrom(const platform::Component& original, const Remap&) {
    text_ = static_cast<const TextLabelComponent&>(original).text_;
}

void ButtonComponent::bindCode(platform::Ref<platform::Behaviour> owner, std::function<void(platform::Behaviour&)> handler) {
    // A new handler replaces the one before, so a button holds at most one from code; the scene's
    // handlers stay.
    codeHandlers_.clear();
    codeHandlers_.push_back({std::move(owner), std::move(handler)});
}

void ButtonComponent::copyFrom(const platform::Component& original, const Remap& remap) {
    const auto& from = static_cast<const ButtonComponent&>(original);
    interactable = from.interactable;
    sceneHandlers_.clear();
    for (const auto& handler : from.sceneHandlers_) {
        // `remap` turns a target inside the copied hierarchy into its counterpart and leaves
        // others as they are.
        sceneHandlers_.push_back({remap(handler.target), handler.op, handler.arg});
    }
    // Handlers added by code belong to the original's run, not to the copy.
}

namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

void bindTextLabel(Binder<TextLabelComponent>& b) {
    b.property("text", [](const TextLabelComponent& c) { return c.text(); },
               [](TextLabelComponent& c, std::string text) { c.setText(std::move(text)); });
}

std::string describeTextLabel(const Component& c, Show show) {
    std::string text(1, ' ');
    text += show(FieldValue{static_cast<const TextLabelComponent&>(c).text()});
    return text;
}

void bindButton(Binder<ButtonComponent>& b) {
    b.field("interactable", &ButtonComponent::interactable)
        .property("onClick", [](const ButtonComponent& c) { return platform::SceneEvent{c.sceneHandlers(), nullptr}; },
                  [](ButtonComponent& c, platform::SceneEvent event) { c.sceneHandlers() = std::move(event.handlers); });
}

std::string describeButton(const Component& c, Show show) {
    const auto& button = static_cast<const ButtonComponent&>(c);
    std::string text = button.interactable ? "" : " (not interactable)";
    for (const auto& handler : button.sceneHandlers()) {
        // For a dead target the cast gets null and gives null, hence "(gone)". A live Door with
        // operation open and no argument shows as ", on click Door.open".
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
    // Neither kind names a system, so the frame leaves them alone.
    kinds.add<TextLabelComponent>("TextLabel", bindTextLabel).describe = describeTextLabel;
    kinds.add<ButtonComponent>("Button", bindButton).describe = describeButton;
}

}  // namespace engine
