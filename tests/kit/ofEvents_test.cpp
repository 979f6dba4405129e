// Key events through coreEvents(): listener order, equality, removal, and the notify path.
#include "ofAppRunner.h"
#include "ofEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
// One log for all listeners, so that the order of calls across different objects can be compared.
std::vector<std::string> calls;

// onKey and onOther return nothing and let the notification go on; consume returns true, which
// ends it.
struct Listener {
    std::string name;
    std::vector<int> keys;
    void onKey(ofKeyEventArgs& a) {
        calls.push_back(name);
        keys.push_back(a.key);
    }
    void onOther(ofKeyEventArgs&) { calls.push_back(name + ".other"); }
    bool consume(ofKeyEventArgs&) {
        calls.push_back(name + ".consume");
        return true;
    }
};

struct OtherListener {
    void onKey(ofKeyEventArgs&) { calls.push_back("other type"); }
};

// coreEvents() is shared by the whole process, so each test has to start and finish with empty
// lists; a listener left behind would point to a destroyed fixture.
class KeyEvents : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        ASSERT_EQ(coreEvents().keyPressed.size(), 0u);
    }
    void TearDown() override {
        // Removal needs the exact object, member and priority, so the combinations are tried in
        // turn; those not registered change nothing. A test that uses another priority, or another
        // listener type, has to remove its listener itself.
        for (Listener* l : {&a, &b, &c}) {
            for (int p : {100, 200, 300}) {
                coreEvents().keyPressed.remove(l, &Listener::onKey, p);
                coreEvents().keyPressed.remove(l, &Listener::onOther, p);
                coreEvents().keyPressed.remove(l, &Listener::consume, p);
                coreEvents().keyReleased.remove(l, &Listener::onKey, p);
            }
        }
        EXPECT_EQ(coreEvents().keyPressed.size(), 0u);
        EXPECT_EQ(coreEvents().keyReleased.size(), 0u);
    }
    // Clears the log first, so the result holds the calls of this one key press only.
    std::vector<std::string> press(int key = 'x') {
        calls.clear();
        notifyKeyPressed(key);
        return calls;
    }
    Listener a{"a", {}}, b{"b", {}}, c{"c", {}};
};
}

TEST_F(KeyEvents, LowerPriorityFirstAndEqualPrioritiesInRegistrationOrder) {
    auto& e = coreEvents().keyPressed;
    e.add(&a, &Listener::onKey, 200);
    e.add(&b, &Listener::onKey, 100);
    e.add(&c, &Listener::onKey, 200);
    EXPECT_EQ(press(), (std::vector<std::string>{"b", "a", "c"}));
    // The same object and member at another priority is a second listener, so a is called twice.
    e.add(&a, &Listener::onKey, 300);
    EXPECT_EQ(press(), (std::vector<std::string>{"b", "a", "c", "a"}));
}

TEST_F(KeyEvents, AddingAnEqualListenerReplacesIt) {
    auto& e = coreEvents().keyPressed;
    e.add(&a, &Listener::onKey, 200);
    e.add(&b, &Listener::onKey, 200);
    // Equal (type, priority, object, member): removed first, then put behind its peers.
    e.add(&a, &Listener::onKey, 200);
    EXPECT_EQ(e.size(), 2u);
    EXPECT_EQ(press(), (std::vector<std::string>{"b", "a"}));
    // Another member, priority or object is another listener.
    e.add(&a, &Listener::onOther, 200);
    e.add(&a, &Listener::onKey, 100);
    OtherListener other;
    e.add(&other, &OtherListener::onKey, 200);
    // a at priority 100 comes first; the other four share 200 and keep the order b, a, a.other,
    // other type in which they were added.
    EXPECT_EQ(press(), (std::vector<std::string>{"a", "b", "a", "a.other", "other type"}));
    // other is local to this test and unknown to TearDown, so it must leave the list before it
    // goes out of scope.
    e.remove(&other, &OtherListener::onKey, 200);
}

TEST_F(KeyEvents, RemoveTakesOnlyTheEqualListener) {
    auto& e = coreEvents().keyPressed;
    e.remove(&a, &Listener::onKey, 200);  // not there: no change
    e.add(&a, &Listener::onKey, 200);
    e.add(&b, &Listener::onKey, 200);
    e.remove(&a, &Listener::onKey, 100);   // other priority
    e.remove(&a, &Listener::onOther, 200); // other member
    EXPECT_EQ(press(), (std::vector<std::string>{"a", "b"}));
    e.remove(&a, &Listener::onKey, 200);
    EXPECT_EQ(press(), (std::vector<std::string>{"b"}));
}

TEST_F(KeyEvents, NotifyReachesOnlyItsEventWithTheKey) {
    coreEvents().keyPressed.add(&a, &Listener::onKey, 200);
    coreEvents().keyReleased.add(&b, &Listener::onKey, 200);
    notifyKeyPressed('7');
    notifyKeyPressed(OF_KEY_BACKSPACE);
    notifyKeyReleased(OF_KEY_DEL);
    // '7' is 55 and the backspace code is 8; the released key, 127, must not show up here.
    EXPECT_EQ(a.keys, (std::vector<int>{55, 8}));
    EXPECT_EQ(b.keys, (std::vector<int>{127}));
}

TEST_F(KeyEvents, AListenerReturningTrueEndsTheNotification) {
    auto& e = coreEvents().keyPressed;
    e.add(&a, &Listener::onKey, 100);
    e.add(&b, &Listener::consume, 200);
    e.add(&c, &Listener::onKey, 300);
    // a returns nothing, so b is still reached; b returns true, so c at priority 300 is not.
    EXPECT_EQ(press(), (std::vector<std::string>{"a", "b.consume"}));
}

TEST_F(KeyEvents, ListenersMayChangeTheListWhileBeingNotified) {
    struct SelfRemover {
        Listener* other;
        void onKey(ofKeyEventArgs&) {
            calls.push_back("remover");
            // Removing itself also matters for lifetime: remover is a local object and must be off
            // the list when the test ends.
            coreEvents().keyPressed.remove(this, &SelfRemover::onKey, 200);
            coreEvents().keyPressed.add(other, &Listener::onKey, 300);
        }
    } remover{&a};
    coreEvents().keyPressed.add(&remover, &SelfRemover::onKey, 200);
    // The running notification works on its copy; the next one sees the change.
    EXPECT_EQ(press(), (std::vector<std::string>{"remover"}));
    EXPECT_EQ(press(), (std::vector<std::string>{"a"}));
}

TEST_F(KeyEvents, ListsChangeSafelyFromOtherThreadsDuringNotification) {
    struct Counter {
        std::atomic<int> seen{0};
        void onKey(ofKeyEventArgs&) { ++seen; }
    };
    // Declared before the threads, and needed until notifier is joined: a notification works on a
    // copy of the list and may still call a counter that has just been removed.
    Counter counters[4];
    std::atomic<bool> done{false};
    std::vector<std::thread> changers;
    for (int t = 0; t < 2; ++t) {
        changers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The two threads use priorities 100 and 101, so their entries are never equal,
                // even for the same counter, and each removes only what it added itself.
                Counter* c = &counters[(i + t) % 4];
                coreEvents().keyReleased.add(c, &Counter::onKey, 100 + t);
                coreEvents().keyReleased.remove(c, &Counter::onKey, 100 + t);
            }
        });
    }
    std::thread notifier([&] {
        while (!done) {
            ofKeyEventArgs args;
            coreEvents().keyReleased.notify(args);
        }
    });
    // The changers finish first and only then is the notifier stopped, so notifications can
    // overlap with all of the changes.
    for (auto& th : changers) th.join();
    done = true;
    notifier.join();
    // How many calls the counters saw depends on timing, so only the final empty list is checked.
    EXPECT_EQ(coreEvents().keyReleased.size(), 0u);
}
