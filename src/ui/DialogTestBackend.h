// Scripted dialog answers for tests: while a ScriptedDialogs lives, no dialog window opens;
// each dialog records what it was asked and takes the next scripted answer instead.
#pragma once

#include "DialogRequest.h"

#include <deque>
#include <vector>

class ScriptedDialogs {
public:
    // Installs the script. Only one may be installed at a time (asserted). Main thread only.
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Every dialog, alerts included, takes one answer in order; with none left it is cancelled.
    ScriptedDialogs& answer(DialogReply reply);

    // What each dialog was asked, oldest first.
    const std::vector<DialogRequest>& asked() const { return asked_; }
    size_t answersLeft() const { return answers_.size(); }

    // The installed script's answer to a request, or false when no script is installed.
    static bool take(const DialogRequest& request, DialogReply& reply);

private:
    std::deque<DialogReply> answers_;
    std::vector<DialogRequest> asked_;
};
