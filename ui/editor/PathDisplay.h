#pragma once

#include "ui/controls/ManagedTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class GUIContext;
class PathSource;

// A thumbnail of a curve that another component draws: the source's path,
// scaled from the source's extent into this component and stroked one
// pixel wide in the source's colour. Every editor tick compares the
// source's path and colour with what it drew and repaints when they moved,
// so it follows the source without any notification.
class PathDisplay : public juce::Component,
                    public ManagedTimer
{
public:
    // The source must outlive the display.
    PathDisplay (PathSource* source, const GUIContext& context);
    ~PathDisplay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;

    PathSource* const source;
    juce::AffineTransform transform;

private:
    // What the last tick took from the source, and drew.
    juce::Path shownPath;
    juce::Colour shownColour;
    bool taken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathDisplay)
};
