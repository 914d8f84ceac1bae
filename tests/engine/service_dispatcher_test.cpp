/*
 * Exercises a dispatcher that runs posted closures on one thread of its own, and a clock that
 * holds closures until their time is reached. The dispatcher tests post from the test's thread,
 * call drain(), and only then read what the closures wrote, so drain() is both the wait and the
 * point after which unlocked data may be read. The clock tests use no extra thread: advanceTo()
 * moves the time, takeDue() hands back what is due, and the test runs it itself.
 */
#include "engine/standins/service_dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/service_test_support.hpp"

namespace {

using engine::ServiceClock;
using engine::ServiceDispatcher;

TEST(ServiceDispatcher, RunsWorkOnItsOwnThreadInPostingOrder) {
    ServiceDispatcher dispatcher;
    cityline_test::CallbackRecord record;
    for (int i = 0; i < 5; ++i) dispatcher.post([&record, i] { record.add(std::to_string(i)); });
    dispatcher.drain();

    EXPECT_EQ(record.events(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    for (std::thread::id id : record.threads()) {
        EXPECT_EQ(id, dispatcher.threadId());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// Each nested post happens while its parent runs. A drain that waited just for the items queued at
// the time of the call could return after "outer", so the three events require it to wait for the
// whole chain.
TEST(ServiceDispatcher, DrainWaitsForWorkPostedByWork) {
    ServiceDispatcher dispatcher;
    cityline_test::CallbackRecord record;
    dispatcher.post([&] {
        record.add("outer");
        dispatcher.post([&] {
            record.add("inner");
            dispatcher.post([&] { record.add("innermost"); });
        });
    });
    dispatcher.drain();
    EXPECT_EQ(record.events(), (std::vector<std::string>{"outer", "inner", "innermost"}));
}

TEST(ServiceDispatcher, DrainOnItsOwnThreadIsRefused) {
    ServiceDispatcher dispatcher;
    std::atomic<bool> refused{false};
    dispatcher.post([&] {
        try {
            // Called from inside an item, drain() would be waiting for that very item to end, so a
            // std::logic_error is expected instead of a hang.
            dispatcher.drain();
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    dispatcher.drain();
    EXPECT_TRUE(refused);
}

TEST(ServiceDispatcher, ThrowingWorkIsReportedAndTheThreadGoesOn) {
    ServiceDispatcher dispatcher;
    std::vector<std::string> sunk;  // written on the dispatcher, read after drain()
    dispatcher.setErrorSink([&](std::string_view text) { sunk.emplace_back(text); });
    std::atomic<bool> ranAfter{false};
    dispatcher.post([] { throw std::runtime_error("reference to a destroyed Ad"); });
    dispatcher.post([&] { ranAfter = true; });
    dispatcher.drain();

    EXPECT_TRUE(ranAfter);
    ASSERT_EQ(dispatcher.failures().size(), 1u);
    EXPECT_EQ(dispatcher.failures()[0], "service callback failed: reference to a destroyed Ad");
    EXPECT_EQ(sunk, dispatcher.failures());
}

TEST(ServiceClock, HandsOutDueWorkByDueTimeThenByOrder) {
    ServiceClock clock;
    std::vector<std::string> ran;
    clock.schedule(0.5, [&] { ran.push_back("a@0.5"); });
    clock.schedule(0.2, [&] { ran.push_back("b@0.2"); });
    clock.schedule(0.5, [&] { ran.push_back("c@0.5"); });
    clock.schedule(2.0, [&] { ran.push_back("d@2.0"); });

    // Work due exactly at the new time counts as due. The two items at 0.5 keep the order they
    // were scheduled in, and the one at 2.0 stays pending.
    clock.advanceTo(0.5);
    for (auto& work : clock.takeDue()) work();
    EXPECT_EQ(ran, (std::vector<std::string>{"b@0.2", "a@0.5", "c@0.5"}));
    EXPECT_EQ(clock.pending(), 1u);
}

TEST(ServiceClock, NeverGoesBack) {
    ServiceClock clock;
    clock.advanceTo(3.0);
    clock.advanceTo(1.0);
    EXPECT_EQ(clock.now(), 3.0);
}

TEST(ServiceClock, FramesOfSixtiethsReachHalfASecond) {
    // The engine sums frame times; 30 of them must reach a 0.5 s delay despite rounding.
    ServiceClock clock;
    int ran = 0;
    clock.schedule(0.5, [&] { ++ran; });
    double time = 0.0;
    for (int frame = 1; frame <= 30; ++frame) {
        time += 1.0 / 60.0;
        clock.advanceTo(time);
        for (auto& work : clock.takeDue()) work();
        // After 29 frames the sum is about 0.483, so running the work a frame early fails here
        // just as running it late does.
        EXPECT_EQ(ran, frame == 30 ? 1 : 0) << "frame " << frame;
    }
}

TEST(ServiceDispatcherThreads, PostsFromManyThreadsAllRunInEachThreadsOrder) {
    ServiceDispatcher dispatcher;
    constexpr int threadCount = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<int>> seen(threadCount);  // touched only on the dispatcher's thread
    std::vector<std::thread> posters;
    for (int t = 0; t < threadCount; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) dispatcher.post([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    // Joining first means all 2000 posts are made before drain() is called; otherwise it could
    // return between two of them.
    for (auto& poster : posters) poster.join();
    dispatcher.drain();
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

}  // namespace
