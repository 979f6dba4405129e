// The GTK 3 side of the system dialogs: file choosers, message boxes, the colour chooser
// and the multi-line text window, each modal and transient for the program's window.
#include "DialogsGtk.h"

#include "ofLog.h"
#include "ofUtils.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

// X11 headers come last: their macros (None, Status, Bool) clash with ordinary names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace fs = std::filesystem;

namespace {

const char* const kLogModule = "Dialogs";

// GTK text must be valid UTF-8; a round trip through UTF-16 replaces what is not.
std::string utf8(const std::u16string& s) { return toNarrow(s); }
std::string validUtf8(const std::string& s) { return toNarrow(toWide(s)); }

// Drops GTK's notice about dialogs without a GTK parent: ours are made transient for the
// GLFW window through GDK, which GTK does not see.
void filterGtkMessages(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (message && std::strstr(message, "mapped without a transient parent")) return;
    g_log_default_handler(domain, level, message, nullptr);
}

// GTK starts once, on the first dialog; that thread is the only one that may show dialogs.
bool gtkReady() {
    static int state = 0;  // 0 not tried, 1 running, -1 failed
    static std::thread::id gtkThread;
    if (state == 0) {
        gtkThread = std::this_thread::get_id();
        // GTK would set the process locale from the environment; the program keeps the
        // classic one, so its number formats never change after a first dialog.
        gtk_disable_setlocale();
        if (gtk_init_check(nullptr, nullptr)) {
            g_log_set_handler("Gtk", G_LOG_LEVEL_MESSAGE, filterGtkMessages, nullptr);
            state = 1;
        } else {
            ofLogError(kLogModule, "GTK cannot open the display; every dialog answers as cancelled");
            state = -1;
        }
    }
    assert(std::this_thread::get_id() == gtkThread && "dialogs run on the main thread only");
    return state > 0;
}

void pumpGtk() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Input that reached the program's window while a dialog was open is dropped, as if the
// window had been disabled: a click meant for nothing must not press a button afterwards.
// Releases pass through so that no button or key stays held in the window's state.
namespace ownerinput {
GLFWmousebuttonfun previousButton = nullptr;
GLFWkeyfun previousKey = nullptr;

void onButton(GLFWwindow* w, int button, int action, int mods) {
    if (action == GLFW_RELEASE && previousButton) previousButton(w, button, action, mods);
}
void onKey(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (action == GLFW_RELEASE && previousKey) previousKey(w, key, scancode, action, mods);
}
void onChar(GLFWwindow*, unsigned int) {}
void onScroll(GLFWwindow*, double, double) {}

void dropPending(GLFWwindow* owner) {
    if (!owner) return;
    previousButton = glfwSetMouseButtonCallback(owner, onButton);
    previousKey = glfwSetKeyCallback(owner, onKey);
    GLFWcharfun previousChar = glfwSetCharCallback(owner, onChar);
    GLFWscrollfun previousScroll = glfwSetScrollCallback(owner, onScroll);
    // Input can reach the window a moment after the dialog is gone; give it 50 ms.
    const double until = glfwGetTime() + 0.05;
    for (double now = glfwGetTime(); now < until; now = glfwGetTime()) glfwWaitEventsTimeout(until - now);
    glfwPollEvents();
    glfwSetMouseButtonCallback(owner, previousButton);
    glfwSetKeyCallback(owner, previousKey);
    glfwSetCharCallback(owner, previousChar);
    glfwSetScrollCallback(owner, previousScroll);
    previousButton = nullptr;
    previousKey = nullptr;
}
}  // namespace ownerinput

// One dialog window for the length of a call: modal, transient for the owner, and gone from
// the screen (and the owner's stray input dropped) when this object goes.
class ModalWindow {
public:
    ModalWindow(GtkWidget* window, GLFWwindow* owner) : window_(window), owner_(owner) {
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        linkToOwner();
    }
    ~ModalWindow() {
        GdkDisplay* display = gtk_widget_get_display(window_);
        gtk_widget_destroy(window_);
        pumpGtk();
        gdk_display_sync(display);  // the window is gone from the screen, not only from our queue
        if (ownerGdk_) g_object_unref(ownerGdk_);
        ownerinput::dropPending(owner_);
    }
    ModalWindow(const ModalWindow&) = delete;
    ModalWindow& operator=(const ModalWindow&) = delete;

    GtkWidget* widget() const { return window_; }
    int run() { return gtk_dialog_run(GTK_DIALOG(window_)); }

private:
    void linkToOwner() {
        if (!owner_) return;
        GdkDisplay* display = gtk_widget_get_display(window_);
        if (!GDK_IS_X11_DISPLAY(display)) return;
        const Window xid = glfwGetX11Window(owner_);
        if (!xid) return;
        ownerGdk_ = gdk_x11_window_foreign_new_for_display(display, xid);
        if (!ownerGdk_) return;
        gtk_widget_realize(window_);
        gdk_window_set_transient_for(gtk_widget_get_window(window_), ownerGdk_);
    }

    GtkWidget* window_;
    GLFWwindow* owner_;
    GdkWindow* ownerGdk_ = nullptr;
};

// ---- file choosers ----

// Windows patterns ignore case and "*.*" means every file; GTK globs are case-sensitive.
std::string gtkPattern(const std::string& pattern) {
    if (pattern == "*.*") return "*";
    if (pattern.find('[') != std::string::npos) return pattern;
    std::string out;
    for (char c : pattern) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char lower = static_cast<char>(c | 0x20);
            out += '[';
            out += lower;
            out += static_cast<char>(lower - 'a' + 'A');
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Adds the filters in order, the first one selected; returns them in the same order.
std::vector<GtkFileFilter*> addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    std::vector<GtkFileFilter*> added;
    bool first = true;
    for (const FileFilter& entry : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, utf8(entry.description).c_str());
        const std::string patterns = utf8(entry.patterns);
        size_t start = 0;
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            std::string one = patterns.substr(start, end - start);
            const size_t a = one.find_first_not_of(' ');
            const size_t b = one.find_last_not_of(' ');
            if (a != std::string::npos) gtk_file_filter_add_pattern(filter, gtkPattern(one.substr(a, b - a + 1)).c_str());
            start = end + 1;
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
        if (first) gtk_file_chooser_set_filter(chooser, filter);
        first = false;
        added.push_back(filter);
    }
    return added;
}

// The extension a Save dialog adds to a typed name without one: that of the selected
// filter's first pattern ("*.osproj" gives ".osproj"); none for "*.*" or a pattern with
// wildcards in its extension.
std::string defaultExtension(GtkFileChooser* chooser, const std::vector<GtkFileFilter*>& added,
                             const std::vector<FileFilter>& filters) {
    GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser);
    for (size_t i = 0; i < added.size() && i < filters.size(); ++i) {
        if (added[i] != selected) continue;
        const std::string patterns = utf8(filters[i].patterns);
        std::string first = patterns.substr(0, patterns.find(';'));
        const size_t a = first.find_first_not_of(' ');
        const size_t b = first.find_last_not_of(' ');
        first = a == std::string::npos ? "" : first.substr(a, b - a + 1);
        if (first.size() < 3 || first.compare(0, 2, "*.") != 0) return {};
        const std::string extension = first.substr(1);
        if (extension.find_first_of("*?[") != std::string::npos) return {};
        return extension;
    }
    return {};
}

// A name typed without an extension gets the default one, as a Windows Save dialog
// with a present default extension does.
std::string withExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || fs::path(path).filename().has_extension()) return path;
    return path + extension;
}

bool askToReplace(GtkWidget* parent, const std::string& path) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "A file named \"%s\" already exists. Do you want to replace it?",
                                            validUtf8(fs::path(path).filename().string()).c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Confirm Save As");
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
    const bool replace = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_ACCEPT;
    gtk_widget_destroy(box);
    return replace;
}

fs::path absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    return ec ? fs::path(path) : p.lexically_normal();
}

// The folder itself when it exists, else its nearest existing ancestor (empty: none).
std::string nearestFolder(fs::path folder) {
    std::error_code ec;
    while (!folder.empty()) {
        if (fs::is_directory(folder, ec)) return folder.string();
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return {};
}

void openFolder(GtkFileChooser* chooser, const fs::path& folder) {
    const std::string existing = nearestFolder(folder);
    if (!existing.empty()) gtk_file_chooser_set_current_folder(chooser, existing.c_str());
}

// Where each chooser starts. With no default it starts where the user's GTK settings say
// (recent files or the working folder).
void placeStart(GtkFileChooser* chooser, const DialogRequest& request) {
    if (request.path.empty()) return;
    std::error_code ec;
    const fs::path p = absolutePath(request.path);
    switch (request.kind) {
    case DialogKind::OpenFile:
        if (fs::exists(p, ec) && !fs::is_directory(p, ec)) {
            gtk_file_chooser_set_filename(chooser, p.c_str());  // opens its folder and selects it
        } else {
            openFolder(chooser, p.parent_path());  // a moved file: at least its old folder
        }
        break;
    case DialogKind::OpenFolder:
        openFolder(chooser, p);
        break;
    case DialogKind::SaveFile:
        if (fs::path(request.path).has_parent_path()) openFolder(chooser, p.parent_path());
        gtk_file_chooser_set_current_name(chooser, validUtf8(p.filename().string()).c_str());
        break;
    default:
        assert(false && "not a file dialog");
    }
}

// Empty when the choice is acceptable, else the reason to keep the chooser open.
std::string rejectReason(DialogKind kind, const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    switch (kind) {
    case DialogKind::OpenFile:
        if (!fs::exists(p, ec) || fs::is_directory(p, ec)) return "The file \"" + validUtf8(path) + "\" does not exist.";
        return {};
    case DialogKind::OpenFolder:
        if (!fs::is_directory(p, ec)) return "The folder \"" + validUtf8(path) + "\" does not exist.";
        return {};
    case DialogKind::SaveFile:
        if (fs::is_directory(p, ec)) return "\"" + validUtf8(path) + "\" is a folder.";
        if (!fs::is_directory(p.parent_path(), ec))
            return "The folder \"" + validUtf8(p.parent_path().string()) + "\" does not exist.";
        return {};
    default:
        return {};
    }
}

void explain(GtkWidget* parent, const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

DialogReply fileChooser(const DialogRequest& request, GLFWwindow* owner) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* acceptLabel = "_Open";
    if (request.kind == DialogKind::OpenFolder) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        acceptLabel = "_Select";
    } else if (request.kind == DialogKind::SaveFile) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        acceptLabel = "_Save";
    }
    ModalWindow window(gtk_file_chooser_dialog_new(utf8(request.title).c_str(), nullptr, action, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr),
                       owner);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window.widget());
    gtk_dialog_set_default_response(GTK_DIALOG(window.widget()), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.kind == DialogKind::SaveFile);
    std::vector<GtkFileFilter*> filters;
    if (request.kind != DialogKind::OpenFolder) filters = addFilters(chooser, request.filters);
    placeStart(chooser, request);

    while (window.run() == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(chooser);
        if (!chosen) return DialogReply::cancelled();  // no local path: counts as cancelled
        std::string path(chosen);
        g_free(chosen);
        if (request.kind == DialogKind::SaveFile) {
            const std::string extended = withExtension(path, defaultExtension(chooser, filters, request.filters));
            // GTK asked about the name as typed; the name with its extension is asked here.
            std::error_code ec;
            if (extended != path && fs::exists(extended, ec) && !fs::is_directory(extended, ec) &&
                !askToReplace(window.widget(), extended)) {
                continue;
            }
            path = extended;
        }
        const std::string reason = rejectReason(request.kind, path);
        if (reason.empty()) return DialogReply::chosenPath(path);
        explain(window.widget(), reason);
    }
    return DialogReply::cancelled();
}

// ---- message boxes ----

DialogReply messageBox(const DialogRequest& request, GLFWwindow* owner) {
    const bool confirm = request.kind == DialogKind::Confirm;
    ModalWindow window(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                              confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                              utf8(request.text).c_str()),
                       owner);
    gtk_window_set_title(GTK_WINDOW(window.widget()), utf8(request.title).c_str());
    // Return chooses OK, as in a system message box; GTK would focus Cancel first.
    gtk_dialog_set_default_response(GTK_DIALOG(window.widget()), GTK_RESPONSE_OK);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(window.widget()), GTK_RESPONSE_OK))
        gtk_widget_grab_focus(ok);
    return window.run() == GTK_RESPONSE_OK ? DialogReply::ok() : DialogReply::cancelled();
}

// ---- colour chooser ----

// GTK keeps the custom colours of its chooser in the user's settings. We put them back after
// each call, so colours made in one call are gone in the next and other programs keep theirs.
class ChooserColoursGuard {
public:
    ChooserColoursGuard() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gtk.Settings.ColorChooser", TRUE) : nullptr;
        if (!schema) return;
        settings_ = g_settings_new_full(schema, nullptr, nullptr);
        for (int i = 0; i < 2; ++i)
            if (g_settings_schema_has_key(schema, kKeys[i])) saved_[i] = g_settings_get_value(settings_, kKeys[i]);
        g_settings_schema_unref(schema);
    }
    ~ChooserColoursGuard() {
        for (int i = 0; i < 2; ++i) {
            if (!saved_[i]) continue;
            g_settings_set_value(settings_, kKeys[i], saved_[i]);
            g_variant_unref(saved_[i]);
        }
        if (settings_) {
            g_settings_sync();
            g_object_unref(settings_);
        }
    }
    ChooserColoursGuard(const ChooserColoursGuard&) = delete;
    ChooserColoursGuard& operator=(const ChooserColoursGuard&) = delete;

private:
    static constexpr const char* kKeys[2] = {"custom-colors", "selected-color"};
    GSettings* settings_ = nullptr;
    GVariant* saved_[2] = {nullptr, nullptr};
};

int channel(double v) { return static_cast<int>(std::lround(v * 255.0)); }

DialogReply colourChooser(const DialogRequest& request, GLFWwindow* owner) {
    ChooserColoursGuard keepCustomColours;
    // The title Windows gives its colour chooser.
    ModalWindow window(gtk_color_chooser_dialog_new("Color", nullptr), owner);
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(window.widget());
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    const GdkRGBA start = {request.color.r / 255.0, request.color.g / 255.0, request.color.b / 255.0, 1.0};
    gtk_color_chooser_set_rgba(chooser, &start);
    // Open on the editor, which shows exactly the given colour, as a fully opened chooser does.
    g_object_set(chooser, "show-editor", TRUE, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(window.widget()), GTK_RESPONSE_OK);
    if (window.run() != GTK_RESPONSE_OK) return DialogReply::cancelled();
    GdkRGBA chosen;
    gtk_color_chooser_get_rgba(chooser, &chosen);
    return DialogReply::chosenColor(RgbaColor(channel(chosen.red), channel(chosen.green), channel(chosen.blue)));
}

// ---- multi-line text ----

DialogReply textEditor(const DialogRequest& request, GLFWwindow* owner) {
    ModalWindow window(gtk_dialog_new_with_buttons(utf8(request.title).c_str(), nullptr, GTK_DIALOG_MODAL, "_Cancel",
                                                   GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr),
                       owner);
    GtkWidget* dialog = window.widget();
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 480);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_widget_set_hexpand(scroller, TRUE);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* view = gtk_text_view_new();
    // Return stays in the view as a line break; nothing here activates a default button.
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 10);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);

    // A text edit box shows its text up to the first zero character.
    const std::u16string shown = request.text.substr(0, request.text.find(u'\0'));
    const std::string text = utf8(shown);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<gint>(text.size()));
    GtkTextIter begin;
    gtk_text_buffer_get_start_iter(buffer, &begin);
    gtk_text_buffer_place_cursor(buffer, &begin);
    gtk_widget_show_all(scroller);
    gtk_widget_grab_focus(view);

    if (window.run() != GTK_RESPONSE_OK) return DialogReply::cancelled();
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &begin, &end);
    gchar* edited = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
    DialogReply reply = DialogReply::editedText(toWide(edited ? edited : ""));
    g_free(edited);
    return reply;
}

}  // namespace

DialogReply showGtkDialog(const DialogRequest& request, GLFWwindow* owner) {
    if (!gtkReady()) return DialogReply::cancelled();
    switch (request.kind) {
    case DialogKind::OpenFile:
    case DialogKind::OpenFolder:
    case DialogKind::SaveFile:
        return fileChooser(request, owner);
    case DialogKind::Confirm:
    case DialogKind::Alert:
        return messageBox(request, owner);
    case DialogKind::ChooseColor:
        return colourChooser(request, owner);
    case DialogKind::EditText:
        return textEditor(request, owner);
    }
    return DialogReply::cancelled();
}
