#pragma once
// `print`: the wallet, the stored settings, the log, the loaded scenes, or one object with its
// state and components, written to the runner's output.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings/save_store.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/language.hpp"

namespace engine::scenario {

// A stored value as scripts write it: 250, "text".
std::string showSetting(const SaveStore::Value& value);

// One component as `print` shows it: its kind, "(disabled)", and its fields or settings.
std::string describeComponent(const platform::Component& component);

Outcome printWallet(Context& context, const std::vector<const platform::StaticInfo*>& fields);
Outcome printSettings(Context& context);
Outcome printLog(Context& context);
Outcome printScene(Context& context);  // templates marked "(template)"
// The links the game opened in this run, and the send intents started and failed.
Outcome printLinks(Context& context);
Outcome printIntents(Context& context);
Outcome printObject(Context& context, const platform::SceneObject& object);

}  // namespace engine::scenario
