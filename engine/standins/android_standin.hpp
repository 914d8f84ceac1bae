#pragma once
// The headless engine's Android runtime, as far as the game reaches into it: the class
// "android.content.Intent" with its send constants and the methods that fill an intent, and the
// engine's player class whose current activity starts intents. Each intent started is recorded;
// the list is what the phone's share sheet would have been offered. Anything else the game asks
// for throws platform::AndroidError, as the real runtime would. Tests and scenarios can leave the
// phone with no app that takes the intents started: startActivity then throws, as Android's throws
// its ActivityNotFoundException through the bridge, and nothing is recorded as started.
//
// Also the application facts: where the game believes it runs (on the phone by default).

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android.hpp"
#include "platform/app_info.hpp"

namespace engine {

namespace android_detail {
struct Runtime;
}

// An intent as it was when an activity started it.
struct StartedIntent {
    std::string action;
    std::string type;
    std::map<std::string, std::string> extras;
};

class AndroidStandin final : public platform::AndroidBridge {
public:
    static constexpr std::string_view intentClass = "android.content.Intent";
    static constexpr std::string_view actionSend = "android.intent.action.SEND";
    static constexpr std::string_view extraText = "android.intent.extra.TEXT";
    static constexpr std::string_view extraSubject = "android.intent.extra.SUBJECT";
    static constexpr std::string_view activityClass = "org.cityline.player.CitylineActivity";
    static constexpr std::string_view activityNotFound = "android.content.ActivityNotFoundException";

    AndroidStandin();
    AndroidStandin(const AndroidStandin&) = delete;
    AndroidStandin& operator=(const AndroidStandin&) = delete;
    ~AndroidStandin() override;

    // platform::AndroidBridge
    std::shared_ptr<platform::AndroidClass> findClass(std::string_view name) override;

    // Steering: whether starting an intent fails because no app takes it (default off).
    void setStartFails(bool fails);

    // The intents the host activity started, in order.
    std::vector<StartedIntent> startedIntents() const;
    std::size_t intentCount() const;
    // The intents whose start failed, in order.
    std::vector<StartedIntent> failedIntents() const;
    std::size_t failedCount() const;

private:
    std::shared_ptr<android_detail::Runtime> runtime_;
};

class AppInfoStandin final : public platform::AppInfo {
public:
    platform::RunPlatform runPlatform() const override { return platform_.load(); }
    void setRunPlatform(platform::RunPlatform where) { platform_.store(where); }

private:
    std::atomic<platform::RunPlatform> platform_{platform::RunPlatform::Android};
};

}  // namespace engine
