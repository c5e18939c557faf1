// The control of a "groupbox" element: a one-pixel frame just inside its
// box (colour: the attribute "framecolor", grey without it), and its text,
// when it has one, as a title over the frame's top line, which then runs
// through the title's middle and leaves a gap for it (the title starts
// after the left padding). It draws nothing inside but its background
// colour when it has one, so controls can stand inside it; a frame with
// no text frames a control it is placed over.
#pragma once

#include <string>

#include "ui/UIControl.h"

class UIGroupBox : public UIControl {
public:
    // The gap on either side of a title in the top line.
    static constexpr int kTitleGap = 4;

    explicit UIGroupBox(UIControl* parent);

    void Paint(gui::Canvas& canvas) override;

    // A one-pixel rectangle just inside the box, its top line left out
    // from gapLeft to gapRight (none when they are equal): what the frame
    // draws, also for other controls that frame themselves.
    static void PaintFrame(gui::Canvas& canvas, const UIRect& box, gui::Color color, float gapLeft = 0,
                           float gapRight = 0);
};
