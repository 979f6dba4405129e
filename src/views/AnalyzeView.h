// The analysis progress screen: starts the worker, shows the glyphs as they are stored, stops it.
#pragma once

#include "AppScreen.h"
#include "UIButton.h"
#include "UIViewBase.h"
#include "UseFailure.h"
#include "ofFbo.h"
#include "ofxTarsinoMain.h"

#include <cstdint>
#include <string>

class EditView;

// Lock protocol, the screen's side: every frame gives the worker's mutex up, sleeps
// 100 ms (the only time the worker can draw a glyph), takes it back and keeps it until the
// next frame, so all drawing, the statistics and the "Stop?" box happen while the worker
// is held off. The mutex is given up for good before shutdown() waits for a run to end.
//
// The end of a run, frame by frame:
//   running        | a confirmed Stop, a run that ended by itself, a store failure while
//                  | drawing: the worker is asked to stop
//   stopping       | frames go on (the lock step, the new rows, the statistics) while the
//                  | worker stores what is queued and saves the settings row, which may
//                  | wait seconds for another program's lock; Stop asks nothing
//   worker ended   | the alert, if any; the editor refilled; result = RESULT_BACK
//
// A run that ends by itself (a source that cannot be loaded, a palette too large, a store
// failure on either thread) and a store failure while the screen draws are shown once in
// an alert, in words chosen by what failed and, for the project file, by SQLite's code
// (projectFileUseFailureText); then the screen goes back to the editor as after Stop.
//
// Main thread only, with the main window's context current.
class AnalyzeView : public UIViewBase {
public:
    // Builds the worker (idle) and the "Stop" button; needs the main window's context
    // (the button loads the widget font).
    AnalyzeView();
    // Gives the worker's mutex back if this screen still holds it. It does not end a
    // run: the application calls shutdown() first, while the database still exists.
    ~AnalyzeView() override;

    // Stop handling and the ending of a run (confirmed Stop, a run that ended by itself,
    // a store failure), without waiting for the worker. Never throws.
    void drawAfterParts(int mouseX, int mouseY) override;
    // The lock step, the newly stored rows, the picture, the current text and the
    // statistics. A store failure is kept for drawAfterParts, never thrown.
    void drawBeforeParts(int mouseX, int mouseY) override;

    // The entry step, when the editor reports RESULT_ANALYZE: the progress picture sized
    // from the palette, cleared to the background, every stored glyph drawn into it, the
    // worker started. A picture that cannot be made, a store failure or a worker thread
    // that cannot be made starts nothing; the next frame shows the message and goes back.
    // Never throws.
    void start();

    // Ends a running analysis as a confirmed Stop does (the queued glyphs are stored and
    // the settings row saved), without asking and without refilling the editor, and
    // waits until the worker has ended (also one already stopping after Stop), at most
    // as long as the store waits for the file; for the window closing. Does nothing more
    // when no run is going. Call it before the project database and settings are
    // destroyed. Never throws.
    void shutdown();

    // Whether a run's thread is alive (started and not yet ended). Any thread.
    bool isAnalyzing() const { return engine.isThreadAlive(); }

    // The picture's size for a palette, fitted into the window keeping its proportions
    // (each side at least 1); false when a side of either is 0. Any thread.
    static bool pictureSize(uint64_t srcWidth, uint64_t srcHeight, int windowW, int windowH, int& w, int& h);

    int32_t result = RESULT_NONE;  // RESULT_BACK once the analysis has ended; ofApp clears it
    ofxTarsinoMain engine;         // font, settings and database wired by ofApp::setup
    UIButton stopButton;
    ofFbo progressFbo;             // the picture painted so far, while the screen is shown
    bool holdingLock = false;      // the main thread holds the worker's mutex between frames
    int lastRecord = 0;            // first stored row not yet drawn into progressFbo
    EditView* editView = nullptr;  // not owned; for its preview font and its refill

private:
    void releaseLock();
    // Gives the mutex up, stops the worker and waits until its thread has ended.
    void stopWorker();
    bool workerAlive() const;
    // Back to no run: nothing ending, stopping, started or to be told.
    void resetRunState();
    // Records the first failure of this opening; drawAfterParts shows it and goes back.
    void failLater(UseFailure failure);
    void drawCaptions();

    bool ending_ = false;    // the run is over (or never started): end it and go back
    bool stopping_ = false;  // the worker was asked to stop; go back once it has ended
    bool started_ = false;   // this opening started the worker
    UseFailure failure_;     // shown once before going back; empty for none
};
