#pragma once
// The scene's own components: text labels and buttons.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/component_kinds.hpp"
#include "platform/binder.hpp"
#include "platform/components.hpp"

namespace engine {

// The table of kinds (component_kinds.cpp) binds their designer settings; each `copyFrom` copies
// what a spawned copy keeps.

class TextLabelComponent final : public platform::TextLabel, public EngineComponent {
public:
    const std::string& text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    void copyFrom(const platform::Component& original, const Remap& remap);

private:
    std::string text_;
};

class ButtonComponent final : public platform::Button, public EngineComponent {
public:
    // A handler bound in the scene: an operation of a behaviour, with its argument.
    using SceneHandler = platform::SceneHandler;
    struct CodeHandler {
        platform::Ref<platform::Behaviour> owner;
        std::function<void(platform::Behaviour&)> run;
    };

    void bindCode(platform::Ref<platform::Behaviour> owner, std::function<void(platform::Behaviour&)> handler) override;
    void clearCodeHandlers() override { codeHandlers_.clear(); }
    void copyFrom(const platform::Component& original, const Remap& remap);

    std::vector<SceneHandler>& sceneHandlers() { return sceneHandlers_; }
    const std::vector<SceneHandler>& sceneHandlers() const { return sceneHandlers_; }
    const std::vector<CodeHandler>& codeHandlers() const { return codeHandlers_; }
    bool interactable = true;

private:
    std::vector<SceneHandler> sceneHandlers_;
    std::vector<CodeHandler> codeHandlers_;
};

// The scene's own kinds (TextLabel, Button), which the table of kinds starts with.
void addSceneKinds(ComponentKinds& kinds);

}  // namespace engine
