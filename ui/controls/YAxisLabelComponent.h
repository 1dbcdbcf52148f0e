#pragma once

#include "ui/controls/CorvellLabel.h"

class CorvellParameterFloat;

// A vertical scale: short tick lines at proportions of the height, each
// with an optional label beside it. On the left side the ticks stand at the
// right edge with their labels to the left, right-aligned; on the right side
// the other way round. The owner decides any transform; this component lays
// out and draws upright in its own coordinates.
class YAxisLabelComponent : public juce::Component
{
public:
    struct Tick
    {
        float proportion = 0.0f; // 0 the bottom of the scale, 1 the top
        int length = 0;          // pixels
        juce::String text;
        int y = -1;              // row, once laid out
    };

    explicit YAxisLabelComponent (CorvellParameterFloat* uiScale);
    ~YAxisLabelComponent() override;

    // Adds a tick and its label (empty text included) and lays out again.
    void addTick (int length, const juce::String& text, float proportion);
    void clearTicks();

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Makes every label lie inside `area` (an ancestor that clips it, the
    // owner that rotates this scale), drawing a label that would stick out
    // in a smaller font, down to WholeText's floor; its tick-side edge
    // stays where it is. Kept up on every later layout; the owner calls it
    // again after changing the transform.
    void fitLabelsWithin (const juce::Component& area);

    // The ticks' and labels' colour: the foreground moved toward the
    // background by `colourBlend`.
    juce::Colour tickColour() const;

    juce::OwnedArray<Tick> ticks;
    // Ticks that share no pixel are filled as one path, which gives the
    // same pixels as a line each; false draws each on its own, for
    // comparing the two.
    bool joinApartTicks = true;
    juce::OwnedArray<CorvellLabel> labels;

    int topPadding = 5;
    int bottomPadding = 5;
    int fontHeight = 12;
    int longestTick = 0;
    float colourBlend = 0.3f;
    int side = 0; // 0 left, anything else right
    bool showTicks = true;
    CorvellParameterFloat* const uiScale;

private:
    float labelFontHeight() const;
    void placeLabel (int index, float fontHeightNow);
    bool liesWithin (const CorvellLabel& label, const juce::Component& area) const;

    const juce::Component* fitArea = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YAxisLabelComponent)
};
