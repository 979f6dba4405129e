// The GTK 3 side of the system dialogs (placeholder until the GTK windows land).
#include "DialogsGtk.h"

DialogReply showGtkDialog(const DialogRequest&, GLFWwindow*) { return DialogReply::cancelled(); }
