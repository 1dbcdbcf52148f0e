/*
 * Lays out and paints a vertical scale held in two parallel arrays, where a label belongs to the
 * tick at the same index. addTick appends to both and calls resized, which turns proportions into
 * pixel rows and has placeLabel set the labels beside them. paint draws the tick lines, while the
 * labels paint themselves as child components. An area given to fitLabelsWithin is remembered, and
 * later layouts and look changes fit the labels to it again.
 */
#include "ui/controls/YAxisLabelComponent.h"

#include <cmath>
#include <limits>

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/controls/WholeText.h"

YAxisLabelComponent::YAxisLabelComponent (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter)
{
}

YAxisLabelComponent::~YAxisLabelComponent()
{
    labels.clear();
    ticks.clear();
}

float YAxisLabelComponent::labelFontHeight() const
{
    return juce::jlimit (0.1f, 10000.0f, (float) fontHeight * uiScaleOf (uiScale));
}

juce::Colour YAxisLabelComponent::tickColour() const
{
    return findColour (CorvellLookAndFeel::foregroundColourId)
        .interpolatedWith (findColour (CorvellLookAndFeel::backgroundColourId), colourBlend);
}

void YAxisLabelComponent::addTick (int length, const juce::String& text, float proportion)
{
    ticks.add (new Tick { proportion, length, text, -1 });

    auto* label = labels.add (new CorvellLabel ({}, {}, nullptr));
    label->setFont (label->getFont().withHeight (labelFontHeight()));
    label->setColour (juce::Label::textColourId, tickColour());
    label->setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);

    // Raised before resized, since placeLabel keeps the labels clear of the longest tick, not of
    // their own.
    longestTick = juce::jmax (longestTick, length);
    resized();
}

void YAxisLabelComponent::clearTicks()
{
    for (int i = labels.size(); --i >= 0;)
        labels.remove (i);

    for (int i = ticks.size(); --i >= 0;)
        ticks.remove (i);

    longestTick = 0;
}

void YAxisLabelComponent::resized()
{
    const int width = getWidth(), height = getHeight();

    if (width <= 0 || height <= 0)
        return;

    if (! ticks.isEmpty())
    {
        // At height 100 with 5 pixels of padding at both ends, span is 90 and base 95, so
        // proportion 0 lands on row 95, 0.5 on row 50 and 1 on row 5.
        const float span = juce::jlimit (1.0f, (float) height, (float) (height - topPadding - bottomPadding));
        const float base = (float) topPadding + span;

        for (auto* tick : ticks)
        {
            // A tick above the top padding keeps the row it had.
            const int y = (int) (base - tick->proportion * span);

            if (y >= topPadding)
                tick->y = y;
        }
    }

    repaint();

    if (! showTicks)
        longestTick = 0;

    for (int i = 0; i < ticks.size() && i < labels.size(); ++i)
        placeLabel (i, labelFontHeight());

    if (fitArea != nullptr)
        fitLabelsWithin (*fitArea);
}

void YAxisLabelComponent::placeLabel (int index, float fontHeightNow)
{
    const int width = getWidth(), height = getHeight();
    const float b = uiScaleOf (uiScale);
    const int lh = (int) ((float) fontHeight * b);

    auto& label = *labels[index];
    // Centres the label on its tick's row, then pushes it back inside. With height 100, lh 12 and
    // a tick on row 95, top starts at 89, would end at 101, and becomes 88.
    int top = juce::jmax (0, ticks[index]->y - lh / 2);

    if (top + lh > height)
        top = height - lh;

    label.setBounds (0, 0, 0, lh);
    label.setFont (label.getFont().withHeight (fontHeightNow));

    const int textWidth = juce::jmax (0, juce::jmin (label.getTextWidth(),
                                                     (int) ((float) width - (float) longestTick - 2.0f * b)));
    const bool rightSide = side != 0;
    const auto justification = rightSide ? juce::Justification::centredLeft : juce::Justification::centredRight;
    // On the left with width 60, longestTick 6, b 1 and textWidth 20, x is 32: the label ends at
    // 52, two pixels short of the tick area.
    const int x = rightSide ? (int) ((float) longestTick + 2.0f * b)
                            : (int) ((float) width - (float) longestTick - ((float) textWidth + 2.0f * b));

    if (label.getJustificationType() != justification)
        label.setJustificationType (justification);

    label.setBounds (x, top, textWidth, lh);
}

bool YAxisLabelComponent::liesWithin (const CorvellLabel& label, const juce::Component& area) const
{
    const auto box = label.getLocalBounds().toFloat();
    // Rectangle::contains leaves out the right and bottom edges, so without the half pixel a label
    // flush with the area would count as outside.
    const auto inside = area.getLocalBounds().toFloat().expanded (0.5f);

    for (const auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
        if (! inside.contains (area.getLocalPoint (&label, corner)))
            return false;

    return true;
}

void YAxisLabelComponent::fitLabelsWithin (const juce::Component& area)
{
    // Stored before the checks, so that a call made too early still takes effect at the next
    // layout. The area is not owned and must outlive its use here.
    fitArea = &area;

    if (getWidth() <= 0 || getHeight() <= 0 || ! (isParentOf (&area) || area.isParentOf (this)))
        return;

    // The scale's outer labels reach past the end of the owner when it
    // turns the scale (the Radar's "+36dB" at the wedge's ends): those are
    // drawn smaller until they lie inside, from the full size each time.
    const float full = labelFontHeight();
    const float floor = full * WholeText::minimumShare;

    for (int i = 0; i < ticks.size() && i < labels.size(); ++i)
    {
        float height = full;
        placeLabel (i, height);

        // From 12 the heights run 11.28, 10.6 and so on; jmax ends them exactly on floor, where
        // the loop stops even if the label still sticks out.
        while (labels[i]->getText().isNotEmpty() && ! liesWithin (*labels[i], area) && height > floor)
        {
            height = juce::jmax (floor, height * 0.94f);
            placeLabel (i, height);
        }
    }
}

void YAxisLabelComponent::paint (juce::Graphics& g)
{
    g.setColour (tickColour());

    if (! showTicks)
        return;

    const float width = (float) getWidth();

    // Ticks three rows or more apart share no pixel, even turned by the
    // owner's transform, so such a run of ticks is filled as one path: the
    // same pixels as a line each, for one edge table instead of one per
    // tick. Closer ticks are drawn one by one, as their overlap blends.
    juce::Path run;
    // Stands for no previous row. The distance below is taken in 64 bits, because subtracting this
    // value from a row would overflow an int.
    int lastRow = std::numeric_limits<int>::min();

    const auto lineOf = [&] (const Tick& tick)
    {
        const float y = (float) tick.y + 0.5f;
        return side != 0 ? juce::Line<float> (0.5f, y, (float) tick.length + 0.5f, y)
                         : juce::Line<float> (width - (float) tick.length + 0.5f, y, width + 0.5f, y);
    };

    for (const auto* tick : ticks)
    {
        if (! joinApartTicks || std::abs ((juce::int64) tick->y - lastRow) < 3)
        {
            // Filling the run first keeps the ticks in array order, and resetting lastRow lets the
            // next tick start a fresh run, a separate fill that can still blend with this line.
            g.fillPath (run);
            run.clear();
            g.drawLine (lineOf (*tick));
            lastRow = std::numeric_limits<int>::min();
            continue;
        }

        // Graphics::drawLine fills this same segment.
        run.addLineSegment (lineOf (*tick), 1.0f);
        lastRow = tick->y;
    }

    g.fillPath (run);
}

void YAxisLabelComponent::lookAndFeelChanged()
{
    const auto colour = tickColour();

    for (auto* label : labels)
    {
        // addTick set the colour and font on the label itself, so a new scheme has to be copied
        // here. The full height undoes earlier shrinking, hence the fit below.
        label->setColour (juce::Label::textColourId, colour);
        label->setFont (label->getFont().withHeight (labelFontHeight()));
    }

    if (fitArea != nullptr)
        fitLabelsWithin (*fitArea);
}
