// The application's wiring, its screen state machine and its shut-down.
#include "ofApp.h"

#include "Dialogs.h"
#include "SqliteException.h"
#include "ThreadContext.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <exception>

ofApp::~ofApp() { endAnalysis(); }

void ofApp::setup() {
    setFrameRate(30);
    setBackground(0, 255);
    seedRandom();

    mainView.settings = &settings;
    mainView.database = &database;
    editView.settings = &settings;
    editView.database = &database;
    editView.analysisFont = &analysisFont;
    renderView.settings = &settings;
    renderView.database = &database;
    renderView.analysisFont = &analysisFont;
    analyzeView.engine.settings = &settings;
    analyzeView.engine.database = &database;
    analyzeView.engine.font = &analysisFont;
    analyzeView.editView = &editView;

    setWindowTitle("RIVOZEVOVO");
    // Without it a run ends at once with a message on the analysis screen.
    if (!createThreadWindow(false)) ofLogError("ofApp", "cannot create the analysis worker's hidden window");
}

void ofApp::update() {
    // A failed entry step keeps the screen the change started from (the title stays on
    // a failed load); the result is cleared either way, so it is not retried every frame.
    try {
        switch (currentScreen) {
        case SCREEN_MAIN:
            if (mainView.result == RESULT_CREATE_NEW || mainView.result == RESULT_LOAD_PROJECT) {
                mainView.result = RESULT_NONE;
                try {
                    editView.loadFromSettings();
                } catch (const sqlitepp::SqliteException&) {
                    // No half-opened project behind the title screen.
                    database.close();
                    settings.reset();
                    throw;
                }
                currentScreen = SCREEN_EDIT;
            }
            break;
        case SCREEN_EDIT:
            if (editView.result == RESULT_CLOSE_PROJECT) {
                currentScreen = SCREEN_MAIN;
                editView.result = RESULT_NONE;
            } else if (editView.result == RESULT_ANALYZE) {
                editView.result = RESULT_NONE;
                analyzeView.start();
                currentScreen = SCREEN_ANALYZE;
            } else if (editView.result == RESULT_RENDER) {
                editView.result = RESULT_NONE;
                renderView.prepare();
                currentScreen = SCREEN_RENDER;
            }
            break;
        case SCREEN_ANALYZE: backToEditor(analyzeView.result); break;
        case SCREEN_RENDER: backToEditor(renderView.result); break;
        default:
            break;
        }
    } catch (const sqlitepp::SqliteException& e) {
        showStoreFailure(e);
    }
}

void ofApp::backToEditor(int32_t& result) {
    if (result != RESULT_BACK) return;
    result = RESULT_NONE;
    currentScreen = SCREEN_EDIT;
    editView.updateFontButtons();
}

void ofApp::draw() {
    try {
        switch (currentScreen) {
        case SCREEN_MAIN: mainView.draw(); break;
        case SCREEN_EDIT: editView.draw(); break;
        case SCREEN_ANALYZE: analyzeView.draw(); break;
        case SCREEN_RENDER: renderView.draw(); break;
        default: break;
        }
    } catch (const sqlitepp::SqliteException& e) {
        showStoreFailure(e);
        leaveFailedScreen();
    }
}

void ofApp::leaveFailedScreen() {
    // The analysis and render screens cannot go on after a failed frame: the run is
    // ended as by Stop and the editor shown again, as after Back; the title and the
    // editor stay where they are.
    if (currentScreen != SCREEN_ANALYZE && currentScreen != SCREEN_RENDER) return;
    try {
        if (currentScreen == SCREEN_ANALYZE) {
            endAnalysis();
            analyzeView.result = RESULT_NONE;
            editView.loadFromSettings();
        } else {
            renderView.result = RESULT_NONE;
        }
        currentScreen = SCREEN_EDIT;
        editView.updateFontButtons();
    } catch (const sqlitepp::SqliteException& e) {
        currentScreen = SCREEN_EDIT;
        showStoreFailure(e);
    }
}

void ofApp::exit() { endAnalysis(); }

void ofApp::endAnalysis() noexcept {
    // Closing the window during an analysis ends it as Stop does (the queued glyphs are
    // stored and the settings row saved) while the database, the settings and the font
    // it uses still exist; they are destroyed before the analysis screen.
    try {
        analyzeView.shutdown();
    } catch (const std::exception& e) {
        ofLogError("ofApp", std::string("ending the analysis: ") + e.what());
    } catch (...) {
        ofLogError("ofApp", "ending the analysis failed");
    }
}

void ofApp::showStoreFailure(const std::exception& e) {
    ofLogError("ofApp", e.what());
    // The settings may have been reset by the failed step; the database keeps the path.
    const std::string& path = settings.path.empty() ? database.getPath() : settings.path;
    alertDialog(toWide(projectFileFailureText(path, "used", e)), u"Project File");
}
