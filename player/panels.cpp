/*
 * Draws the player's ImGui windows over the running world and turns clicks in them into calls on
 * the world and lines for the recording. The services half shows ads, banners, the consent form
 * and short notes, keeping its counts and the note's countdown between frames. The tools half
 * draws the object tree, the inspector, the frame figures and the scenario log. The tree hands a
 * clicked object to pick, the inspector reads picked_, and its edits go through edit to runLine,
 * with the outcome kept in lastProblem_. All of it must run once per frame, inside an open ImGui
 * frame, and the recorder may be null.
 */
#include "player/panels.hpp"

#include <imgui.h>

#include <algorithm>

#include "engine/frame/world.hpp"
#include "engine/scenario/language.hpp"
#include "engine/scenario/lookup.hpp"
#include "engine/scenario/printing.hpp"
#include "engine/scenario/values.hpp"
#include "player/canvas.hpp"
#include "player/recorder.hpp"

namespace player {
namespace {

// The reward a person earns by watching a rewarded ad to its end, as the network's test unit pays it.
constexpr const char* kRewardType = "coins";
constexpr double kRewardAmount = 5000.0;
// Counted in calls to services, not in seconds, so the time a note stays up follows the frame
// rate: 3 seconds at 60 frames a second.
constexpr int kToastFrames = 180;

// Opens a window and leaves it open, so the caller must end it with ImGui::End. The pivot of 0.5,
// 0.5 puts the window's middle, not its corner, on the point: 960, 540 for a 1920 by 1080 view.
// Setting the position always keeps it there as the content resizes it.
void centred(const char* name, int width, int height) {
    ImGui::SetNextWindowPos({static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
}

// A null recorder means nothing is being recorded; the click still acts on the world.
void steer(Recorder* recorder, const char* line) {
    if (recorder) recorder->input(line);
}

}  // namespace

void Panels::services(engine::World& world, Recorder* recorder, int width, int height) {
    auto& ads = world.adsStandin();
    if (const auto showing = ads.showing()) {
        const bool rewarded = *showing == engine::AdKind::Rewarded;
        // The background list is painted behind the ImGui windows, so the shade dims the game but
        // not the ad's own buttons.
        ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, {static_cast<float>(width), static_cast<float>(height)}, IM_COL32(0, 0, 0, 160));
        centred(rewarded ? "Rewarded ad" : "Interstitial ad", width, height);
        ImGui::TextUnformatted(rewarded ? "A rewarded ad covers the screen." : "An interstitial ad covers the screen.");
        // Earning the reward leaves closing to the other button, so a recording can hold a reward
        // line followed by a close line, or a close line alone.
        if (rewarded && ImGui::Button("Watch to the end (earn the reward)")) {
            ads.rewardShowing(kRewardType, kRewardAmount);
            if (recorder) recorder->input(std::string("ads reward ") + kRewardType + " " + decimal(kRewardAmount));
        }
        if (ImGui::Button("Close the ad")) {
            ads.closeShowing();
            steer(recorder, "ads close");
        }
        ImGui::End();
    }
    for (const auto& banner : ads.banners()) {
        if (!banner.visible) continue;
        // The strip keeps its share of the view: 50 pixels at a height of 1080, about 33 at 720.
        // The text offsets below are not scaled.
        const float h = 50.0f * static_cast<float>(height) / 1080.0f;
        const bool top = banner.position == platform::AdPosition::Top;
        const float y = top ? 0.0f : static_cast<float>(height) - h;
        // The foreground list is painted over the ImGui windows, so a banner stays visible even
        // where a window overlaps it.
        auto* draw = ImGui::GetForegroundDrawList();
        draw->AddRectFilled({static_cast<float>(width) * 0.3f, y}, {static_cast<float>(width) * 0.7f, y + h}, IM_COL32(250, 250, 235, 255));
        draw->AddText({static_cast<float>(width) * 0.3f + 8.0f, y + 4.0f}, IM_COL32(30, 30, 30, 255), "Banner ad (test unit)");
    }
    auto& consent = world.consentStandin();
    if (consent.formShowing()) {
        centred("Consent", width, height);
        ImGui::TextUnformatted("This game asks for your consent to personalised ads.");
        if (ImGui::Button("Consent")) {
            consent.answerNextForm(engine::ConsentAnswer::Obtain);
            steer(recorder, "consent answer obtain");
        }
        ImGui::SameLine();
        if (ImGui::Button("Close the form")) {
            consent.answerNextForm(engine::ConsentAnswer::Dismiss);
            steer(recorder, "consent answer dismiss");
        }
        ImGui::End();
    }
    // A share (a send intent) and an opened link: a short note, as the phone's share sheet or
    // browser would take over.
    const std::size_t intents = world.androidStandin().intentCount();
    // Compares a running count with the one kept from the last call, so a share raises its note
    // once and not on each frame. Several shares between two calls give a single note.
    if (intents > intentsSeen_) {
        toast_ = "Shared through the phone's share sheet";
        toastFrames_ = kToastFrames;
    }
    // Stored even when the count has not risen, so if it ever drops, the next share is still
    // noticed.
    intentsSeen_ = intents;
    const auto& links = world.linksStandin().opened();
    // Comes after the share check and writes the same toast_, so when both happen in one frame the
    // link's note is the one shown. Only the newest link is named.
    if (links.size() > linksSeen_) {
        toast_ = "Opened " + links.back();
        toastFrames_ = kToastFrames;
    }
    linksSeen_ = links.size();
    // The count drops before drawing, so a note set just above is drawn in this call and the
    // following 179. A newer note replaces the text and restarts the count.
    if (toastFrames_ > 0) {
        --toastFrames_;
        ImGui::SetNextWindowPos({static_cast<float>(width) * 0.5f, static_cast<float>(height) - 40.0f}, ImGuiCond_Always, {0.5f, 1.0f});
        ImGui::Begin("##toast", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
        ImGui::TextUnformatted(toast_.c_str());
        ImGui::End();
    }
}

// Returns an empty string on success, otherwise the reason for the inspector to show. An unset
// runLine refuses the edit. The line is recorded only after runLine accepts it, so a refused value
// never reaches the recording.
std::string Panels::edit(Recorder* recorder, const std::string& path, const std::string& field, const std::string& value) {
    if (!runLine) return "fields cannot be edited while a scenario plays";
    // As a scene file sets it: the scenario's `set`, which the recording keeps too.
    const std::string line = "set " + path + " " + field + " " + value;
    std::string problem = runLine(line);
    if (problem.empty() && recorder) recorder->input(line);
    return problem;
}

void Panels::assetCombo(engine::World& world, Recorder* recorder, const platform::SceneObject& object, const std::string& path,
                        const std::string& key, const platform::FieldInfo& field, const std::string& shown) {
    ImGui::SetNextItemWidth(160.0f);
    // BeginCombo is true only while the list is open, and EndCombo may be called only then. The
    // early return also avoids collecting the asset names on frames when the list is closed.
    if (!ImGui::BeginCombo("##asset", shown.c_str())) return;
    std::vector<std::string> choices{"none"};
    if (const engine::SceneAssets* assets = world.sceneAssets(object)) {
        // Names are quoted as scenario text while none stays bare, since the choice is pasted
        // unchanged into the set line. The highlighted entry is the one whose text equals the
        // shown value exactly.
        for (const std::string& name : assets->names(field.type.kind)) choices.push_back(engine::scenario::quoteText(name));
    }
    for (const std::string& choice : choices) {
        if (ImGui::Selectable(choice.c_str(), choice == shown)) {
            const std::string problem = edit(recorder, path, key, choice);
            lastProblem_ = problem.empty() ? "set " + key : problem;
        }
    }
    ImGui::EndCombo();
}

// Draws one object's row, then calls itself for the children if the row is open. Destroyed
// children are skipped both here and when deciding whether the row gets an arrow.
void Panels::tree(engine::World& world, platform::SceneObject& object) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    bool hasChildren = false;
    for (const auto* child : object.children()) hasChildren = hasChildren || !child->destroyed();
    if (!hasChildren) flags |= ImGuiTreeNodeFlags_Leaf;
    if (picked_.getIfAlive() == &object) flags |= ImGuiTreeNodeFlags_Selected;
    if (!object.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
    // The object's address is the row's ImGui id, so objects sharing a name still open and close
    // separately. The name goes through a format of its own, so a percent sign in it is harmless.
    const bool open = ImGui::TreeNodeEx(static_cast<void*>(&object), flags, "%s", object.name().c_str());
    if (!object.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the row; a click elsewhere on it picks the object.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) pick(&object);
    // A closed row pushed nothing, so it must return before TreePop.
    if (!open) return;
    for (auto* child : object.children()) {
        if (!child->destroyed()) tree(world, *child);
    }
    ImGui::TreePop();
}

void Panels::inspector(engine::World& world, Recorder* recorder) {
    // Asked anew every frame, because the object may have gone since it was picked.
    platform::SceneObject* object = picked_.getIfAlive();
    if (!object || object->destroyed()) {
        ImGui::TextUnformatted("Pick an object in the tree, or click one in the world.");
        return;
    }
    const std::string path = findablePath(world, *object);
    ImGui::Text("%s", path.c_str());
    ImGui::Text("%s, tag %s", object->activeInHierarchy() ? "visible" : "hidden", object->tag().c_str());
    // Draws a small button on the same line that records an expectation about the object's present
    // state. The id comes from what is expected, since many buttons share one label and ImGui
    // would otherwise mix them up. Without a recorder a click does nothing; when no expectation
    // can be made, the reason is shown instead.
    auto expectButton = [&](const char* label, const std::string& what) {
        ImGui::SameLine();
        ImGui::PushID(what.c_str());
        if (ImGui::SmallButton(label) && recorder) {
            std::string why;
            if (auto line = expectationOf(world, *object, what, why)) {
                recorder->expect(*line);
                lastProblem_ = "added: expect " + *line;
            } else {
                lastProblem_ = why;
            }
        }
        ImGui::PopID();
    };
    expectButton("expect", "visible");
    const platform::Vec3 p = object->position();
    ImGui::Text("position %s %s %s", decimal(p.x).c_str(), decimal(p.y).c_str(), decimal(p.z).c_str());
    expectButton("expect", "position");
    ImGui::Separator();
    for (const auto& component : object->components()) {
        if (component->destroyed()) continue;
        ImGui::TextWrapped("%s", engine::scenario::describeComponent(*component).c_str());
        if (dynamic_cast<const platform::TextLabel*>(component.get())) expectButton("expect text", "text");
        // A behaviour's fields and an engine component's settings alike, by the names scene files give them.
        const platform::ClassInfo* info = engine::scenario::fieldsOf(*component);
        if (!info) continue;
        // Its enabled flag first, which every component takes in a scene file.
        std::vector<const platform::FieldInfo*> fields{engine::scenario::fieldOf(*info, "enabled")};
        // Must loop by reference: the enabled field is recognised by its address, so that a class
        // which lists it itself does not show it twice.
        for (const auto& field : info->fields) {
            if (&field != fields.front()) fields.push_back(&field);
        }
        for (const platform::FieldInfo* each : fields) {
            const platform::FieldInfo& field = *each;
            const std::string key = info->name + "." + field.name;
            const std::string value = shownField(field, *component);
            ImGui::BulletText("%s = %s", field.name.c_str(), value.c_str());
            // A value no line can write (an asset, a list of records) is shown, not expected or edited.
            if (!engine::scenario::scriptsWrite(field.type)) continue;
            expectButton("expect", key);
            // Fields without a setter are read-only here, apart from the shared enabled field.
            // With no runLine, no edit controls are drawn at all.
            if (!runLine || (!field.set && each != &engine::scenario::enabledField())) continue;
            ImGui::SameLine();
            ImGui::PushID(key.c_str());
            if (engine::SceneAssets::holdsAssets(field.type.kind)) {
                // An asset is one of the object's scene's of that type, or none: picked from a list.
                assetCombo(world, recorder, *object, path, key, field, value);
                ImGui::PopID();
                continue;
            }
            if (ImGui::SmallButton("edit")) {
                editing_ = key;
                // The copy writes no terminator, so the buffer is zeroed first and its last byte
                // is left out of the copy.
                edit_.fill('\0');
                value.copy(edit_.data(), edit_.size() - 1);
            }
            // editing_ holds one key, so opening another field's editor closes this one. The input
            // reports true only on Enter; until then the typed text stays in edit_ and the world
            // is unchanged.
            if (editing_ == key &&
                ImGui::InputText("##value", edit_.data(), edit_.size(), ImGuiInputTextFlags_EnterReturnsTrue)) {
                const std::string problem = edit(recorder, path, key, edit_.data());
                lastProblem_ = problem.empty() ? "set " + key : problem;
                // The editor closes whether or not the value was accepted; a refusal shows at the
                // foot of the window.
                editing_.clear();
            }
            ImGui::PopID();
        }
    }
    if (!recorder) ImGui::TextDisabled("Not recording: start with --record FILE to add expectations.");
    if (!lastProblem_.empty()) ImGui::TextWrapped("%s", lastProblem_.c_str());
}

void Panels::tools(engine::World& world, Recorder* recorder, const FrameTimes& times, WatchState& watch) {
    if (!showTools) return;
    ImGui::SetNextWindowPos({10, 380}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({300, 320}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Objects");
    std::vector<std::string> scenes = world.loadedScenes();
    // The persistent scene is added by hand so that its objects get a branch after the loaded
    // scenes.
    scenes.emplace_back(engine::World::kPersistentScene);
    for (const std::string& scene : scenes) {
        if (!ImGui::TreeNodeEx(scene.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        for (auto* root : world.roots(scene)) {
            if (!root->destroyed()) tree(world, *root);
        }
        ImGui::TreePop();
    }
    ImGui::End();

    ImGui::SetNextWindowPos({320, 380}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({420, 320}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Inspector");
    inspector(world, recorder);
    ImGui::End();

    // The pivot of 1, 0 measures from the window's right edge, leaving a gap of 10 pixels whatever
    // its width. It applies only on first use, so the window can be moved afterwards.
    ImGui::SetNextWindowPos({ImGui::GetIO().DisplaySize.x - 10.0f, 10.0f}, ImGuiCond_FirstUseEver, {1.0f, 0.0f});
    ImGui::Begin("Frame", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::Text("frame %lld, scene %s", static_cast<long long>(times.frame), world.currentScene().c_str());
    ImGui::Text("game %.2f ms  collect %.2f ms  draw %.2f ms", times.game, times.collect, times.draw);
    ImGui::Text("%zu boxes, %zu spheres", times.boxes, times.spheres);
    // The engine's last frame, phase by phase.
    const auto& phases = world.phaseSeconds();
    // Starts just above zero so the division below holds when every phase took no time. Bars are
    // relative to the slowest phase: with phases of 2 and 4 ms, the first fills half and the
    // second all.
    double longest = 1e-9;
    for (const double s : phases) longest = std::max(longest, s);
    for (int phase = 0; phase < engine::World::kPhases; ++phase) {
        const double ms = phases[static_cast<std::size_t>(phase)] * 1000.0;
        ImGui::ProgressBar(static_cast<float>(phases[static_cast<std::size_t>(phase)] / longest), {120.0f, 0.0f}, "");
        ImGui::SameLine();
        ImGui::Text("%d %s %.3f ms", phase + 1, engine::World::phaseName(phase), ms);
    }
    ImGui::Text("time scale %.2f  volume %.2f", static_cast<double>(world.time().timeScale()), static_cast<double>(world.audio().volume()));
    ImGui::Checkbox("paused (F5)", &watch.paused);
    ImGui::SameLine();
    if (ImGui::Button("step (F6)")) watch.stepOnce = true;
    // On the logarithmic scale each doubling takes equal room, so normal speed sits two fifths of
    // the way along, two doublings up from 0.25 out of five.
    ImGui::SliderFloat("speed", &watch.speed, 0.25f, 8.0f, "%.2fx", ImGuiSliderFlags_Logarithmic);
    ImGui::End();

    if (watch.watching) {
        ImGui::SetNextWindowPos({750, 380}, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize({520, 320}, ImGuiCond_FirstUseEver);
        ImGui::Begin("Scenario");
        for (const std::string& line : watch.narration) {
            // Chosen by text alone: any line containing this word is drawn in red.
            const bool bad = line.find("expected") != std::string::npos;
            if (bad) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 110, 110, 255));
            ImGui::TextUnformatted(line.c_str());
            if (bad) ImGui::PopStyleColor();
        }
        // Follows new lines only while the view is already at the bottom, so scrolling up to read
        // is not undone.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
        ImGui::End();
    }
}

}  // namespace player
