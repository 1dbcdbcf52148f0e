#pragma once

#include "ui/controls/ManagedTimer.h"
#include "ui/controls/ValueLookAndFeel.h"
#include "ui/displays/MeterDisplayBase.h"
#include "ui/displays/TickMeterChannel.h"
#include "ui/displays/TickMeterStyle.h"

#include <vector>

class CorvellParameterFloat;

// The vertical level meter of the control page: columns of segmented peak
// bars with narrow average bars inside them, a dB scale of eight ticks
// beside them (left of the columns on side 0, right on side 1) and two
// read-outs above each column, the held peak and the current average. A
// reduction column grows down from the 0 dB mark instead.
//
// Every bar graphic is drawn once into images at the density of the screen
// the meter sits on, and again only when the size, the colours or that
// density change. The 50 ms tick reads the sources and repaints only the
// columns whose bar or clip mark moved (the read-out labels repaint
// themselves when their text changes); a paint copies strips out of the
// images for what the tick read, a few blits per column. Nothing
// decays between resets: the bars show what the signal processing wrote,
// and the holds move only outward until a click on the read-outs.
class TickMeter : public MeterDisplayBase,
                  public ManagedTimer
{
public:
    using Channel = TickMeterChannel;

    // A null timer source means the meter is never ticked; a null UI scale
    // counts as 1.
    TickMeter (int side, ManagedTimerSource* timers, CorvellParameterFloat* uiScale);
    ~TickMeter() override;

    // Adds a source drawn in `column`: a peak (isAverage 0) or an average
    // bar (1), a level (kind 0) or a reduction (any other kind), in the
    // meter colours (style 0), a mark colour's shades (1 to 3) or unlit.
    // Owners add every channel before they give the meter its bounds. A
    // null channel is refused.
    void addChannel (Source* channel, int column, int isAverage, int kind, int style);

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;

    void updateTickPositions();
    void rebuildImages (int columnSize);

    // The lit bar of one column, at x 0, in component pixels.
    void drawBarImage (juce::Graphics&, int columnSize, juce::Colour top, juce::Colour high,
                       juce::Colour middle, juce::Colour low) const;
    void drawAverageBarImage (juce::Graphics&, juce::Colour high, juce::Colour middle, juce::Colour low) const;

    // The y a value's bar ends at; sets `clipped` when it lies above 0 dB by
    // a whole segment or more.
    int barPositionFor (float valueDb, bool& clipped) const;

    // The x where a column starts, in component pixels.
    float columnLeft (int column) const;

    // The read-out texts.
    static juce::String peakText (float heldDb);
    static juce::String averageText (float valueDb);

    const int tickCount = 8;
    const int labelWidth = 20;
    const int labelHeight = 12;
    const int rowGap = 6;
    const int averageInset = 4;
    const int averagePad = 3;
    int columnWidth = 30;
    int averageWidth = 19;
    const int side;
    std::vector<int> tickPositions;
    int sourceCount = 0;
    int columnCount = 0;

    juce::Image tickLabelImage;
    juce::Image unlitImage;
    juce::Image levelImage;
    juce::Image averageImage;
    juce::Image markImage1, markImage2, markImage3;

    tickmeter::Colours colours;
    ValueLookAndFeel valueLookAndFeel;
    juce::OwnedArray<Channel> channels;
    CorvellParameterFloat* const uiScale;
    float imageScale = 1.0f;
    const float labelFade = 0.25f;

    // How often the images were built; they are meant to be built rarely.
    int imageBuilds = 0;

private:
    float u() const;
    // The column size the images are built for.
    int imageColumnSize() const;
    const juce::Image& litImageFor (int style) const;
    void readSources();
    // Reads the sources, shows the read-outs and repaints the columns whose
    // bar or clip mark moved.
    void refresh();
    // Where a channel's bar ends as painted.
    int barEndOf (const Channel& channel) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TickMeter)
};
