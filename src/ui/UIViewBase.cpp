// Screen base: the frame pass and the widget list.
#include "UIViewBase.h"

#include "UIPartsBase.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <algorithm>

void UIViewBase::drawBeforeParts(int, int) {}

void UIViewBase::draw() {
    const int mx = mouseX();
    const int my = mouseY();
    drawBeforeParts(mx, my);
    ofSetColor(255);
    // By index: the list is not meant to change here, but a callback that did so must
    // not leave us walking freed storage.
    for (size_t i = 0; i < parts.size(); ++i) parts[i]->update(mx, my);
    ofSetColor(255);
    drawAfterParts(mx, my);
    ofSetColor(255);
}

void UIViewBase::addPart(UIPartsBase* part) { parts.push_back(part); }

void UIViewBase::removePart(UIPartsBase* part) {
    auto it = std::find(parts.begin(), parts.end(), part);
    if (it != parts.end()) parts.erase(it);
}
