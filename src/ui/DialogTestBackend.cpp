// Scripted dialog answers for tests.
#include "DialogTestBackend.h"

#include <cassert>

namespace {
// Holds the live script in one file-wide pointer, set on construction and cleared on destruction,
// through which the static take() reaches its queue of answers.
ScriptedDialogs* installed = nullptr;
}

ScriptedDialogs::ScriptedDialogs() {
    assert(!installed && "only one ScriptedDialogs at a time");
    installed = this;
}

ScriptedDialogs::~ScriptedDialogs() {
    if (installed == this) installed = nullptr;
}

ScriptedDialogs& ScriptedDialogs::answer(DialogReply reply) {
    answers_.push_back(std::move(reply));
    return *this;
}

bool ScriptedDialogs::take(const DialogRequest& request, DialogReply& reply) {
    if (!installed) return false;
    // Recorded before the queue is checked, so a dialog cancelled for want of an answer still
    // appears in asked().
    installed->asked_.push_back(request);
    if (installed->answers_.empty()) {
        reply = DialogReply::cancelled();
    } else {
        reply = std::move(installed->answers_.front());
        installed->answers_.pop_front();
    }
    return true;
}
