// The title screen: the title picture with "Create New", "Load Project" and "About".
#pragma once

#include "AppScreen.h"
#include "UIButton.h"
#include "UIViewBase.h"
#include "ofImage.h"

#include <cstdint>
#include <string>

class ProjectDatabase;
class ProjectSettings;

// Main thread only, with the main window's OpenGL context current. Reports through
// `result` (RESULT_CREATE_NEW or RESULT_LOAD_PROJECT); ofApp::update clears it.
//
// Each frame, after the buttons ran:
//
//   | button fired | what happens                                                        |
//   |--------------|---------------------------------------------------------------------|
//   | About        | the about address opens in the desktop's default handler; when      |
//   |              | nothing opens it, an alert names the file (or the address)           |
//   | Load Project | settings reset; open dialog; on a chosen file: open it, load its    |
//   |              | settings row, RESULT_LOAD_PROJECT; on Cancel nothing more            |
//   | Create New   | RESULT_CREATE_NEW, then the settings reset                           |
//
// A chosen file the store cannot open or read shows the store's message in an alert,
// leaves no project open, resets the settings again and sets no result; a chosen file
// that has gone is reported the same way and never created.
class MainView : public UIViewBase {
public:
    // Lays out the buttons from windowWidth() and loads "assets/title.png" (a picture that
    // cannot be loaded is logged and leaves the image empty). Needs the main window.
    MainView();
    ~MainView() override = default;
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    // Draws the title picture over the buttons and acts on the fired buttons (table
    // above). Catches the store's failures; never throws them on.
    void drawAfterParts(int mouseX, int mouseY) override;

    // The address About opens: a build setting (RIVOZEVOVO_ABOUT_URL).
    static const char* aboutAddress();
    // Hands the address to the desktop's default handler through GIO: no shell and no
    // command line are built from it. Returns false, and logs, when nothing opened it.
    static bool openAddress(const std::string& address);

    int32_t result = RESULT_NONE;
    UIButton createButton;
    UIButton loadButton;
    UIButton aboutButton;
    ofImage titleImage;
    ProjectSettings* settings = nullptr;  // not owned; set by ofApp::setup
    ProjectDatabase* database = nullptr;  // not owned; set by ofApp::setup

    // What About calls; tests put a recorder here so no browser starts.
    bool (*addressOpener)(const std::string& address) = &MainView::openAddress;

private:
    void loadProject();
    void showAboutFailure();
};
