#include "engine/standins/android_standin.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::AndroidStandin;
using platform::AndroidError;
using platform::AndroidObject;
using platform::AndroidValue;

// Builds and starts a send intent the way the share button does.
void shareText(AndroidStandin& android, const std::string& text, const std::string& subject) {
    auto intentClass = android.findClass("android.content.Intent");
    auto intent = intentClass->newObject();
    intent->call("setAction", {intentClass->staticText("ACTION_SEND")});
    // Keys come from the class's static fields, so a wrong constant also shows up in the extras
    // recorded later.
    intent->call("putExtra", {intentClass->staticText("EXTRA_TEXT"), text});
    intent->call("putExtra", {intentClass->staticText("EXTRA_SUBJECT"), subject});
    // Spelled as std::string because a bare literal is a const char pointer, which would leave the
    // kind of value to AndroidValue's conversions.
    intent->call("setType", {std::string("text/plain")});
    // The activity is read from a static field of the player class, not created here; its starts
    // are the ones counted.
    auto activity = android.findClass(platform::androidPlayerClass)->staticObject(platform::androidPlayerActivityField);
    activity->call("startActivity", {intent});
}

TEST(AndroidStandin, IntentConstantsHaveAndroidsValues) {
    AndroidStandin android;
    auto intentClass = android.findClass("android.content.Intent");
    const std::map<std::string, std::string> constants{
        {"ACTION_SEND", "android.intent.action.SEND"},
        {"EXTRA_TEXT", "android.intent.extra.TEXT"},
        {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT"},
    };
    for (const auto& [field, value] : constants) EXPECT_EQ(intentClass->staticText(field), value) << field;
    EXPECT_EQ(intentClass->name(), "android.content.Intent");
}

TEST(AndroidStandin, TheHostActivityRecordsEachStartedIntent) {
    AndroidStandin android;
    EXPECT_EQ(android.intentCount(), 0u);
    shareText(android, "https://store.example/details?id=org.cityline.game", "Cityline");
    shareText(android, "second link", "second title");

    const auto started = android.startedIntents();
    // Stops the test here on a wrong count, since the indexing below would otherwise read past the
    // end of the list.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].action, "android.intent.action.SEND");
    EXPECT_EQ(started[0].type, "text/plain");
    EXPECT_EQ(started[0].extras, (std::map<std::string, std::string>{
                                     {"android.intent.extra.TEXT", "https://store.example/details?id=org.cityline.game"},
                                     {"android.intent.extra.SUBJECT", "Cityline"}}));
    // With at(), a missing key throws and fails the test.
    EXPECT_EQ(started[1].extras.at("android.intent.extra.SUBJECT"), "second title");
}

TEST(AndroidStandin, AnIntentIsRecordedAsItWasWhenStarted) {
    AndroidStandin android;
    auto intent = android.findClass("android.content.Intent")->newObject();
    intent->call("setType", {std::string("text/plain")});
    auto activity = android.findClass(platform::androidPlayerClass)->staticObject(platform::androidPlayerActivityField);
    activity->call("startActivity", {intent});
    // Alters the same object after it was started. A record that merely pointed at the live intent
    // would now read image/png.
    intent->call("setType", {std::string("image/png")});

    ASSERT_EQ(android.intentCount(), 1u);
    EXPECT_EQ(android.startedIntents()[0].type, "text/plain");
    // No action was ever set, and the start is still accepted and recorded with an empty one.
    EXPECT_TRUE(android.startedIntents()[0].action.empty());
}

TEST(AndroidStandin, SettersReturnTheIntentItself) {
    AndroidStandin android;
    auto intent = android.findClass("android.content.Intent")->newObject();
    const std::vector<std::pair<std::string, std::vector<AndroidValue>>> calls{
        {"setAction", {std::string("a")}},
        {"putExtra", {std::string("k"), std::string("v")}},
        {"setType", {std::string("t")}},
    };
    // The comparison is with the same intent variable, so a setter that returned nothing or a new
    // object would fail. The rows run one after another on this one intent.
    for (const auto& [method, arguments] : calls) EXPECT_EQ(intent->call(method, arguments), intent) << method;
    auto activity = android.findClass(platform::androidPlayerClass)->staticObject(platform::androidPlayerActivityField);
    // Unlike the setters, starting an activity hands back no object.
    EXPECT_EQ(activity->call("startActivity", {intent}), nullptr);
    EXPECT_EQ(activity->className(), AndroidStandin::activityClass);
}

TEST(AndroidStandin, WhatTheRuntimeLacksThrowsAnAndroidError) {
    AndroidStandin android;
    auto intentClass = android.findClass("android.content.Intent");
    auto playerClass = android.findClass(platform::androidPlayerClass);
    auto intent = intentClass->newObject();
    auto activity = playerClass->staticObject(platform::androidPlayerActivityField);
    // The calls are stored and run later inside the loop's try block. They capture by reference
    // the objects made above, which outlive the table.
    struct Row {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    // A call with unfitting arguments is reported as a missing method, with the kinds of the
    // arguments in brackets: text for a string, the class name for an object, null for an empty
    // pointer. So putExtra with one string reads putExtra(text).
    const std::vector<Row> rows{
        {"unknown class", [&] { android.findClass("android.content.Intnet"); },
         "Android bridge: class android.content.Intnet not found"},
        {"unknown text field", [&] { intentClass->staticText("ACTION_VIEWW"); },
         "Android bridge: class android.content.Intent has no static text field ACTION_VIEWW"},
        {"object asked of a text field", [&] { intentClass->staticObject("ACTION_SEND"); },
         "Android bridge: class android.content.Intent has no static object field ACTION_SEND"},
        {"unknown player field", [&] { playerClass->staticObject("currentActivty"); },
         "Android bridge: class org.cityline.player.CitylinePlayer has no static object field currentActivty"},
        {"player has no plain constructor", [&] { playerClass->newObject(); },
         "Android bridge: class org.cityline.player.CitylinePlayer has no constructor without arguments"},
        {"unknown method", [&] { intent->call("setData", {std::string("x")}); },
         "Android bridge: android.content.Intent has no method setData(text)"},
        {"wrong arguments", [&] { intent->call("putExtra", {std::string("only a key")}); },
         "Android bridge: android.content.Intent has no method putExtra(text)"},
        {"text where an intent belongs", [&] { activity->call("startActivity", {std::string("text/plain")}); },
         "Android bridge: org.cityline.player.CitylineActivity has no method startActivity(text)"},
        {"an activity where an intent belongs", [&] { activity->call("startActivity", {activity}); },
         "Android bridge: org.cityline.player.CitylineActivity has no method "
         "startActivity(org.cityline.player.CitylineActivity)"},
        {"null intent", [&] { activity->call("startActivity", {std::shared_ptr<AndroidObject>()}); },
         "Android bridge: org.cityline.player.CitylineActivity has no method startActivity(null)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written out by hand because the message is compared too. A call that returns normally
        // reaches ADD_FAILURE, and an exception of another type leaves the test and fails it.
        try {
            row.call();
            ADD_FAILURE() << "no AndroidError";
        } catch (const AndroidError& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
    // Three rows call startActivity with something unfit; a refused call must leave no record
    // behind.
    EXPECT_EQ(android.intentCount(), 0u);
}

TEST(AppInfoStandin, RunsOnAndroidUntilToldOtherwise) {
    engine::AppInfoStandin app;
    EXPECT_EQ(app.runPlatform(), platform::RunPlatform::Android);
    EXPECT_FALSE(app.inEditor());
    app.setRunPlatform(platform::RunPlatform::Editor);
    EXPECT_TRUE(app.inEditor());
    // Going back to Android shows that inEditor follows the latest setting and does not stick.
    app.setRunPlatform(platform::RunPlatform::Android);
    EXPECT_FALSE(app.inEditor());
}

}  // namespace

namespace {

TEST(AndroidStandin, WithNoAppForTheIntentStartingItThrowsAndStartsNothing) {
    AndroidStandin android;
    auto intentClass = android.findClass("android.content.Intent");
    auto activity = android.findClass(platform::androidPlayerClass)->staticObject(platform::androidPlayerActivityField);
    // Makes a new intent for every start, so the second one cannot inherit extras from the one
    // that failed.
    auto start = [&](const std::string& text) {
        auto intent = intentClass->newObject();
        intent->call("setAction", {intentClass->staticText("ACTION_SEND")});
        intent->call("putExtra", {intentClass->staticText("EXTRA_TEXT"), text});
        intent->call("setType", {std::string("text/plain")});
        activity->call("startActivity", {intent});
    };
    // The switch holds until it is turned off again below.
    android.setStartFails(true);
    try {
        start("first");
        ADD_FAILURE() << "no AndroidError";
    } catch (const AndroidError& error) {
        // The text names the action and the type but not the extras, which is why the shared text
        // is checked through failedIntents.
        EXPECT_EQ(std::string(error.what()),
                  "android.content.ActivityNotFoundException: No Activity found to handle Intent { "
                  "act=android.intent.action.SEND typ=text/plain }");
    }
    EXPECT_EQ(android.intentCount(), 0u);
    ASSERT_EQ(android.failedCount(), 1u);
    EXPECT_EQ(android.failedIntents()[0].extras.at(std::string(AndroidStandin::extraText)), "first");

    android.setStartFails(false);
    start("second");
    ASSERT_EQ(android.intentCount(), 1u);
    EXPECT_EQ(android.startedIntents()[0].extras.at(std::string(AndroidStandin::extraText)), "second");
    // A later success neither clears the earlier failure nor adds to it.
    EXPECT_EQ(android.failedCount(), 1u);
}

}  // namespace
