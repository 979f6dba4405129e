// The title screen's layout, its title picture and its three buttons.
#include "MainView.h"

#include "Dialogs.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <gio/gio.h>

#include <cassert>
#include <exception>
#include <filesystem>

#ifndef RIVOZEVOVO_ABOUT_URL
#define RIVOZEVOVO_ABOUT_URL ""
#endif

namespace {
// One pair: description and pattern, each zero-ended, the list ended by one more zero.
const char16_t projectFilter[] = u"Oskerby Project(*.osproj)\0*.osproj\0";
}  // namespace

MainView::MainView() {
    // Integer division first: the row of buttons stands on a whole pixel.
    const float x0 = static_cast<float>((windowWidth() - 750) / 2);
    createButton.init(u"Create New", x0, 580, 230, 45);
    loadButton.init(u"Load Project", x0 + 30 + 230, 580, 230, 45);
    aboutButton.init(u"About", x0 + 520, 580, 230, 45);
    addPart(&createButton);
    addPart(&loadButton);
    addPart(&aboutButton);
    titleImage.loadImage("assets/title.png");
    result = RESULT_NONE;
}

const char* MainView::aboutAddress() { return RIVOZEVOVO_ABOUT_URL; }

bool MainView::openAddress(const std::string& address) {
    if (address.empty()) {
        ofLogWarning("MainView", "no about address was set when the program was built");
        return false;
    }
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    if (!opened) {
        ofLogWarning("MainView", "cannot open " + address + ": " + (error ? error->message : "unknown error"));
    }
    if (error) g_error_free(error);
    return opened;
}

void MainView::drawAfterParts(int, int) {
    assert(settings && database && "ofApp::setup wires the title screen");
    const float x = (static_cast<float>(windowWidth()) - titleImage.width()) * 0.5f;
    titleImage.draw(x, 210);

    if (aboutButton.takeFired() && addressOpener && !addressOpener(aboutAddress())) showAboutFailure();
    if (loadButton.takeFired()) loadProject();
    if (createButton.takeFired()) {
        result = RESULT_CREATE_NEW;
        settings->reset();
    }
}

void MainView::showAboutFailure() {
    // A file address names the file itself, which the user can still open by hand.
    std::string address = aboutAddress();
    const std::string scheme = "file://";
    if (address.compare(0, scheme.size(), scheme) == 0) address.erase(0, scheme.size());
    if (address.empty()) {
        alertDialog(u"No about page was set when this program was built.", u"About");
        return;
    }
    alertDialog(toWide("No program on this system is set to open \"" + address +
                       "\". Open it with a text viewer or a web browser to read about this program."),
                u"About");
}

void MainView::loadProject() {
    settings->reset();
    const FileDialogResult chosen = openFileDialog("Select Oskerby Project File", false, "", projectFilter);
    if (!chosen.succeeded) return;
    std::error_code ec;
    if (!std::filesystem::exists(ofToDataPath(chosen.filePath, false), ec)) {
        // Opening a missing file would create an empty project in its place.
        alertDialog(toWide("\"" + chosen.filePath + "\" does not exist."), u"Load Project");
        return;
    }
    settings->path = chosen.filePath;
    try {
        // The open looks at the file first, reading only, and refuses a file that is no
        // project (ProjectFileRefused), leaving it as it is.
        database->open(chosen.filePath);
        database->loadInfo(*settings);
        result = RESULT_LOAD_PROJECT;
    } catch (const std::exception& e) {
        // Not a project (or unreadable): nothing stays half-open and the title stays,
        // with the settings as they were before the choice.
        database->close();
        settings->reset();
        alertDialog(toWide(projectFileFailureText(chosen.filePath, "loaded", e)), u"Load Project");
    }
}
