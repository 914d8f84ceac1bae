// cityline-player: the game in a desktop window. It plays a scene with keyboard and mouse, or
// watches a scenario play (`--watch FILE`), and can record the session as a scenario, take a
// screenshot after some frames, and play a script of window events (see events.hpp).

#include <SDL.h>
#include <imgui.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

// Must stand before the GL header, which declares the prototypes of extension functions only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/runner.hpp"
#include "engine/scenario/script.hpp"
#include "engine/session/session.hpp"
#include "game/register_game.hpp"
#include "player/canvas.hpp"
#include "player/events.hpp"
#include "player/panels.hpp"
#include "player/recorder.hpp"
#include "player/scene_view.hpp"
#include "player/window.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace player {
namespace {

// The command line's values, with the defaults for what is not given. For screenshot, script,
// record, log, layout and watch, an empty string means the feature is off.
struct Options {
    std::string scene;
    std::string data = CITYLINE_DATA_DIR;
    std::string saveDir;
    int width = 1280;
    int height = 720;
    int fps = engine::EngineConfig::kDefaultFps;
    std::uint64_t seed = engine::EngineConfig::kDefaultSeed;
    std::int64_t frames = -1;  // quit after this many frames (-1: when the window closes)
    std::string screenshot;
    std::string script;
    std::string record;
    std::string log;
    std::string layout;
    std::string watch;
    bool unpaced = false;
    bool stats = false;
    bool tools = true;
    bool close = false;  // a watched scenario's window closes when it ends
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Narration of a watched scenario: each line into the window's list and on to standard output.
class NarrationBuffer : public std::stringbuf {
public:
    // Keeps a reference, so the list must outlive the buffer.
    explicit NarrationBuffer(std::deque<std::string>& lines) : lines_(lines) {}

protected:
    // Runs when the stream is flushed, not at each write, so narration reaches the window's list
    // only then. Beyond 400 lines the oldest is dropped for each new one.
    int sync() override {
        std::string all = str();
        std::size_t from = 0;
        for (std::size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', from)) {
            std::string line = all.substr(from, at - from);
            std::cout << line << '\n';
            lines_.push_back(std::move(line));
            if (lines_.size() > kKept) lines_.pop_front();
            from = at + 1;
        }
        str(all.substr(from));
        std::cout.flush();
        return 0;
    }

private:
    static constexpr std::size_t kKept = 400;
    std::deque<std::string>& lines_;
};

// Holds the window and everything that lasts for a run, in one of two modes. In play the loop here
// steps the world; in watch the scenario runner steps it and calls back for drawing and events.
// Both share handle, draw, finishFrame and pace.
class Player {
public:
    // Members are built in declaration order, so options_ is ready when window_ reads its size
    // from it. The parameter has been moved from by then and must not be read.
    Player(const platform::Registry& registry, Options options)
        : registry_(registry), options_(std::move(options)), window_("Cityline", options_.width, options_.height) {
        panels_.showTools = options_.tools;
    }

    int play();
    int watch();
    // With --stats: the mean time per frame of the game and of the drawing.
    void printStats() const;

private:
    engine::EngineConfig config() const {
        engine::EngineConfig config;
        config.scenesDir = fs::path(options_.data) / "scenes";
        config.saveDir = options_.saveDir;
        config.firstScene = game::kFirstScene;
        config.fps = options_.fps;
        config.seed = options_.seed;
        return config;
    }
    void writeLogLine(const engine::LogLine& line) {
        if (log_.is_open()) log_ << engine::formatLogLine(line) << '\n';
    }
    // True also when no log was asked for; false makes play and watch return 2 before anything
    // starts.
    bool openLog() {
        if (options_.log.empty()) return true;
        log_.open(options_.log, std::ios::trunc);
        if (!log_) std::cerr << "--log: cannot write " << options_.log << '\n';
        return static_cast<bool>(log_);
    }
    void injectScript(engine::World& world);
    void handle(engine::World& world, const SDL_Event& event);
    void click(engine::World& world, platform::Vec2 point);
    void draw(engine::World& world);
    bool finishFrame(engine::World& world);
    void pace(engine::World& world);
    bool writeLayout(engine::World& world, std::string& why) const;
    int finish(engine::Session& session);

    // Owned by main, which must keep it alive longer than the player.
    const platform::Registry& registry_;
    Options options_;
    Window window_;
    // Created at the first draw. It stands after window_, so it is destroyed before the window.
    std::optional<SceneRenderer> renderer_;
    Panels panels_;
    // Serves play as well as watch: its pause, single step and speed apply to both.
    WatchState watchState_;
    FrameTimes times_;
    std::optional<Recorder> recorder_;
    std::vector<ScriptEvent> script_;
    // Index of the first script event not yet injected; it only moves forward, which relies on the
    // script being sorted by frame.
    std::size_t nextEvent_ = 0;
    // Frames stepped by play, or seen by watch. Script events and --frames are measured against
    // it. It can differ from drawn_: a paused frame is drawn repeatedly, and a fast watch skips
    // drawing some.
    std::int64_t stepped_ = 0;
    bool quit_ = false;
    // The exit status: 0 until something fails, then 2. Later successes do not reset it.
    int status_ = 0;
    Clock::time_point nextFrameAt_ = Clock::now();
    std::ofstream log_;
    std::vector<platform::Vec2> deferredClicks_;
    // Totals for --stats.
    double totalGame_ = 0, totalCollect_ = 0, totalDraw_ = 0;
    std::int64_t drawn_ = 0;
};

// Puts the due events into SDL's queue, so they take the same path through handle as a person's
// input. An event of frame 3 goes in after three steps and before the fourth. While play is paused
// stepped_ stands still, so later events wait. Expect and edit act at once instead of being
// queued, and a failure there or in a click on a path ends the run with status 2.
void Player::injectScript(engine::World& world) {
    for (; nextEvent_ < script_.size() && script_[nextEvent_].frame <= stepped_; ++nextEvent_) {
        const ScriptEvent& e = script_[nextEvent_];
        SDL_Event event{};
        switch (e.kind) {
            case ScriptEvent::Kind::KeyDown:
            case ScriptEvent::Kind::KeyUp:
                event.type = e.kind == ScriptEvent::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
                event.key.state = e.kind == ScriptEvent::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
                event.key.keysym.sym = e.key;
                event.key.keysym.scancode = SDL_GetScancodeFromKey(e.key);
                SDL_PushEvent(&event);
                break;
            case ScriptEvent::Kind::ClickAt:
            case ScriptEvent::Kind::ClickOn: {
                platform::Vec2 at{e.x, e.y};
                if (e.kind == ScriptEvent::Kind::ClickOn) {
                    // Laid out afresh, because the canvas may have changed since the last draw. An
                    // element on the path wins over a scene object on the same path, which is
                    // looked for only through the camera.
                    const CanvasLayout layout = layoutCanvas(world, window_.width(), window_.height());
                    const auto item = std::find_if(layout.items.begin(), layout.items.end(), [&](const CanvasItem& i) { return i.path == e.path; });
                    platform::SceneObject* object = world.find(e.path);
                    if (item != layout.items.end()) {
                        at = {item->rect.x + item->rect.w * 0.5f, item->rect.y + item->rect.h * 0.5f};
                    } else if (!object || !project(mainView(world, window_.width(), window_.height()), object->position(), window_.width(),
                                                   window_.height(), at)) {
                        std::cerr << options_.script << ":" << e.line << ": expected an element or an object in view on '" << e.path
                                  << "', got none\n";
                        status_ = 2;
                        quit_ = true;
                        return;
                    }
                }
                // A whole click, press and release, as a mouse sends it; handle acts on the press
                // alone.
                for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                    SDL_Event mouse{};
                    mouse.type = type;
                    mouse.button.button = SDL_BUTTON_LEFT;
                    mouse.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                    mouse.button.clicks = 1;
                    // SDL gives the mouse in whole pixels, so a centre at 412.5 becomes 413.
                    mouse.button.x = static_cast<Sint32>(std::lround(at.x));
                    mouse.button.y = static_cast<Sint32>(std::lround(at.y));
                    SDL_PushEvent(&mouse);
                }
                break;
            }
            case ScriptEvent::Kind::Expect: {
                platform::SceneObject* object = world.find(e.path);
                // Preset for the missing object, since expectationOf is not called without one.
                std::string why = "no object at '" + e.path + "'";
                std::optional<std::string> line = object ? expectationOf(world, *object, e.what, why) : std::nullopt;
                if (!line || !recorder_) {
                    std::cerr << options_.script << ":" << e.line << ": expected " << (recorder_ ? why : "--record FILE for expect") << '\n';
                    status_ = 2;
                    quit_ = true;
                    return;
                }
                recorder_->expect(*line);
                break;
            }
            case ScriptEvent::Kind::Edit: {
                // An empty answer means the edit was made; any other text is the reason it was
                // not. Without a recording the panel gets null and the edit is not recorded.
                const std::string problem = panels_.edit(recorder_ ? &*recorder_ : nullptr, e.path, e.what, e.value);
                if (!problem.empty()) {
                    std::cerr << options_.script << ":" << e.line << ": " << problem << '\n';
                    status_ = 2;
                    quit_ = true;
                    return;
                }
                break;
            }
            case ScriptEvent::Kind::Quit:
                // Queued rather than setting quit_ directly, so it takes the same way out as
                // closing the window, behind the events already queued.
                event.type = SDL_QUIT;
                SDL_PushEvent(&event);
                break;
        }
    }
}

// Offers the point to the canvas first, and only when no button takes it does it become a touch
// and a pointer-down in the scene. Each action is queued on the world for a later step, and the
// same action goes to the recorder if there is one.
void Player::click(engine::World& world, platform::Vec2 point) {
    if (recorder_ && recorder_->frameTaken()) {
        // This frame already handles a click: the next one handles this.
        deferredClicks_.push_back(point);
        return;
    }
    const CanvasLayout layout = layoutCanvas(world, window_.width(), window_.height());
    if (const CanvasItem* item = layout.buttonAt(point)) {
        // The button may be gone or the world may refuse the click; in both cases the click goes
        // on as a touch of the scene.
        if (platform::Button* button = item->target.getIfAlive(); button && world.queueClick(*button)) {
            if (recorder_) recorder_->press(item->path);
            return;
        }
    }
    // A touch of the screen, and a pointer-down on the collider the camera's ray through it meets.
    platform::Vec2 headless = toHeadless(point, window_.width(), window_.height());
    // The live game must use the very number the recording holds. With more digits here than in
    // the file, the ray could meet another collider in the replay.
    headless = {std::stof(decimal(headless.x)), std::stof(decimal(headless.y))};  // as the recording writes it
    world.engineInput().queueTouch(headless);
    if (recorder_) recorder_->input("touch " + decimal(headless.x) + " " + decimal(headless.y));
    // The touch is queued whether or not the ray meets anything; only the pointer-down needs a
    // live collider.
    if (const auto hit = world.raycastFromScreen(headless)) {
        if (const platform::Collider* collider = hit->collider.getIfAlive()) {
            platform::SceneObject& object = collider->gameObject();
            world.queuePointerDown(object);
            panels_.pick(&object);
            if (recorder_) recorder_->pointerDown(findablePath(world, object));
        }
    }
}

// Sorts one window event into player control, game input or nothing. It does not step the game:
// keys and clicks are queued for the next step.
void Player::handle(engine::World& world, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            const SDL_Keycode key = event.key.keysym.sym;
            // The player's own keys come before the test of ImGui's focus, so they work while a
            // text box is being typed in. They have no engine code, so they go no further than the
            // check below.
            if (down && key == SDLK_F1) panels_.showTools = !panels_.showTools;
            if (down && key == SDLK_F5) watchState_.paused = !watchState_.paused;
            if (down && key == SDLK_F6) watchState_.stepOnce = true;
            // A held key makes SDL send repeated downs; the game gets only the first. Keys that
            // ImGui wants stay with its text boxes.
            if (event.key.repeat || window_.imguiWantsKeys()) break;
            const int code = engineKey(key);
            if (code < 0) break;
            world.engineInput().queueKey(code, down);
            if (recorder_) recorder_->input(std::string("key ") + (down ? "down " : "up ") + std::string(engine::keyName(code)));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // A press over a tool window belongs to that window and must not also click the game
            // behind it.
            if (event.button.button != SDL_BUTTON_LEFT ||
                window_.imguiCovers(static_cast<float>(event.button.x), static_cast<float>(event.button.y))) {
                break;
            }
            click(world, {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
            break;
        default:
            break;
    }
}

// Draws the scene, then the canvas and the panels over it, but does not present: finishFrame or
// the screenshot command does that, so a screenshot can be taken in between. Collecting and
// drawing are timed apart.
void Player::draw(engine::World& world) {
    const auto began = Clock::now();
    SceneDraw scene = collectScene(world, window_.width(), window_.height(), false);
    times_.collect = millisecondsSince(began);
    const auto drawing = Clock::now();
    if (!renderer_) renderer_.emplace(fs::path(options_.data) / "scenes");
    renderer_->draw(scene, window_.width(), window_.height());
    // The canvas goes to ImGui's draw list, so it has to be drawn between beginFrame and endFrame.
    window_.beginFrame();
    drawCanvas(layoutCanvas(world, window_.width(), window_.height()), window_.height());
    panels_.services(world, recorder_ ? &*recorder_ : nullptr, window_.width(), window_.height());
    times_.frame = world.time().frameCount();
    times_.boxes = scene.boxes.size();
    times_.spheres = scene.spheres.size();
    // The panel gets times_ before this frame's drawing time is known, so the draw figure it
    // receives is the previous frame's.
    panels_.tools(world, recorder_ ? &*recorder_ : nullptr, times_, watchState_);
    window_.endFrame();
    // Waiting for the graphics card slows the frame itself, so it is done only when the figures
    // are asked for.
    if (options_.stats) glFinish();  // the drawing's whole cost, not only its submission
    times_.draw = millisecondsSince(drawing);
    totalCollect_ += times_.collect;
    totalDraw_ += times_.draw;
    ++drawn_;
}

// Sleeps until a deadline that advances by a fixed amount, so one late wake-up is made good by a
// shorter next sleep instead of adding up. In play at 60 frames a second and speed 2, the deadline
// moves 1 / 120 s, about 8.3 ms, each time.
void Player::pace(engine::World& world) {
    if (options_.unpaced) return;
    const double speed = std::clamp(static_cast<double>(watchState_.speed), 0.25, 8.0);
    nextFrameAt_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (world.frameRate() * speed)));
    const auto now = Clock::now();
    // Up to 250 ms of delay, 15 frames at 60 a second, is still caught up; beyond that the lost
    // time is dropped.
    if (nextFrameAt_ < now - std::chrono::milliseconds(250)) nextFrameAt_ = now;  // fell behind: do not race to catch up
    std::this_thread::sleep_until(nextFrameAt_);
}

// Lays out and collects the scene again instead of reusing what draw had, which matches because no
// step comes between them. The keys "canvas" and "objects" appear only when there is something to
// list, since the first push_back creates them.
bool Player::writeLayout(engine::World& world, std::string& why) const {
    const int w = window_.width(), h = window_.height();
    nlohmann::json out;
    out["width"] = w;
    out["height"] = h;
    out["frame"] = world.time().frameCount();
    out["scene"] = world.currentScene();
    const CanvasLayout layout = layoutCanvas(world, w, h);
    for (const CanvasItem& item : layout.items) {
        out["canvas"].push_back({{"path", item.path}, {"text", item.text}, {"button", item.button}, {"rect", {item.rect.x, item.rect.y, item.rect.w, item.rect.h}}});
    }
    const SceneDraw scene = collectScene(world, w, h, true);
    for (const auto& drawn : scene.named) {
        platform::Vec2 at;
        // Leaves out objects whose centre cannot be projected or falls outside the window; 0 is
        // inside, the width and height themselves are not.
        if (!project(scene.view, drawn.instance.centre, w, h, at) || at.x < 0 || at.y < 0 || at.x >= static_cast<float>(w) ||
            at.y >= static_cast<float>(h)) {
            continue;
        }
        const auto& c = drawn.instance.colour;
        out["objects"].push_back({{"path", drawn.path}, {"shape", drawn.shape == Shape::Box ? "box" : "sphere"}, {"centre", {at.x, at.y}},
                                  {"colour", {c[0], c[1], c[2]}}});
    }
    std::ofstream file(options_.layout, std::ios::trunc);
    file << out.dump(1) << '\n';
    // Catches a failed open too, since writing to a stream that did not open leaves it in the
    // failed state.
    if (!file) {
        why = "cannot write " + options_.layout;
        return false;
    }
    return true;
}

// After a frame is drawn: the screenshot and the layout when due; false once the player should stop.
bool Player::finishFrame(engine::World& world) {
    // Applies to play only; a watched scenario ends by its own steps. A failed screenshot sets the
    // status but does not keep the layout from being written.
    if (!watchState_.watching && options_.frames >= 0 && stepped_ >= options_.frames) {
        std::string why;
        if (!options_.screenshot.empty() && !window_.screenshot(options_.screenshot, why)) {
            std::cerr << "--screenshot: " << why << '\n';
            status_ = 2;
        }
        if (!options_.layout.empty() && !writeLayout(world, why)) {
            std::cerr << "--layout: " << why << '\n';
            status_ = 2;
        }
        quit_ = true;
    }
    // Comes after the screenshot, which is taken from the frame just drawn and not yet presented.
    window_.present();
    return !quit_;
}

// The common end of play. The recording is saved even when a script event failed, and a failure to
// save it changes the exit status, not the rest of the shutdown.
int Player::finish(engine::Session& session) {
    if (recorder_) {
        std::string why;
        if (!recorder_->save(options_.record, why)) {
            std::cerr << "--record: " << why << '\n';
            status_ = 2;
        }
    }
    printStats();
    if (session.running()) session.world().quit();
    return status_;
}

// Collect and draw are averaged over drawn frames, the game over stepped ones. The guards keep
// both divisions from zero: nothing is printed without a drawn frame, and a run paused from the
// start divides by 1. The box and sphere counts are those of the last frame drawn.
void Player::printStats() const {
    if (!options_.stats || drawn_ == 0) return;
    const auto n = static_cast<double>(drawn_);
    std::printf("frames %lld drawn %lld: game %.3f ms, collect %.3f ms, draw %.3f ms a frame (%zu boxes, %zu spheres)\n",
                static_cast<long long>(stepped_), static_cast<long long>(drawn_), totalGame_ / std::max<double>(1.0, static_cast<double>(stepped_)),
                totalCollect_ / n, totalDraw_ / n, times_.boxes, times_.spheres);
}

// Reads the log and script options before the session starts, so a bad one returns 2 without
// running the game. Each pass of the loop then injects, handles, steps, draws and paces, in that
// order.
int Player::play() {
    if (!openLog()) return 2;
    if (!options_.script.empty()) {
        std::string why;
        auto events = readScript(options_.script, why);
        if (!events) {
            std::cerr << why << '\n';
            return 2;
        }
        script_ = std::move(*events);
    }
    engine::Session session(registry_, config());
    // Set before start, so that lines logged during the start are caught as well. Errors go to
    // standard error even without --log.
    session.setLogSink([this](const engine::LogLine& line) {
        writeLogLine(line);
        if (line.level == engine::LogLevel::Error) std::cerr << engine::formatLogLine(line) << '\n';
    });
    if (!session.start(options_.scene)) {
        std::cerr << "cannot start the scene '" << options_.scene << "': see the log\n";
        return 2;
    }
    if (!options_.record.empty()) recorder_.emplace(options_.scene, options_.fps, options_.seed);
    session.world().setTimingPhases(true);
    const engine::scenario::Language language = engine::scenario::Language::standard();
    const engine::scenario::Hooks hooks;
    std::ostringstream said;
    // Runs one line typed in the inspector as a scenario script of its own. An empty answer means
    // success; otherwise it is the first parse error, or the message of the first step that
    // failed. The output of the steps gathers in `said` and is not shown.
    panels_.runLine = [&](const std::string& line) -> std::string {
        const engine::scenario::Script script = engine::scenario::parseScript("inspector", line, language, registry_);
        if (!script.errors.empty()) return script.errors.front().message;
        engine::scenario::Context context(session, hooks, said, nullptr);
        for (const auto& step : script.steps) {
            const engine::scenario::Outcome outcome = step.action(context);
            if (outcome.status != engine::scenario::Status::Ok) return outcome.message;
        }
        return {};
    };
    // Starting the session took time; without this reset the first frames would hurry to make up
    // for it.
    nextFrameAt_ = Clock::now();
    while (!quit_) {
        engine::World& world = session.world();
        // Before the polling, so injected events are handled in this pass and reach the step
        // below.
        injectScript(world);
        for (SDL_Event event; window_.poll(event);) handle(world, event);
        if (quit_) break;
        // While paused, F6 lets one step through: the flag is cleared as it is read.
        const bool step = !watchState_.paused || std::exchange(watchState_.stepOnce, false);
        if (step) {
            const auto began = Clock::now();
            world.step();
            ++stepped_;
            if (recorder_) recorder_->stepped();
            times_.game = millisecondsSince(began);
            totalGame_ += times_.game;
            // The list is emptied before the loop because click may put a point back when the new
            // frame is taken too. Several quick clicks are thus spread over the following frames,
            // in order.
            for (const platform::Vec2 point : std::exchange(deferredClicks_, {})) click(world, point);
        }
        // Drawn in a paused pass too, so the panels stay usable.
        draw(world);
        if (!finishFrame(world)) break;
        pace(world);
    }
    const int status = finish(session);
    // The function refers to locals of this method, which are gone after the return, while panels_
    // lives on.
    panels_.runLine = nullptr;  // it runs lines in this session
    return status;
}

// Plays a scenario file through the runner, which owns the session and the stepping. This method
// only supplies callbacks: prepare hands over the session, and interrupted draws, handles events
// and tells the runner whether to stop.
int Player::watch() {
    if (!openLog()) return 2;
    NarrationBuffer narration(watchState_.narration);
    std::ostream out(&narration);
    watchState_.watching = true;
    // Null until the runner calls prepare and again after the run, so the callbacks can tell
    // whether there is a world to draw.
    engine::Session* session = nullptr;
    std::int64_t lastDrawn = -1;
    double credit = 0.0;
    engine::scenario::RunnerOptions options;
    options.engine = config();
    options.out = &out;
    options.err = &out;
    options.log = log_.is_open() ? &log_ : nullptr;
    options.prepare = [&](engine::Session& s) { session = &s; };
    // Asked between the steps and frames of the scenario: each new frame is drawn at the pace of
    // the game's frame rate (times the chosen speed); while paused, the window waits here.
    options.interrupted = [&]() -> bool {
        if (!session || !session->running()) return quit_;
        engine::World& world = session->world();
        world.setTimingPhases(true);
        const std::int64_t frame = world.time().frameCount();
        // The runner may ask several times within one frame; each frame is counted and drawn at
        // its first asking only.
        if (frame == lastDrawn) return quit_;
        lastDrawn = frame;
        ++stepped_;
        // The runner steps the frames, so the game's time for --stats is what the world's phases took.
        for (const double seconds : world.phaseSeconds()) totalGame_ += seconds * 1000.0;
        // Each frame earns a share of a drawing, and one is due at 1. At speed 4 a frame adds
        // 0.25, so every fourth is drawn; at speed 1 or below every frame is. A pause draws at
        // once, whatever the credit.
        credit += 1.0 / std::max(0.25, static_cast<double>(watchState_.speed));
        if (credit < 1.0 && !watchState_.paused) return quit_;  // faster than real time: draw every few frames
        credit = 0.0;
        // Runs once for a frame that is due. While paused it goes on polling and redrawing the
        // same frame, and the runner waits until the pause ends, F6 is pressed or the window
        // closes. Keys and clicks reach the watched game too.
        do {
            for (SDL_Event event; window_.poll(event);) handle(world, event);
            draw(world);
            // The result is not needed, since the loop and the return below test quit_ themselves.
            finishFrame(world);
            pace(world);
        } while (watchState_.paused && !std::exchange(watchState_.stepOnce, false) && !quit_);
        return quit_;
    };
    engine::scenario::Language language = engine::scenario::Language::standard();
    // Adds a command that only this player knows. The outer function runs at parsing and checks
    // for exactly one word; the action it returns runs when the scenario reaches that step.
    language.addCommand({"screenshot", true, [&](engine::scenario::Words words, engine::scenario::ParseContext& pc) -> engine::scenario::Action {
                             if (words.size() != 1) return pc.fail("a file name for the PNG");
                             // The file name is copied into the action. The session is captured by
                             // reference, because the pointer is still null if parsing comes
                             // before prepare.
                             return [this, file = words[0].text, &session](engine::scenario::Context&) {
                                 // Draws anew, since the current frame may have been skipped at
                                 // high speed and would otherwise be missing from the picture.
                                 draw(session->world());
                                 std::string why;
                                 if (!window_.screenshot(file, why)) return engine::scenario::Outcome::cannotRun(why);
                                 window_.present();
                                 return engine::scenario::Outcome::ok();
                             };
                         }});
    engine::scenario::Runner runner(registry_, language, {}, options);
    const int status = runner.runFiles({fs::path(options_.watch)});
    // The runner's session ended with the scenario.
    session = nullptr;
    // Pushes the last lines through sync, so they are in the list before the window shows it
    // below.
    out.flush();
    printStats();
    // The window stays to show how it ended, until it is closed (or at once when told to quit).
    if (!options_.close) {
        // A scenario that failed before its first drawn frame has not created the renderer yet.
        if (!renderer_) renderer_.emplace(fs::path(options_.data) / "scenes");
        while (!quit_) {
            SDL_Event event;
            while (window_.poll(event)) {
                if (event.type == SDL_QUIT) quit_ = true;
            }
            // An empty scene clears the window: the session is over, so there is no world left to
            // collect from.
            renderer_->draw({}, window_.width(), window_.height());
            window_.beginFrame();
            ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize({700, 500}, ImGuiCond_FirstUseEver);
            ImGui::Begin("Scenario (ended)");
            for (const std::string& line : watchState_.narration) ImGui::TextUnformatted(line.c_str());
            ImGui::End();
            window_.endFrame();
            window_.present();
            // Holds the loop to about 60 passes a second, as pace needs a world and cannot be used
            // here.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    return status;
}

}  // namespace
}  // namespace player

// Reads the options, registers the game's and the kits' types, and runs one of the two modes. The
// exit status is 2 for options that do not fit together, 3 for an exception, and otherwise what
// the mode returns.
int main(int argc, char** argv) {
    player::Options options;
    CLI::App app{"cityline-player: the game in a window, to play, watch, inspect and record"};
    app.add_option("--scene", options.scene, "the scene to start in (default: the game's first)")->type_name("NAME");
    app.add_option("--data", options.data, "folder that holds scenes/")->type_name("DIR")->capture_default_str();
    app.add_option("--save-dir", options.saveDir, "save folder, kept (default: a fresh temporary one)")->type_name("DIR");
    app.add_option("--width", options.width, "window width in pixels")->type_name("W")->check(CLI::Range(64, 8192));
    app.add_option("--height", options.height, "window height in pixels")->type_name("H")->check(CLI::Range(64, 8192));
    app.add_option("--fps", options.fps, "frame rate the device manages")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--seed", options.seed, "the engine's random seed")->capture_default_str();
    // The range starts at 0, so the default of -1, no limit, stands only when the option is left
    // out.
    app.add_option("--frames", options.frames, "quit after N frames (the screenshot and layout are taken then)")->type_name("N")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{100000000}));
    app.add_option("--screenshot", options.screenshot, "write the window as a PNG after --frames frames")->type_name("FILE");
    app.add_option("--layout", options.layout, "write where the canvas and the objects were drawn, as JSON, with the screenshot")->type_name("FILE");
    app.add_option("--script", options.script, "inject the window events of FILE on their frames")->type_name("FILE");
    app.add_option("--record", options.record, "save the session as a scenario that `cityline run` replays")->type_name("FILE");
    app.add_option("--log", options.log, "write the game's log to FILE")->type_name("FILE");
    app.add_option("--watch", options.watch, "play the scenario FILE in the window, with its narration")->type_name("FILE");
    app.add_flag("--close", options.close, "with --watch: close the window when the scenario ends");
    app.add_flag("--unpaced", options.unpaced, "step as fast as the machine can, not at the game's frame rate");
    app.add_flag("--stats", options.stats, "print the mean time per frame of the game and of the drawing when done");
    // The leading "!" makes the flag store false, so giving --no-tools turns `tools` off.
    app.add_flag("!--no-tools", options.tools, "start with the object tree, inspector and frame panels hidden (F1 toggles)");
    CLI11_PARSE(app, argc, argv);
    // Both files are written when the frame limit is reached, so without a limit they would never
    // be.
    if ((!options.screenshot.empty() || !options.layout.empty()) && options.frames < 0) {
        std::cerr << "--screenshot and --layout: expected --frames N too\n";
        return 2;
    }
    // Declared before the player, which keeps a reference to it, and filled completely before a
    // session is made from it.
    platform::Registry registry;
    game::registerAll(registry);
    engine::registerKits(registry);
    try {
        player::Player player(registry, options);
        return options.watch.empty() ? player.play() : player.watch();
    } catch (const std::exception& e) {
        std::cerr << "cityline-player: " << e.what() << '\n';
        return 3;
    }
}
