// The GTK 3 side of the system dialogs.
#pragma once

#include "DialogRequest.h"

struct GLFWwindow;

// Shows the dialog the request describes, modal and transient for owner (null: none), and
// blocks until it closes. GTK starts on the first call and leaves the process locale as it
// is. When GTK cannot start (no display) it logs once and every dialog
// answers as cancelled. Never throws. Main thread only.
DialogReply showGtkDialog(const DialogRequest& request, GLFWwindow* owner);
