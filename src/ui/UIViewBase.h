// Base of every screen: its ordered widget list and the per-frame pass around the widgets.
#pragma once

#include <vector>

class UIPartsBase;

// A screen. Main thread only, inside the draw callback with the window's context current.
class UIViewBase {
public:
    UIViewBase() = default;
    virtual ~UIViewBase() = default;

    // The screen's own work after the widgets ran: reads their fired flags, acts, draws.
    virtual void drawAfterParts(int mouseX, int mouseY) = 0;
    // The screen's own work before the widgets; nothing by default.
    virtual void drawBeforeParts(int mouseX, int mouseY);

    // One frame: mouse read once, drawBeforeParts, every widget's update in list order,
    // drawAfterParts; the colour is opaque white before the widgets, before
    // drawAfterParts and after the frame.
    void draw();
    // Appends the widget (not owned).
    void addPart(UIPartsBase* part);
    // Removes the first occurrence, keeping the order; absent pointers change nothing.
    void removePart(UIPartsBase* part);

    std::vector<UIPartsBase*> parts;
};
