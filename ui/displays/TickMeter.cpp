/*
 * Draws a vertical level meter with a labelled dB scale beside columns of peak and average bars,
 * and sets the numbers above them. Layout comes first: resized() fixes the column widths and tick
 * positions, then pre-renders the scale and the bars into images that paint() only copies strips
 * from. On each timer tick refresh() reads the sources into the channels, requests a repaint of
 * the columns whose bars moved, then updates the read-outs. Painting and repaint requests both
 * take a bar's end from barEndOf() and a column's edge from columnLeft(), so they agree on what is
 * covered. Channels and sources are paired by index.
 */
#include "ui/displays/TickMeter.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/WholeText.h"
#include "ui/controls/UiScale.h"

#include <cmath>

namespace
{
// The tick values from the top, and the value at which the level bar has
// left the bottom edge.
constexpr float scaleDb[] = { 0.0f, -1.0f, -3.0f, -6.0f, -12.0f, -24.0f, -40.0f, -60.0f, -64.0f };
// One less than the values in scaleDb, because a row is the span between two neighbouring values;
// the last runs from -60 to -64 dB.
constexpr int scaleRows = 8;

// Ticks 1 to 7 at these fortieths of the space below the read-outs.
constexpr int tickFortieths[] = { 3, 7, 12, 19, 26, 33, 37 };

// Indexed together with tickPositions, so the order must follow the ticks from the top down.
const char* const tickTexts[] = { "0dB", "-1", "-3", "-6", "-12", "-24", "-40", "-60" };

// Held peaks at or below this read "-∞"; averages at or below the second.
constexpr float silentPeakDb = -80.0f;
constexpr float silentAverageDb = -65.0f;
} // namespace

TickMeter::TickMeter (int meterSide, ManagedTimerSource* timers, CorvellParameterFloat* uiScaleParameter)
    : ManagedTimer (timers),
      side (meterSide),
      uiScale (uiScaleParameter)
{
    // Sized before updateTickPositions() writes by index. The component has no height yet, so
    // resized() works the positions out again.
    tickPositions.resize ((size_t) tickCount);
    updateTickPositions();
    // An opaque component must cover its whole area, which the fillAll at the start of paint()
    // does.
    setOpaque (true);
}

TickMeter::~TickMeter()
{
    // Must come before the clear, which deletes the channels, while there are still channels to
    // detach the labels from.
    tickmeter::detachLabels (channels);
    channels.clear (true);
}

float TickMeter::u() const
{
    return uiScaleOf (uiScale);
}

void TickMeter::addChannel (Source* channel, int column, int isAverage, int kind, int style)
{
    addTickMeterChannel (*this, channel, column, isAverage, kind, style, uiScale);
}

void TickMeter::updateTickPositions()
{
    const int h = getHeight();
    const double top = labelHeight * (3.2 * (double) u());
    const int t0 = tickmeter::nearest ((float) top);

    tickPositions[0] = t0;

    for (int i = 1; i < tickCount; ++i)
    {
        // The fortieths are measured from the unrounded top. With a height of 245 and top at 40,
        // tick 2 gives 7 * 0.025 * 205 + 40 = 75.875, cut to 75; that is 35 below t0, an odd
        // distance, so it moves to 76.
        int t = (int) (tickFortieths[i - 1] * 0.025 * ((double) h - top) + top);

        // Every tick on a lit row of the segmented bar, as t0 is.
        if (((t - t0) & 1) != 0)
            ++t;

        tickPositions[(size_t) i] = t;
    }
}

// Turns a level into the y at which its bar ends, by interpolating between the two ticks around
// it; the last row ends at the component's bottom edge. The clipped flag is only ever set here, so
// the caller has to clear it.
int TickMeter::barPositionFor (float valueDb, bool& clipped) const
{
    const auto segment = tickmeter::segmentOf (valueDb, scaleDb, scaleRows);
    const int base = tickPositions[(size_t) segment.row];
    const int next = segment.row + 1 < tickCount ? tickPositions[(size_t) segment.row + 1] : getHeight();

    // Even steps only, so a bar always ends on a lit segment.
    const int d = tickmeter::evenUp ((int) ((float) (next - base) * segment.fraction));

    // A negative step in the top row puts the bar's end above the 0 dB tick, meaning the level is
    // over 0 dB.
    if (segment.row == 0 && d < 0)
        clipped = true;

    return base + d;
}

// The column width for drawing the bar images. Unlike columnWidth it is at least 1, also when
// there are no columns and the division would fail.
int TickMeter::imageColumnSize() const
{
    if (columnCount <= 0)
        return 1;

    return juce::jlimit (1, 1000, (int) (((float) getWidth() - (float) labelWidth * u()) / (float) columnCount));
}

void TickMeter::resized()
{
    const float scale = u();
    const float columnsWidth = (float) getWidth() - (float) labelWidth * scale;

    columnWidth = columnCount > 0 ? juce::jmax (0, (int) (columnsWidth / (float) columnCount)) : 0;
    averageWidth = juce::jmax (0, (int) ((float) columnWidth - (float) (2 * averageInset + averagePad) * scale));

    for (auto* channel : channels)
    {
        int x = 0;

        if (side == 0)
            x = (int) ((float) (channel->column * columnWidth) + (float) labelWidth * scale);
        else if (side == 1)
            x = channel->column * columnWidth;

        // Average read-outs sit one row below the peak ones, level with the "RMS" caption in the
        // scale image.
        const int y = channel->isAverage != 0 ? (int) ((float) rowGap * scale + (float) labelHeight * scale) : 0;
        channel->valueLabel->setBounds (x, y, juce::jmax (0, columnWidth - 2), (int) ((float) labelHeight * scale));
    }

    // The order matters: the images are drawn from the tick positions and averageWidth, and the
    // bars are placed against the same ticks.
    updateTickPositions();
    rebuildImages (imageColumnSize());

    placeTickMeterBars (*this, [this] (const Channel& channel) { return barEndOf (channel); });
}

void TickMeter::lookAndFeelChanged()
{
    // Colours are baked into the images, so they are reloaded before the rebuild. Without a size
    // there is nothing to draw yet, and resized() builds the images later.
    colours.reload (*this);

    if (getWidth() > 0 && getHeight() > 0)
        rebuildImages (imageColumnSize());
}

void TickMeter::rebuildImages (int columnSize)
{
    ++imageBuilds;
    // Kept so that paint() can tell when the display's density no longer matches the images. It
    // never goes below 1.
    imageScale = juce::jmax (1.0f, tickmeter::displayScaleOf (*this));

    const float s = imageScale;
    const float scale = u();
    const int h = getHeight();

    tickLabelImage = tickmeter::makeImage ((int) ((float) labelWidth * scale * s), (int) ((float) h * s));

    if (tickLabelImage.isValid())
    {
        juce::Graphics g (tickLabelImage);
        g.fillAll (colours.background);
        g.setColour (tickmeter::labelColour (colours, labelFade));

        const auto justification = side == 0 ? juce::Justification::centredRight : juce::Justification::centredLeft;
        const int textWidth = (int) ((float) labelWidth * scale * s - 1.0f);
        const int textHeight = (int) ((float) labelHeight * scale * s);

        // One size for the whole scale: the largest at which every caption
        // and tick label fits the narrow column whole.
        auto font = getLookAndFeel().getPopupMenuFont().withHeight ((float) labelHeight * scale * s);
        font = WholeText::fitting (font, "Peak", (float) textWidth);
        font = WholeText::fitting (font, "RMS", (float) textWidth);
        for (int i = 0; i < tickCount; ++i)
            font = WholeText::fitting (font, tickTexts[i], (float) textWidth);

        const auto drawText = [&] (const juce::String& text, int y)
        {
            // Starting at x = 1 with a width one pixel short of the image keeps the text off the
            // left edge without running past the right one.
            const juce::Rectangle<int> box (1, y, textWidth, textHeight);
            g.drawText (text, box, justification, true);
            WholeText::report (text, box.toFloat(), font);
        };

        g.setFont (font);
        drawText ("Peak", 0);
        drawText ("RMS", (int) ((float) (rowGap + labelHeight) * scale * s));

        // Half a label height is taken off so that each text is centred on its tick, then the
        // result is scaled to image pixels.
        for (int i = 0; i < tickCount; ++i)
            drawText (tickTexts[i], (int) (((float) tickPositions[(size_t) i] - (float) labelHeight * scale / 2.0f) * s));
    }

    // The bars are drawn in component pixels through the display's scale,
    // so the one-pixel segments land on whole device pixels.
    const int width = tickmeter::nearest ((float) getWidth() * s);
    const int height = tickmeter::nearest ((float) h * s);

    const auto barImage = [&] (const tickmeter::BarColours& c)
    {
        auto image = tickmeter::makeImage (width, height);

        if (image.isValid())
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (s));
            drawBarImage (g, columnSize, c.top, c.high, c.middle, c.low);
        }

        return image;
    };

    tickmeter::buildBarImages (colours, barImage, unlitImage, levelImage, markImage1, markImage2, markImage3);

    averageImage = tickmeter::makeImage (width, height);

    if (averageImage.isValid())
    {
        juce::Graphics g (averageImage);
        g.addTransform (juce::AffineTransform::scale (s));
        drawAverageBarImage (g, colours.meter3, colours.meter2, colours.meter1);
    }
}

void TickMeter::drawBarImage (juce::Graphics& g, int columnSize, juce::Colour top, juce::Colour high,
                              juce::Colour middle, juce::Colour low) const
{
    const float scale = u();
    // On side 0 the bar starts 3 scaled pixels in, a gap next to the scale, which lies to the left
    // of the columns there. The colour change sits 2 pixels below the -3 dB tick, as in the
    // average bar.
    const tickmeter::VerticalBar bar { tickPositions.data(), tickCount, getHeight(), columnSize,
                                       side == 0 ? (int) (3.0f * scale) : 0,
                                       juce::jmax (0, (int) ((float) columnSize - 3.0f * scale)),
                                       tickPositions[2] + 2 };
    tickmeter::drawVerticalBar (g, bar, { top, high, middle, low }, colours.background);
}

// Two gradients meet in the middle colour just below the -3 dB tick, so there is no visible seam.
// The bar is drawn at x = 0 and at full height; paint() moves it to its column and cuts it to the
// level.
void TickMeter::drawAverageBarImage (juce::Graphics& g, juce::Colour high, juce::Colour middle, juce::Colour low) const
{
    const auto& t = tickPositions;
    const int yMid = t[2] + 2;
    const int bottom = getHeight();

    g.setGradientFill ({ high, 0.0f, (float) t[0], middle, 0.0f, (float) yMid, false });
    g.fillRect (0, t[0], averageWidth, yMid - t[0]);

    g.setGradientFill ({ middle, 0.0f, (float) yMid, low, 0.0f, (float) bottom, false });
    g.fillRect (0, yMid, averageWidth, bottom - yMid);
}

const juce::Image& TickMeter::litImageFor (int style) const
{
    return tickmeter::litImage (style, levelImage, markImage1, markImage2, markImage3, unlitImage);
}

void TickMeter::readSources()
{
    readTickMeterSources (*this, [] (const Channel& channel) { return channel.kind == 0; });
}

// Rounds to the nearest tenth with halves going up: -3.26 reads -3.3, but -3.25 reads -3.2.
juce::String TickMeter::peakText (float heldDb)
{
    if (heldDb <= silentPeakDb)
        return tickmeter::minusInfinity();

    // Adding 0 turns a minus zero into a plain one.
    return juce::String (std::floor (heldDb * 10.0f + 0.5f) / 10.0f + 0.0f, 1);
}

// Whole decibels only. A value of -64.7 still reads -65, while -65 itself already counts as
// silent.
juce::String TickMeter::averageText (float valueDb)
{
    if (valueDb <= silentAverageDb)
        return tickmeter::minusInfinity();

    return juce::String (juce::roundToInt (valueDb));
}

void TickMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));

    // Moved to a screen of another density: the images are rebuilt for it.
    if (std::abs (juce::jmax (1.0f, tickmeter::displayScaleOf (*this)) - imageScale) > 0.01f)
        resized();

    // Read after the possible rebuild above, since resized() changes imageScale.
    const float s = imageScale;
    const float scale = u();
    const int h = getHeight();
    const auto& t = tickPositions;

    const int scaleX = side == 1 ? columnCount * columnWidth : 0;
    tickmeter::copyStrip (g, tickLabelImage, { scaleX, 0, (int) ((float) labelWidth * scale), h },
                          { 0, 0, tickmeter::nearest ((float) labelWidth * scale * s), tickmeter::nearest ((float) h * s) });

    // The two lists can differ in length; only indices present in both are drawn.
    const int count = juce::jmin ((int) sources.size(), channels.size());

    for (int i = 0; i < count; ++i)
    {
        auto& channel = *channels[i];
        const float xf = columnLeft (channel.column);
        const float xa = side == 0 ? xf + 3.0f * scale : xf;

        g.setOpacity (1.0f);

        if (channel.isAverage == 0)
        {
            const int y = barEndOf (channel);
            const auto& lit = litImageFor (channel.style);
            // Kind 0 is lit from its end down to the bottom. The other kinds swap the images and
            // are lit from the top down to their end.
            const auto& above = channel.kind == 0 ? unlitImage : lit;
            const auto& below = channel.kind == 0 ? lit : unlitImage;
            tickmeter::copyColumn (g, above, below, (int) xf, y, columnWidth, h, s);

            if (channel.clipped)
                tickmeter::drawClipLine (g, colours.meter4, xf, (int) (xf + (float) columnWidth), t[0]);
        }
        else
        {
            const int y = barEndOf (channel);

            // The source strip starts at the same height as the target, so each row keeps the
            // colour of its level whatever the bar's length. With y = 100, h = 245 and a scale of
            // 2, rows 200 to 489 of the image are copied.
            tickmeter::copyStrip (g, averageImage, { (int) (xa + (float) averageInset * scale), y, averageWidth, h - y },
                                  { 0, tickmeter::nearest ((float) y * s), tickmeter::nearest ((float) averageWidth * s),
                                    tickmeter::nearest ((float) (h - y) * s) });
        }
    }
}

void TickMeter::mouseDown (const juce::MouseEvent& e)
{
    // Only the read-out rows above the scale reset.
    if (juce::roundToInt (e.position.y) < tickPositions[0] + 3)
    {
        Channel::resetAll (channels, sources);
        // The read-outs restart at the level as it is now.
        refresh();
        // refresh() asks only for columns whose bars moved, so the whole meter is requested after
        // a reset.
        repaint();
    }
}

void TickMeter::managedTimerCallback()
{
    // Only the columns whose picture moved are drawn again; a meter at
    // rest asks for nothing.
    refresh();
}

float TickMeter::columnLeft (int column) const
{
    return (float) (column * columnWidth) + (side == 0 ? (float) labelWidth * u() : 0.0f);
}

int TickMeter::barEndOf (const Channel& channel) const
{
    const int h = getHeight();
    // Raises the lowest bar end by one pixel when needed, so that it lies an even distance from
    // the -60 dB tick like the other bar ends. With a height of 245 and that tick at 200, the
    // limit is 244.
    const int hAdj = h - ((h - tickPositions[7]) & 1);

    // The average bar may rise to just above the 0 dB tick, never to the
    // top edge.
    if (channel.isAverage != 0)
        return juce::jmax (tickPositions[0] - 2, juce::jmin (channel.barPosition, hAdj));

    return juce::jlimit (0, hAdj, channel.barPosition);
}

void TickMeter::refresh()
{
    // Has to run first: the repaint check and the read-outs below both use the values it stores in
    // the channels.
    readSources();

    repaintMovedTickMeterColumns (
        *this, [this] (const Channel& channel) { return barEndOf (channel); },
        [] (const Channel& channel) { return channel.isAverage == 0 && channel.clipped; },
        [this] (int column, std::optional<juce::Range<int>> rows)
        {
            // The column and the clip line, which ends half a pixel past it:
            // whole, or the rows between where its bars ended and end.
            const int x = (int) columnLeft (column);
            // The right edge is computed before the left is subtracted, so fractions are not lost
            // twice. A column from 30.5 with a width of 20 gives x = 30 and a width of 22.
            const auto area = juce::Rectangle<int> (x, 0, (int) (columnLeft (column) + (float) columnWidth) - x + 2, getHeight());
            repaint (tickMeterRepaintArea (area, rows, false));
        });

    // A label repaints itself, and only when its text or colour moved.
    const int count = juce::jmin ((int) sources.size(), channels.size());

    for (int i = 0; i < count; ++i)
    {
        auto& channel = *channels[i];

        // Peaks show the held maximum, averages the current value. The colour tests the unrounded
        // level, so a peak of -0.04 reads 0.0 but keeps the normal colour.
        if (channel.isAverage == 0)
            channel.showReadOut (peakText (channel.held), channel.held >= 0.0f ? colours.meter4 : colours.foreground);
        else
            channel.showReadOut (averageText (channel.value), channel.value >= 0.0f ? colours.meter4 : colours.foreground);
    }
}
