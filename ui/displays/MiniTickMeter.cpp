/*
 * Turns channel readings into bar ends and paints each bar by joining a lit and an unlit image at
 * that point. Layout comes first: resized works out the column size, then the tick positions, then
 * the images drawn from those ticks. After that a timer tick goes through refresh, which reads the
 * sources and asks for a repaint where a painted bar end or clip mark has moved. Layout, value
 * mapping, painting and mouse hits all use the same tick positions, whose meaning flips with the
 * orientation: 0 dB is the first entry vertically and the last one horizontally.
 */
#include "ui/displays/MiniTickMeter.h"

#include "ui/controls/UiScale.h"

namespace
{
constexpr float miniScaleDb[] = { 0.0f, -6.0f, -12.0f, -24.0f, -40.0f, -60.0f };
// Rows are the gaps between the six ticks. Row r spans ticks r and r + 1, so barPositionFor needs
// a row within 0 to 4.
constexpr int miniScaleRows = 5;

// Vertically from the top; horizontally the same texts from the right.
const char* const miniTickTexts[] = { "0dB", "-6", "-12", "-24", "-40", "-60" };

// Decides which side of the bar end shows the lit image: a level is lit from the low end of the
// scale, a reduction from the 0 dB end.
bool isLevel (int kind)
{
    return kind == 0 || kind == 3;
}
} // namespace

MiniTickMeter::MiniTickMeter (ManagedTimerSource* timers, CorvellParameterFloat* uiScaleParameter)
    : ManagedTimer (timers),
      uiScale (uiScaleParameter)
{
    // Holds because paint fills the whole area before anything else, even while there are no ticks
    // yet.
    setOpaque (true);
}

MiniTickMeter::~MiniTickMeter()
{
    // The labels are detached while their channels still exist; clear (true) then deletes the
    // channels.
    tickmeter::detachLabels (channels);
    channels.clear (true);
}

// False while there is no channel, so the orientation can change when the first one arrives and
// the ticks have to be worked out again.
bool MiniTickMeter::isHorizontal() const
{
    return ! channels.isEmpty() && (channels[0]->kind == 2 || channels[0]->kind == 3);
}

int MiniTickMeter::length() const
{
    return isHorizontal() ? getWidth() : getHeight();
}

int MiniTickMeter::scaleSize() const
{
    return isHorizontal() ? labelWidth : labelHeight;
}

void MiniTickMeter::addChannel (Source* channel, int column, int kind, int style)
{
    if (addTickMeterChannel (*this, channel, column, 0, kind, style, nullptr) == 0)
        updateTickPositions();
}

void MiniTickMeter::updateTickPositions()
{
    tickPositions.resize ((size_t) tickCount);

    const int t0 = rowGap;
    // The scale's size is taken off so that the last vertical label still fits. At a height of 212
    // the step is 2.0, the ticks are 6, 46, 86, 126, 166 and 206, and the last label's box ends at
    // 206 + 6 = 212.
    const double step = (double) (length() - scaleSize()) * 0.01;

    for (int k = 0; k < tickCount; ++k)
    {
        int t = (int) (rowGap + (int) (20 * k * step));

        // Keeps every tick on an even pixel, as rowGap is even; drawHorizontalBar blanks the odd
        // columns and would erase a tick there. At a height of 187 the second tick comes to 6 + 35
        // = 41 and moves to 42.
        if (((t - t0) & 1) != 0)
            ++t;

        tickPositions[(size_t) k] = t;
    }
}

// Interpolates between the two ticks around the value. The result may lie outside the component,
// and barEndOf limits it. `clipped` is set but not cleared here, so an earlier clip survives later
// quiet values.
int MiniTickMeter::barPositionFor (float valueDb, bool& clipped) const
{
    auto segment = tickmeter::segmentOf (valueDb, miniScaleDb, miniScaleRows);
    const bool aboveZero = segment.value >= 0.0f;

    // Above 0 dB the bar moves a whole 6 dB span per dB.
    if (aboveZero)
        segment.fraction = -segment.value;

    const auto& t = tickPositions;

    if (! isHorizontal())
    {
        const int base = t[(size_t) segment.row];
        const int d = tickmeter::evenUp ((int) ((float) (t[(size_t) segment.row + 1] - base) * segment.fraction));

        // Up is negative in the vertical layout, so a d of 0 leaves the flag alone.
        if (aboveZero && d < 0)
            clipped = true;

        return base + d;
    }

    // Horizontally 0 dB is the rightmost tick and the bar grows rightward.
    if (aboveZero)
    {
        // Both factors are negative above 0 dB, which makes the distance positive. With ticks 40
        // pixels apart, 0.5 dB over gives 20 and clips, while 0.02 dB gives 0.8, which truncates
        // to 0 and does not.
        const int d = (int) ((float) (t[4] - t[5]) * -segment.value) & ~1;

        if (d > 0)
            clipped = true;

        return t[5] + d;
    }

    // The ticks run from low to high here, so rows are counted back from the last one. With ticks
    // at 126 and 166, row 1 and a fraction of 0.53 give 21, cut to the even 20, and the bar ends
    // at 166 - 20 = 146.
    const int base = t[(size_t) (tickCount - 1 - segment.row)];
    const int next = t[(size_t) (tickCount - 2 - segment.row)];
    return base - ((int) ((float) (base - next) * segment.fraction) & ~1);
}

int MiniTickMeter::crossColumnSize() const
{
    // The scale takes its share first and the columns divide the rest, rounded down: a width of
    // 145 with four columns gives 125 / 4 = 31. A count of 0 is treated as 1 to avoid dividing by
    // zero.
    const int across = isHorizontal() ? getHeight() - labelHeight : getWidth() - labelWidth;
    return juce::jmax (0, across / juce::jmax (1, columnCount));
}

void MiniTickMeter::resized()
{
    if (channels.isEmpty())
        return;

    columnWidth = crossColumnSize();

    for (auto* channel : channels)
        channel->valueLabel->setBounds (channel->column * columnWidth, 0, juce::jmax (0, columnWidth - 2), labelHeight);

    // The ticks must come before the images and the bars, since both are placed by them.
    updateTickPositions();
    rebuildImages (juce::jmax (1, columnWidth));

    placeTickMeterBars (*this, [this] (const Channel& channel) { return barEndOf (channel); });
}

void MiniTickMeter::lookAndFeelChanged()
{
    // The colours are baked into the images, so they are reloaded before the rebuild. Without a
    // size or a channel they are still reloaded, ready for the next build.
    colours.reload (*this);

    if (getWidth() > 0 && getHeight() > 0 && ! channels.isEmpty())
        rebuildImages (juce::jmax (1, crossColumnSize()));
}

// Needs the tick positions filled in. Only the label image is made at the screen scale.
void MiniTickMeter::rebuildImages (int columnSize)
{
    ++imageBuilds;
    // Fractions are dropped: a scale of 1.5 builds at 1, and one below 1 is raised to 1.
    imageScale = juce::jmax (1, (int) tickmeter::displayScaleOf (*this));

    const int s = imageScale;
    const int w = getWidth();
    const int h = getHeight();
    const auto& t = tickPositions;
    const bool horizontal = isHorizontal();

    tickLabelImage = horizontal ? tickmeter::makeImage (w * s, labelHeight * s)
                                : tickmeter::makeImage (labelWidth * s, h * s);

    if (tickLabelImage.isValid())
    {
        juce::Graphics g (tickLabelImage);
        g.fillAll (colours.background);
        g.setFont (getLookAndFeel().getPopupMenuFont().withHeight (uiScaleOf (uiScale) * (float) (labelHeight * s)));
        g.setColour (tickmeter::labelColour (colours, labelFade));

        for (int k = 0; k < tickCount; ++k)
        {
            if (horizontal)
            {
                const int box = labelWidth * s;
                g.drawText (miniTickTexts[tickCount - 1 - k], t[(size_t) k] * s - box / 2, 0, box, labelHeight * s,
                            juce::Justification::centred, true);
            }
            else
            {
                g.drawText (miniTickTexts[k], 1, (t[(size_t) k] - labelHeight / 2) * s, labelWidth * s - 1, labelHeight * s,
                            juce::Justification::centredLeft, true);
            }
        }
    }

    // One image serves all columns of a style: the bar is drawn once at the left or top edge, and
    // painting copies it to each channel's place.
    const auto barImage = [&] (const tickmeter::BarColours& c)
    {
        auto image = tickmeter::makeImage (w, h);

        if (image.isValid())
        {
            juce::Graphics g (image);

            if (horizontal)
                drawHorizontalBar (g, columnSize, c);
            else
                drawVerticalBar (g, columnSize, c);
        }

        return image;
    };

    tickmeter::buildBarImages (colours, barImage, unlitImage, levelImage, markImage1, markImage2, markImage3);
}

void MiniTickMeter::drawVerticalBar (juce::Graphics& g, int columnSize, const tickmeter::BarColours& c) const
{
    // Tick 2 is -12 dB here, the same level that drawHorizontalBar finds at tick 3.
    const tickmeter::VerticalBar bar { tickPositions.data(), tickCount, getHeight(), columnSize,
                                       0, juce::jmax (0, columnSize - 3), tickPositions[2] + 2 };
    tickmeter::drawVerticalBar (g, bar, c, colours.background);
}

void MiniTickMeter::drawHorizontalBar (juce::Graphics& g, int columnSize, const tickmeter::BarColours& c) const
{
    // The vertical bar mirrored into one row at y 0: low at the left, the
    // 0 dB tick and its double mark at the right, a 3-pixel gap on top
    // (the scale's side).
    const auto& t = tickPositions;
    const int xMid = t[3] + 2;
    const int t5 = t[5];
    const int barHeight = columnSize - 3;

    g.fillAll (colours.background);

    g.setGradientFill ({ c.low, 0.0f, 0.0f, c.middle, (float) xMid, 0.0f, false });
    g.fillRect (0, 3, xMid, barHeight);

    // The first four ticks lie left of xMid and take the lower gradient; the last two wait for the
    // upper one, so each tick matches the bar around it.
    for (int k = 0; k < 4; ++k)
        g.fillRect (t[(size_t) k], 0, 1, columnSize);

    g.setGradientFill ({ c.middle, (float) xMid, 0.0f, c.high, (float) t5, 0.0f, false });
    g.fillRect (xMid, 3, t5 - xMid, barHeight);

    for (int k = 4; k < tickCount; ++k)
        g.fillRect (t[(size_t) k], 0, 1, columnSize);

    // Cells one pixel wide and a full row high turn the bar into stripes: even columns stay, odd
    // ones become background. This must follow the tick lines, which survive by standing on even
    // columns.
    g.fillCheckerBoard (juce::Rectangle<int> (0, 0, t5, columnSize).toFloat(), 1.0f, (float) columnSize,
                        juce::Colours::transparentBlack, colours.background);

    g.setColour (c.top);
    // The half pixels centre each line on a pixel column, so the marks fill columns t5 and t5 + 2
    // sharply with a gap between them.
    const float bottom = (float) columnSize + 0.5f;
    g.drawLine ((float) t5 + 0.5f, 0.0f, (float) t5 + 0.5f, bottom);
    g.drawLine ((float) t5 + 2.5f, 0.0f, (float) t5 + 2.5f, bottom);
}

const juce::Image& MiniTickMeter::litImageFor (int style) const
{
    return tickmeter::litImage (style, levelImage, markImage1, markImage2, markImage3, unlitImage);
}

void MiniTickMeter::readSources()
{
    readTickMeterSources (*this, [] (const Channel& channel) { return isLevel (channel.kind); });
}

void MiniTickMeter::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);

    if (tickPositions.empty())
        return;

    if (isHorizontal())
        paintHorizontal (g);
    else
        paintVertical (g);
}

void MiniTickMeter::paintVertical (juce::Graphics& g)
{
    const int s = imageScale;
    const int h = getHeight();
    const auto& t = tickPositions;

    tickmeter::copyStrip (g, tickLabelImage, { columnCount * columnWidth, 0, labelWidth, h }, { 0, 0, labelWidth * s, h * s });

    // The two lists are separate and `sources` is public, so their lengths can differ; entries
    // without a partner are not drawn.
    const int count = juce::jmin ((int) sources.size(), channels.size());

    for (int i = 0; i < count; ++i)
    {
        const auto& channel = *channels[i];
        const int x = channel.column * columnWidth;
        const int y = barEndOf (channel);
        const auto& lit = litImageFor (channel.style);
        const auto& above = isLevel (channel.kind) ? unlitImage : lit;
        const auto& below = isLevel (channel.kind) ? lit : unlitImage;

        // Images are drawn with the current opacity, so it is set again for each channel, whatever
        // the previous turn left behind.
        g.setOpacity (1.0f);
        tickmeter::copyColumn (g, above, below, x, y, columnWidth, h, 1.0f);

        if (channel.clipped)
            tickmeter::drawClipLine (g, colours.meter4, (float) x, x + columnWidth, t[0]);
    }
}

void MiniTickMeter::paintHorizontal (juce::Graphics& g)
{
    const int s = imageScale;
    const int w = getWidth();

    tickmeter::copyStrip (g, tickLabelImage, { 0, 0, w, labelHeight }, { 0, 0, w * s, labelHeight * s });

    const int count = juce::jmin ((int) sources.size(), channels.size());

    for (int i = 0; i < count; ++i)
    {
        const auto& channel = *channels[i];
        const int y = channel.column * columnWidth + labelHeight;
        const int x = barEndOf (channel);
        const auto& lit = litImageFor (channel.style);
        const auto& left = isLevel (channel.kind) ? lit : unlitImage;
        const auto& right = isLevel (channel.kind) ? unlitImage : lit;

        g.setOpacity (1.0f);
        // The two pieces meet at x and cover the row exactly: at a width of 220 and x = 146 they
        // are 146 and 74 wide. barEndOf keeps x within the width, so neither is negative.
        tickmeter::copyStrip (g, left, { 0, y, x, columnWidth }, { 0, 0, x, columnWidth });
        tickmeter::copyStrip (g, right, { x, y, w - x, columnWidth }, { x, 0, w - x, columnWidth });
    }
}

void MiniTickMeter::mouseDown (const juce::MouseEvent& e)
{
    if (tickPositions.empty())
        return;

    // Vertically the strip above the 0 dB mark, horizontally the strip to
    // its right.
    const bool onReset = isHorizontal() ? juce::roundToInt (e.position.x) > tickPositions[5] + 3
                                        : juce::roundToInt (e.position.y) < tickPositions[0] + 3;

    if (onReset)
    {
        Channel::resetAll (channels, sources);
        // The bars restart at the level as it is now.
        refresh();
        repaint();
    }
}

void MiniTickMeter::managedTimerCallback()
{
    // Only the columns whose picture moved are drawn again; a meter at
    // rest asks for nothing.
    refresh();
}

int MiniTickMeter::barEndOf (const Channel& channel) const
{
    if (tickPositions.empty())
        return 0;

    // The bar ends on a lit row (column, horizontally) of the images.
    const int length = isHorizontal() ? getWidth() : getHeight();
    // The upper limit keeps the parity of the ticks: with a length of 187 and the last tick at
    // 182, the difference of 5 is odd and the limit becomes 186.
    return juce::jlimit (0, length - ((length - tickPositions[5]) & 1), channel.barPosition);
}

void MiniTickMeter::refresh()
{
    if (tickPositions.empty())
        return;

    // Reading comes first because it brings in the values that the comparison below turns into bar
    // ends. Those ends are the limited ones paint uses, so movement beyond the edge causes no
    // repaint.
    readSources();

    const bool horizontal = isHorizontal();

    repaintMovedTickMeterColumns (
        *this, [this] (const Channel& channel) { return barEndOf (channel); },
        // Only the vertical layout draws a clip line.
        [horizontal] (const Channel& channel) { return ! horizontal && channel.clipped; },
        [this, horizontal] (int column, std::optional<juce::Range<int>> stretch)
        {
            // A vertical column with its clip line, which ends half a pixel
            // past it; horizontally a row below the scale. Whole, or the
            // stretch between where its bars ended and end.
            const auto area = horizontal ? juce::Rectangle<int> (0, column * columnWidth + labelHeight, getWidth(), columnWidth)
                                         : juce::Rectangle<int> (column * columnWidth, 0, columnWidth + 2, getHeight());
            repaint (tickMeterRepaintArea (area, stretch, horizontal));
        });
}
