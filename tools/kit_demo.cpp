// Opens the program's window and draws rectangles, lines and a frame buffer with the kit.
#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <cmath>

namespace {
// Paints a fixed picture once into a frame buffer during setup, then composes each frame from that
// buffer and shapes that follow the clock and the mouse. Colour, fill and line width are drawing
// state that outlasts a call, so they are put back after use.
class DemoApp : public ofBaseApp {
public:
    void setup() override {
        setFrameRate(30);
        setBackground(0, 255);
        setWindowTitle("kit demo");
        // A multisampled buffer drawn once and shown every frame.
        FboSettings settings;
        settings.width = 300;
        settings.height = 200;
        settings.internalformat = GL_RGBA;
        settings.numSamples = 4;
        buffer_.allocate(settings);
        buffer_.begin(true);
        clear(20, 20, 60, 255);
        ofSetColor(255, 200, 0);
        // The lines cross at the centre (150, 100): i = 0 runs from (0, 0) to (300, 200), i = 9
        // from (0, 180) to (300, 20).
        for (int i = 0; i < 10; ++i) drawLine(0, i * 20.0f, 300, 200 - i * 20.0f);
        ofSetColor(255);
        disableFill();
        // The half pixels put the outline on pixel centres: 10.5 + 279 = 289.5, leaving 10 pixels
        // free on either side.
        drawRectangle(10.5f, 10.5f, 279, 179);
        enableFill();
        buffer_.end();
    }

    void draw() override {
        float t = static_cast<float>(elapsedMillis()) / 1000.0f;
        ofSetColor(252, 64, 0);
        // The left edge swings between 50 and 150, once in about 6.3 seconds.
        drawRectangle(100 + 50 * std::sin(t), 100, 200, 120);
        ofSetColor(0, 212, 10, 128);
        drawRectangle(200, 160, 200, 120);
        ofSetColor(255);
        setLineWidth(3);
        drawLine(0, 0, static_cast<float>(mouseX()), static_cast<float>(mouseY()));
        setLineWidth(1);
        disableFill();
        drawRectangle(600.5f, 100.5f, 300, 200);
        enableFill();
        buffer_.draw(600, 400);
        ofSetColor(isMousePressed(-1) ? 255 : 80);
        drawRectangle(1240, 20, 20, 20);
        ofSetColor(255);
    }

private:
    ofFbo buffer_;
};
}

int main() {
    ofGLFWWindowSettings settings;
    settings.width = 1280;
    settings.height = 800;
    settings.numSamples = 4;
    settings.resizable = false;
    if (!ofCreateWindow(settings)) return 1;
    return runApp(new DemoApp);
}
