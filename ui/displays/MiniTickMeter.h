#pragma once

#include "ui/controls/ManagedTimer.h"
#include "ui/controls/ValueLookAndFeel.h"
#include "ui/displays/MeterDisplayBase.h"
#include "ui/displays/TickMeterChannel.h"
#include "ui/displays/TickMeterStyle.h"

#include <vector>

class CorvellParameterFloat;

// The compact level meter of the parameter page: segmented bars with a
// six-tick dB scale at even spacing, in fixed pixel sizes, without
// read-outs or average bars. It lies vertically with its scale on the
// right, or horizontally with the scale along the top when its first
// channel is of kind 2 or 3. Holds, clips and resets work as on the large
// meter; the bar images are built at one image pixel per component pixel.
class MiniTickMeter : public MeterDisplayBase,
                      public ManagedTimer
{
public:
    using Channel = TickMeterChannel;

    // The UI scale (null counts as 1) sizes only the scale's text.
    MiniTickMeter (ManagedTimerSource* timers, CorvellParameterFloat* uiScale);
    ~MiniTickMeter() override;

    // Kinds: 0 level and 1 reduction lie vertically, 2 reduction and 3
    // level horizontally; the first channel's kind decides for all. A null
    // channel is refused.
    void addChannel (Source* channel, int column, int kind, int style);

    bool isHorizontal() const;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;

    void updateTickPositions();
    void rebuildImages (int columnSize);

    // Where a value's bar ends along the meter; sets `clipped` when it lies
    // beyond 0 dB by a whole segment or more.
    int barPositionFor (float valueDb, bool& clipped) const;

    const int tickCount = 6;
    const int labelWidth = 20;
    const int labelHeight = 12;
    const int rowGap = 6;
    int columnWidth = 30;
    std::vector<int> tickPositions;
    int sourceCount = 0;
    int columnCount = 0;

    juce::Image tickLabelImage;
    juce::Image unlitImage;
    juce::Image levelImage;
    juce::Image markImage1, markImage2, markImage3;

    tickmeter::Colours colours;
    ValueLookAndFeel valueLookAndFeel;
    juce::OwnedArray<Channel> channels;
    CorvellParameterFloat* const uiScale;
    const float labelFade = 0.25f;

    // How often the images were built, and the whole-number screen scale
    // they were built at.
    int imageBuilds = 0;
    int imageScale = 1;

private:
    // The space across the meter each column gets (the width of a vertical
    // column, the height of a horizontal row).
    int crossColumnSize() const;
    // The length along the meter and the scale's share of it.
    int length() const;
    int scaleSize() const;

    void drawVerticalBar (juce::Graphics&, int columnSize, const tickmeter::BarColours&) const;
    void drawHorizontalBar (juce::Graphics&, int columnSize, const tickmeter::BarColours&) const;
    const juce::Image& litImageFor (int style) const;
    void readSources();
    // Reads the sources and repaints the columns whose bar or clip mark
    // moved.
    void refresh();
    // Where a channel's bar ends as painted.
    int barEndOf (const Channel& channel) const;
    void paintVertical (juce::Graphics&);
    void paintHorizontal (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniTickMeter)
};
