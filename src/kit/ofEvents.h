// Events with prioritised listeners, and the window's key events.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <vector>

struct ofKeyEventArgs {
    enum Type { Pressed, Released };
    Type type = Pressed;
    // The character for printable keys, 8 backspace, 127 delete, 13 return, 27 escape,
    // 9 tab; special keys (arrows, function keys, modifiers) are OF_KEY_* values from 256 on.
    int key = 0;
    int keycode = 0;   // the window system's key code
    int scancode = 0;
};

enum {
    OF_KEY_BACKSPACE = 8, OF_KEY_TAB = 9, OF_KEY_RETURN = 13, OF_KEY_ESC = 27, OF_KEY_DEL = 127,
    OF_KEY_SPECIAL = 256,
    OF_KEY_LEFT = OF_KEY_SPECIAL + 1, OF_KEY_UP, OF_KEY_RIGHT, OF_KEY_DOWN,
    OF_KEY_HOME, OF_KEY_END, OF_KEY_PAGE_UP, OF_KEY_PAGE_DOWN, OF_KEY_INSERT,
    OF_KEY_SHIFT, OF_KEY_CONTROL, OF_KEY_ALT, OF_KEY_SUPER,
    OF_KEY_F1 = OF_KEY_SPECIAL + 40,
};

// A list of listeners, each an object, one of its members and a priority.
// Two listeners are equal when they have the same listener type, priority, object and
// member; adding removes every equal one first and inserts the new one after every
// listener of lower or equal priority. Changes and the copy taken for notification
// happen under the event's mutex; listeners are called with it released, in order.
template <typename Args>
class ofEvent {
public:
    // Any thread. A member that returns bool ends the notification by returning true.
    template <class Listener>
    void add(Listener* object, void (Listener::*member)(Args&), int priority) {
        insert(makeEntry(object, member, priority));
    }
    template <class Listener>
    void add(Listener* object, bool (Listener::*member)(Args&), int priority) {
        insert(makeEntry(object, member, priority));
    }

    // Removes every listener equal to the given one; none there is no change. Any thread.
    template <class Listener>
    void remove(Listener* object, void (Listener::*member)(Args&), int priority) {
        Entry e = makeEntry(object, member, priority);
        std::lock_guard<std::mutex> guard(mutex_);
        eraseEqual(e);
    }
    template <class Listener>
    void remove(Listener* object, bool (Listener::*member)(Args&), int priority) {
        Entry e = makeEntry(object, member, priority);
        std::lock_guard<std::mutex> guard(mutex_);
        eraseEqual(e);
    }

    // Calls the listeners in list order on the calling thread, from a copy of the list
    // taken under the mutex, so a listener may add or remove listeners meanwhile.
    void notify(Args& args) {
        std::vector<Entry> copy;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            copy = entries_;
        }
        for (auto& e : copy) {
            if (e.call(args)) break;
        }
    }

    size_t size() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        std::type_index type{typeid(void)};
        int priority = 0;
        const void* object = nullptr;
        std::vector<unsigned char> member;  // the member pointer's bytes
        std::function<bool(Args&)> call;  // true ends the notification

        bool sameAs(const Entry& o) const {
            return type == o.type && priority == o.priority && object == o.object && member == o.member;
        }
    };

    template <class Listener, class Member>
    static Entry makeEntry(Listener* object, Member member, int priority) {
        Entry e;
        e.type = std::type_index(typeid(Listener));
        e.priority = priority;
        e.object = object;
        e.member.resize(sizeof(member));
        std::memcpy(e.member.data(), &member, sizeof(member));
        e.call = [object, member](Args& a) { return callMember(object, member, a); };
        return e;
    }

    template <class Listener>
    static bool callMember(Listener* object, void (Listener::*member)(Args&), Args& a) {
        (object->*member)(a);
        return false;
    }
    template <class Listener>
    static bool callMember(Listener* object, bool (Listener::*member)(Args&), Args& a) {
        return (object->*member)(a);
    }

    // Drops every equal listener, then puts e after every listener of lower or equal
    // priority, so equal priorities keep the order of registration.
    void insert(Entry e) {
        std::lock_guard<std::mutex> guard(mutex_);
        eraseEqual(e);
        int priority = e.priority;
        auto pos = std::find_if(entries_.begin(), entries_.end(),
                                [&](const Entry& x) { return x.priority > priority; });
        entries_.insert(pos, std::move(e));
    }

    void eraseEqual(const Entry& e) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const Entry& x) { return x.sameAs(e); }),
                       entries_.end());
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

struct ofCoreEvents {
    ofEvent<ofKeyEventArgs> keyPressed;
    ofEvent<ofKeyEventArgs> keyReleased;
};

// The current window's events (there is one window). The window's key callbacks
// notify them on the main thread.
ofCoreEvents& coreEvents();
