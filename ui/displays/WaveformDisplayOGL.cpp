#include "ui/displays/WaveformDisplayOGL.h"

#include "ui/displays/AlphaByte.h"

#include "ui/controls/GUIContext.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The area's opacity at the bottom edge, and at the top once the owner has
// chosen the colour.
constexpr juce::uint8 areaBottomAlpha = 0x1a;
constexpr juce::uint8 areaTopAlpha = 0x80;

// The gradient with every stop's alpha scaled by the brightness.
juce::ColourGradient dimmed (juce::ColourGradient gradient, float brightness)
{
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const auto colour = gradient.getColour (i);
        const int alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * brightness));
        gradient.setColour (i, colour.withAlpha ((juce::uint8) juce::jmax (0, alpha)));
    }

    return gradient;
}
} // namespace

WaveformDisplayOGL::WaveformDisplayOGL (const GUIContext& guiContext)
    : ManagedTimer (guiContext.timerSource),
      context (&guiContext)
{
    // Repaints of the page reuse the last trace; only the tick redraws it.
    setBufferedToImage (true);
}

WaveformDisplayOGL::~WaveformDisplayOGL() = default;

juce::ColourGradient WaveformDisplayOGL::gradientFor (juce::Colour colour) const
{
    const float x = (float) (getWidth() / 2);
    return { colour.withAlpha (areaBottomAlpha), x, (float) getHeight(), colour.withAlpha (areaBottomAlpha), x, 0.0f, false };
}

void WaveformDisplayOGL::addSourceLocked (Source* source, juce::Colour colour)
{
    const juce::ScopedLock sl (lock);

    if (source == nullptr || source->getFrameCount() > maximumFrames)
        return;

    addSource (source);
    // The drawn values live beside the ring, so a tick allocates nothing.
    shownValues.emplace_back ((size_t) source->getFrameCount(), std::numeric_limits<float>::quiet_NaN());
    colours.push_back (colour);
    fillStyles.push_back (0);
    valueModes.push_back (1);
    fillGradients.push_back (gradientFor (colour));
    sourceCount = (int) sources.size();
}

void WaveformDisplayOGL::setColour (juce::Colour colour)
{
    const juce::ScopedLock sl (lock);

    if (colours.empty())
        return;

    if (colours[0] != colour)
        repaint();

    colours[0] = colour;
    auto& gradient = fillGradients[0];

    if (gradient.getNumColours() > 0)
        gradient.setColour (0, colour.withAlpha (areaBottomAlpha));

    if (gradient.getNumColours() > 1)
        gradient.setColour (1, colour.withAlpha (areaTopAlpha));
}

void WaveformDisplayOGL::setFillStyle (int index, int style)
{
    const juce::ScopedLock sl (lock);

    if (index >= 0 && (size_t) index < fillStyles.size() && fillStyles[(size_t) index] != style)
    {
        fillStyles[(size_t) index] = style;
        repaint();
    }
}

void WaveformDisplayOGL::setRange (float minimum, float maximum)
{
    MeterDisplayBase::setRange (minimum, maximum);

    if (minimum != scaleMinimum || maximum != scaleMaximum)
    {
        scaleMinimum = minimum;
        scaleMaximum = maximum;
        // Values below the old bottom were kept as the bottom.
        for (auto& values : shownValues)
            std::fill (values.begin(), values.end(), std::numeric_limits<float>::quiet_NaN());

        repaint();
    }
}

bool WaveformDisplayOGL::removeSource (int index)
{
    const juce::ScopedLock sl (lock);

    if (! MeterDisplayBase::removeSource (index))
        return false;

    const auto at = [index] (auto& array) { array.erase (array.begin() + index); };
    at (shownValues);
    at (colours);
    at (fillStyles);
    at (valueModes);
    at (fillGradients);
    sourceCount = (int) sources.size();
    return true;
}

void WaveformDisplayOGL::clearLocked()
{
    shownValues.clear();
    colours.clear();
    fillStyles.clear();
    valueModes.clear();
    fillGradients.clear();
    sourceCount = 0;
}

bool WaveformDisplayOGL::removeAllSources()
{
    const juce::ScopedLock sl (lock);
    MeterDisplayBase::removeAllSources();
    clearLocked();
    return true;
}

bool WaveformDisplayOGL::clearSources()
{
    const juce::ScopedLock sl (lock);
    MeterDisplayBase::clearSources();
    clearLocked();
    return false;
}

void WaveformDisplayOGL::lookAndFeelChanged()
{
    repaint();
}

void WaveformDisplayOGL::resized()
{
    const juce::ScopedLock sl (lock);
    const float x = (float) (getWidth() / 2);

    for (auto& gradient : fillGradients)
    {
        gradient.point1 = { x, (float) getHeight() };
        gradient.point2 = { x, 0.0f };
    }
}

void WaveformDisplayOGL::managedTimerCallback()
{
    showTraces = context->showMeters == nullptr || context->showMeters->value.load (std::memory_order_relaxed) >= 0.5f;

    const float b = context->meterBrightness != nullptr ? context->meterBrightness->value.load (std::memory_order_relaxed)
                                                        : 100.0f;

    const bool wasShowing = ticked && showTraces && brightnessVisible;
    bool redrawAll = showTraces != shownTraces;
    shownTraces = showTraces;

    if (! ticked || b != lastBrightness)
    {
        ticked = true;
        lastBrightness = b;
        brightness = b * 0.01f;
        brightnessVisible = b >= 1.0f;
        redrawAll = true;
    }

    const bool showing = showTraces && brightnessVisible;

    // Hidden traces draw nothing whatever the rings hold; they are read
    // again when they show.
    if (! showing)
    {
        if (wasShowing || redrawAll)
            repaint();

        return;
    }

    if (! wasShowing)
        redrawAll = true;

    // The picture is the rings' values in drawing order, oldest first; the
    // tick takes them and redraws only the stretch where they differ from
    // what was drawn. A ring that scrolls through silence, whose every
    // value lies on the bottom edge, shows the same picture and costs no
    // repaint.
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();

    for (size_t i = 0; i < shownValues.size() && i < sources.size(); ++i)
    {
        if (sources[i] == nullptr || shownValues[i].empty())
            continue;

        const auto changed = takeValues (i);

        if (changed.first > changed.second)
            continue;

        // Frame k is drawn from x(k) up to two steps right of it, and its
        // value is where frame k + 1's bar starts: so the stretch runs from
        // the first changed frame's x to two steps past the one after the
        // last, with a pixel either side for the edges' antialiasing.
        const float step = (float) getWidth() / (float) shownValues[i].size();
        left = juce::jmin (left, (int) std::floor ((float) changed.first * step) - 1);
        right = juce::jmax (right, (int) std::ceil ((float) (changed.second + 3) * step) + 1);
    }

    if (redrawAll)
        repaint();
    else if (left < right)
        repaint (left, 0, right - left, getHeight());
}

std::pair<int, int> WaveformDisplayOGL::takeValues (size_t i)
{
    const auto* source = sources[i];
    auto& values = shownValues[i];
    const int n = juce::jmin (source->getFrameCount(), (int) values.size());
    int first = std::numeric_limits<int>::max();
    int last = -1;

    // Once per tick; every frame behind it is complete.
    const int p = source->getWritePosition();
    const int mode = valueModes[i];

    for (int k = 0; k < n; ++k)
    {
        int index = p + k;

        if (index >= n)
            index -= n;

        const float low = source->getFrameLow (index);
        const float high = source->getFrameHigh (index);
        // Everything below the scale sits on the bottom edge alike.
        const float v = juce::jmax (scaleMinimum, mode == 0 ? low : (mode == 2 ? high : (low + high) * 0.5f));

        if (! (v == values[(size_t) k]))
        {
            values[(size_t) k] = v;
            first = juce::jmin (first, k);
            last = k;
        }
    }

    return { first, last };
}

namespace
{
// Blends a float rectangle into an ARGB bitmap as a graphics context fills
// one: a pixel takes its row's colour at the share of its area that the
// rectangle covers, in the 8-bit coverage steps the framework uses.
// The display's own pixels are blended exactly as the software renderer
// blends a fill of a float rectangle, which it does in one of two ways.

// A gradient fill: the rectangle cut to the target's bounds, its edges at
// 1/256 pixel, a row's level from the part of the row it spans, the
// partial pixels at the ends of a row weighted by their share, every pixel
// in its row's colour. Where `rowLimits` is given, a column's rows from
// its limit down are left alone.
template <typename RowColour>
void blendGradientRectangle (const juce::Image::BitmapData& pixels, juce::Rectangle<float> r, RowColour&& rowColour,
                             const int* rowLimits = nullptr)
{
    r = r.getIntersection (juce::Rectangle<int> (pixels.width, pixels.height).toFloat());

    if (r.isEmpty())
        return;

    const int x1 = juce::roundToInt (r.getX() * 256.0f);
    const int x2 = juce::roundToInt (r.getRight() * 256.0f);
    const int topRow = juce::roundToInt (r.getY() * 256.0f) / 256;
    const int y1 = juce::roundToInt (r.getY() * 256.0f) - topRow * 256;
    const int y2 = juce::roundToInt (r.getBottom() * 256.0f) - topRow * 256;

    if (x2 <= x1 || y2 <= y1)
        return;

    const int rows = y1 / 256 == y2 / 256 ? 1 : y2 / 256 + 1;
    const int left = x1 >> 8;
    const int right = x2 >> 8;
    // The cut rectangle lies inside the bitmap, so every pixel below is in
    // it but the right end's, which may lie just past the right edge.
    const int middleEnd = juce::jmin (right, pixels.width);
    int lastRow = juce::jmin (rows, pixels.height - topRow);

    if (rowLimits != nullptr)
    {
        int limit = 0;

        for (int x = left; x <= juce::jmin (right, pixels.width - 1); ++x)
            limit = juce::jmax (limit, rowLimits[x]);

        lastRow = juce::jmin (lastRow, limit - topRow);
    }

    auto* line = pixels.getLinePointer (topRow);

    for (int row = 0; row < lastRow; ++row, line += pixels.lineStride)
    {
        const int y = topRow + row;
        const int level = rows == 1       ? y2 - y1
                        : row == 0        ? 255 - (y1 & 255)
                        : row == rows - 1 ? (y2 & 255)
                                          : 255;

        if (level <= 0)
            continue;

        const juce::PixelARGB src = rowColour (y);
        auto* rowPixels = reinterpret_cast<juce::PixelARGB*> (line);

        const auto blendAt = [&] (int x, int pixelLevel)
        {
            if (pixelLevel <= 0 || (rowLimits != nullptr && y >= rowLimits[x]))
                return;

            if (pixelLevel >= 255)
                rowPixels[x].blend (src);
            else
                rowPixels[x].blend (src, (juce::uint32) pixelLevel);
        };

        if (left == right)
        {
            blendAt (left, ((x2 - x1) * level) >> 8);
            continue;
        }

        blendAt (left, ((0x100 - (x1 & 255)) * level) >> 8);

        for (int x = left + 1; x < middleEnd; ++x)
            blendAt (x, level);

        if (right < pixels.width)
            blendAt (right, ((x2 & 255) * level) >> 8);
    }
}

// The levels a gradient rectangle's whole rows give each column it
// touches, as blendGradientRectangle gives them, and the first whole row;
// nothing when it has no whole row.
template <typename Visit>
bool wholeRowsOfGradientRectangle (const juce::Image::BitmapData& pixels, juce::Rectangle<float> r, int& firstWholeRow,
                                   int& endOfWholeRows, Visit&& visitColumn)
{
    r = r.getIntersection (juce::Rectangle<int> (pixels.width, pixels.height).toFloat());

    if (r.isEmpty())
        return false;

    const int x1 = juce::roundToInt (r.getX() * 256.0f);
    const int x2 = juce::roundToInt (r.getRight() * 256.0f);
    const int topRow = juce::roundToInt (r.getY() * 256.0f) / 256;
    const int y1 = juce::roundToInt (r.getY() * 256.0f) - topRow * 256;
    const int y2 = juce::roundToInt (r.getBottom() * 256.0f) - topRow * 256;

    if (x2 <= x1 || y2 <= y1 || y1 / 256 == y2 / 256)
        return false;

    const int rows = y2 / 256 + 1;
    firstWholeRow = topRow + ((y1 & 255) == 0 ? 0 : 1);
    endOfWholeRows = juce::jmin (pixels.height, topRow + rows - 1 + ((y2 & 255) == 255 ? 1 : 0));

    const int left = x1 >> 8;
    const int right = x2 >> 8;

    if (left == right)
    {
        visitColumn (left, ((x2 - x1) * 255) >> 8);
        return true;
    }

    visitColumn (left, ((0x100 - (x1 & 255)) * 255) >> 8);

    for (int x = left + 1; x < juce::jmin (right, pixels.width); ++x)
        visitColumn (x, 255);

    if (right < pixels.width)
        visitColumn (right, ((x2 & 255) * 255) >> 8);

    return true;
}

// A solid colour fill: the rectangle's whole rows and columns at full
// level, its edge rows and edge columns each at their own level (so a
// corner pixel takes both its row's and its column's blend), cut to the
// target's bounds first.
void blendSolidRectangle (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, const juce::PixelARGB& src,
                          const int* rowLimits = nullptr)
{
    area = area.getIntersection (juce::Rectangle<int> (pixels.width, pixels.height).toFloat());

    // One axis of the rectangle as the renderer rasterises it: the whole
    // pixels [inner, innerEnd), the partial ones [outer, outerEnd) with the
    // levels of its first and last.
    struct Axis
    {
        int inner, innerEnd, outer, outerEnd, startLevel, endLevel;

        Axis (float from, float to)
        {
            int start = juce::roundToInt (256.0f * from);
            int end = juce::roundToInt (256.0f * to);

            if ((start >> 8) == (end >> 8))
            {
                startLevel = end - start;
                endLevel = 0;
                outer = start >> 8;
                outerEnd = innerEnd = inner = outer + 1;
                return;
            }

            startLevel = (start & 255) == 0 ? 0 : 255 - (start & 255);
            outer = start >> 8;
            inner = (start & 255) == 0 ? outer : outer + 1;
            endLevel = end & 255;
            innerEnd = end >> 8;
            outerEnd = innerEnd + (endLevel != 0 ? 1 : 0);
        }
    };

    const Axis across (area.getX(), area.getRight());
    const Axis down (area.getY(), area.getBottom());
    const int left = across.inner, right = across.innerEnd, totalLeft = across.outer, totalRight = across.outerEnd;
    const int leftAlpha = across.startLevel, rightAlpha = across.endLevel;
    const int top = down.inner, bottom = down.innerEnd, totalTop = down.outer, totalBottom = down.outerEnd;
    const int topAlpha = down.startLevel, bottomAlpha = down.endLevel;

    const int clipRight = pixels.width;
    const int clipBottom = pixels.height;

    if (! (totalBottom > 0 && totalTop < clipBottom && totalRight > 0 && totalLeft < clipRight))
        return;

    // The renderer blends a single pixel at its level, but a run of pixels
    // with the colour multiplied by the level (one step stronger).
    const auto outside = [&] (int x, int y)
    {
        return x < 0 || x >= pixels.width || y < 0 || y >= pixels.height || (rowLimits != nullptr && y >= rowLimits[x]);
    };

    const auto pixel = [&] (int x, int y, int level)
    {
        if (! outside (x, y))
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->blend (src, (juce::uint32) level);
    };

    const auto block = [&] (int x, int y, int width, int height, int level)
    {
        auto run = src;

        if (level < 255)
            run.multiplyAlpha (level);

        for (int j = juce::jmax (0, y); j < juce::jmin (pixels.height, y + height); ++j)
            for (int i = juce::jmax (0, x); i < juce::jmin (pixels.width, x + width); ++i)
                if (! outside (i, j))
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (i, j))->blend (run);
    };

    const auto row = [&] (int x, int y, int width, int level) { block (x, y, width, 1, level); };

    if (right - left == 1 && leftAlpha + rightAlpha == 0)
    {
        if (topAlpha != 0 && totalTop >= 0)
            pixel (left, totalTop, topAlpha);

        const int y1 = juce::jmax (0, top);
        const int y2 = juce::jmin (bottom, clipBottom);

        if (y2 > y1)
            block (left, y1, 1, y2 - y1, 255);

        if (bottomAlpha != 0 && bottom < clipBottom)
            pixel (left, bottom, bottomAlpha);

        return;
    }

    const int clippedLeft = juce::jmax (left, 0);
    const int clippedWidth = juce::jmin (right, clipRight) - clippedLeft;
    const bool doLeftAlpha = leftAlpha != 0 && totalLeft >= 0;
    const bool doRightAlpha = rightAlpha != 0 && right < clipRight;

    // The top and bottom rows: their own coverage, times the sides' at the
    // corners.
    const auto edgeRow = [&] (int y, int alpha)
    {
        if (doLeftAlpha)
            pixel (totalLeft, y, (alpha * leftAlpha) >> 8);

        if (clippedWidth > 0)
            row (clippedLeft, y, clippedWidth, alpha);

        if (doRightAlpha)
            pixel (right, y, (alpha * rightAlpha) >> 8);
    };

    if (topAlpha != 0 && totalTop >= 0)
        edgeRow (totalTop, topAlpha);

    const int y1 = juce::jmax (0, top);
    const int y2 = juce::jmin (bottom, clipBottom);

    if (y2 - y1 == 1)
    {
        if (doLeftAlpha)
            pixel (totalLeft, y1, leftAlpha);

        if (clippedWidth > 0)
            row (clippedLeft, y1, clippedWidth, 255);

        if (doRightAlpha)
            pixel (right, y1, rightAlpha);
    }
    else if (y2 > y1)
    {
        if (doLeftAlpha)
            block (totalLeft, y1, 1, y2 - y1, leftAlpha);

        if (clippedWidth > 0)
            block (clippedLeft, y1, clippedWidth, y2 - y1, 255);

        if (doRightAlpha)
            block (right, y1, 1, y2 - y1, rightAlpha);
    }

    if (bottomAlpha != 0 && bottom < clipBottom)
        edgeRow (bottom, bottomAlpha);
}

} // namespace

void WaveformDisplayOGL::paint (juce::Graphics& g)
{
    if (! (showTraces && brightnessVisible))
        return;

    const auto alpha = alphaByteOf (brightness);
    const size_t count = juce::jmin (sources.size(), colours.size());
    const int w = getWidth();
    const int h = getHeight();

    if (w < 1 || h < 1)
        return;

    // A thousand thin strips through the software renderer cost it an edge
    // table each, and a gradient lookup table each for the areas: most of
    // what an editor spends while audio plays. Where the target is that
    // renderer at one pixel per unit, the display blends its strips into
    // its own pixels as the renderer would and composes them in one copy;
    // the pixels differ from the renderer's own fills by coverage rounding
    // at most. A scaled target (a high-density screen) or another kind of
    // context keeps the context's fills, and so do lines and plain areas,
    // which the renderer fills fast enough.
    const bool anyGradient = std::any_of (fillStyles.begin(), fillStyles.begin() + (std::ptrdiff_t) count,
                                          [] (int style) { return style == 4; });

    auto& target = g.getInternalContext();
    const bool ownPixels = anyGradient && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&target) != nullptr
                        && target.getPhysicalPixelScaleFactor() == 1.0f;

    if (! ownPixels)
    {
        struct Direct : StripPainter
        {
            juce::Graphics& g;
            juce::Colour colour;
            juce::ColourGradient gradient;
            bool gradientArea = false;

            explicit Direct (juce::Graphics& graphics) : g (graphics) {}

            void area (juce::Rectangle<float> r) override
            {
                if (gradientArea)
                    g.setGradientFill (gradient);
                else
                    g.setColour (colour);

                g.fillRect (r);
            }

            void line (juce::Rectangle<float> r) override
            {
                g.setColour (colour);
                g.fillRect (r);
            }
        } direct (g);

        for (size_t i = 0; i < count; ++i)
        {
            direct.colour = colours[i].withAlpha (alpha);
            direct.gradientArea = fillStyles[i] == 4;

            if (direct.gradientArea)
                direct.gradient = dimmed (fillGradients[i], brightness);

            paintSource (direct, i);
        }

        return;
    }

    if (layer.getWidth() != w || layer.getHeight() != h)
        layer = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    else
        layer.clear (layer.getBounds());

    {
        const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);

        struct Own : StripPainter
        {
            const juce::Image::BitmapData& pixels;
            juce::PixelARGB colour;
            const std::vector<juce::PixelARGB>* rows = nullptr;

            explicit Own (const juce::Image::BitmapData& bitmap) : pixels (bitmap) {}

            void area (juce::Rectangle<float> r) override
            {
                if (rows != nullptr)
                    blendGradientRectangle (pixels, r, [this] (int y) { return (*rows)[(size_t) y]; });
                else
                    blendSolidRectangle (pixels, r, colour);
            }

            void line (juce::Rectangle<float> r) override { blendSolidRectangle (pixels, r, colour); }
        } own (pixels);

        for (size_t i = 0; i < count; ++i)
        {
            own.colour = colours[i].withAlpha (alpha).getPixelARGB();
            own.rows = fillStyles[i] == 4 ? &areaRows (i) : nullptr;

            // The first source lands on clear pixels, which lets its
            // area's depths be filled a column at a time.
            if (i == 0 && own.rows != nullptr)
                paintFirstGradientSource (pixels, i, own.colour, *own.rows);
            else
                paintSource (own, i);
        }
    }

    g.drawImageAt (layer, 0, 0);
}

void WaveformDisplayOGL::paintFirstGradientSource (const juce::Image::BitmapData& pixels, size_t index,
                                                   juce::PixelARGB lineColour, const std::vector<juce::PixelARGB>& rows)
{
    // Under the trace every pixel of a column is covered by the same run
    // of area strips, each at the level of its share of the column, and by
    // nothing else: there a pixel is those strips' blends of its row's
    // colour into a clear pixel, the same for every column with the same
    // run of levels. So the strips are drawn only above each column's
    // depth, and the depths are copied from one column worked out per run.
    struct Survey : StripPainter
    {
        std::vector<std::pair<bool, juce::Rectangle<float>>>& strips;
        explicit Survey (std::vector<std::pair<bool, juce::Rectangle<float>>>& s) : strips (s) {}
        void area (juce::Rectangle<float> r) override { strips.emplace_back (true, r); }
        void line (juce::Rectangle<float> r) override { strips.emplace_back (false, r); }
    };

    const int w = pixels.width;
    const int h = pixels.height;
    surveyedStrips.clear();
    Survey survey (surveyedStrips);
    paintSource (survey, index);

    depthStarts.assign ((size_t) w, 0);
    columnRuns.resize ((size_t) w);

    for (auto& run : columnRuns)
        run.clear();

    for (const auto& [isArea, r] : surveyedStrips)
    {
        const auto cut = r.getIntersection (juce::Rectangle<int> (w, h).toFloat());

        if (cut.isEmpty())
            continue;

        int firstWhole = 0, endWhole = 0;
        const bool whole = isArea && wholeRowsOfGradientRectangle (pixels, r, firstWhole, endWhole, [&] (int x, int level)
        {
            if (level > 0)
                columnRuns[(size_t) x].push_back ((juce::uint8) juce::jmin (255, level));

            depthStarts[(size_t) x] = juce::jmax (depthStarts[(size_t) x], endWhole < h ? h : firstWhole);
        });

        if (! whole)
        {
            // A line, or an area without whole rows: nothing at or above
            // the rows it reaches counts as depth in its columns.
            const int reach = isArea ? h : juce::jmin (h, (int) std::ceil (cut.getBottom()) + 1);

            for (int x = juce::jmax (0, (int) cut.getX() - 1); x < juce::jmin (w, (int) std::ceil (cut.getRight()) + 1); ++x)
                depthStarts[(size_t) x] = juce::jmax (depthStarts[(size_t) x], reach);
        }
    }

    for (int x = 0; x < w; ++x)
        if (columnRuns[(size_t) x].empty())
            depthStarts[(size_t) x] = h;

    for (const auto& [isArea, r] : surveyedStrips)
    {
        if (isArea)
            blendGradientRectangle (pixels, r, [&rows] (int y) { return rows[(size_t) y]; }, depthStarts.data());
        else
            blendSolidRectangle (pixels, r, lineColour, depthStarts.data());
    }

    // One worked-out column per distinct run of levels, kept while the
    // rows' colours stay. A display whose strips fall on the pixels in an
    // unusual number of ways stops keeping more and blends the other
    // columns' depths in place.
    constexpr size_t mostColumns = 512;

    const auto sameRows = [&rows] (const std::vector<juce::PixelARGB>& other)
    {
        return other.size() == rows.size()
            && std::equal (rows.begin(), rows.end(), other.begin(), [] (juce::PixelARGB a, juce::PixelARGB b)
                           { return a.getNativeARGB() == b.getNativeARGB(); });
    };

    if (! sameRows (depthColumnRows))
    {
        depthColumns.clear();
        depthColumnRows = rows;
    }

    const auto depthPixel = [&rows] (const std::vector<juce::uint8>& run, int y)
    {
        juce::PixelARGB p (0, 0, 0, 0);

        for (const auto level : run)
        {
            if (level >= 255)
                p.blend (rows[(size_t) y]);
            else
                p.blend (rows[(size_t) y], (juce::uint32) level);
        }

        return p;
    };

    for (int x = 0; x < w; ++x)
    {
        const int start = depthStarts[(size_t) x];

        if (start >= h)
            continue;

        const auto& run = columnRuns[(size_t) x];
        auto found = depthColumns.find (run);

        if (found == depthColumns.end())
        {
            if (depthColumns.size() >= mostColumns)
            {
                for (int y = start; y < h; ++y)
                    *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = depthPixel (run, y);

                continue;
            }

            std::vector<juce::PixelARGB> column ((size_t) h);

            for (int y = 0; y < h; ++y)
                column[(size_t) y] = depthPixel (run, y);

            found = depthColumns.emplace (run, std::move (column)).first;
        }

        const auto& column = found->second;

        for (int y = start; y < h; ++y)
            *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = column[(size_t) y];
    }
}

const std::vector<juce::PixelARGB>& WaveformDisplayOGL::areaRows (size_t index) const
{
    if (areaRowCache.size() <= index)
        areaRowCache.resize (index + 1);

    auto& cache = areaRowCache[index];
    const auto gradient = dimmed (fillGradients[index], brightness);
    const int h = getHeight();

    if ((int) cache.rows.size() != h || ! (cache.gradient == gradient))
    {
        // The context's own colours for each row: the gradient is
        // vertical, so a column one pixel wide holds all of them.
        juce::Image column (juce::Image::ARGB, 1, juce::jmax (1, h), true, juce::SoftwareImageType());

        {
            juce::Graphics cg (column);
            cg.setGradientFill (gradient);
            cg.fillRect (0, 0, 1, h);
        }

        const juce::Image::BitmapData pixels (column, juce::Image::BitmapData::readOnly);
        cache.rows.resize ((size_t) h);

        for (int y = 0; y < h; ++y)
            cache.rows[(size_t) y] = *reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));

        cache.gradient = gradient;
    }

    return cache.rows;
}

void WaveformDisplayOGL::paintSource (StripPainter& painter, size_t i) const
{
    const auto* source = sources[i];
    const int style = fillStyles[i];

    if (source == nullptr || (style != 0 && style != 2 && style != 4))
        return;

    const int n = juce::jmin (source->getFrameCount(), (int) shownValues[i].size());

    if (n < 1)
        return;

    // What the last tick took from the ring, oldest first.
    const auto& values = shownValues[i];

    const float h = (float) getHeight();
    const float step = (float) getWidth() / (float) n;
    const float span = scaleMaximum - scaleMinimum;
    float yPrev = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        const float v = values[(size_t) k];

        // Not taken yet: nothing to draw.
        if (std::isnan (v))
        {
            yPrev = 0.0f;
            continue;
        }

        // Values below the scale sit on the bottom edge; values above it
        // lie above the top edge and are clipped there.
        const float y = juce::jmin (h, (1.0f - (v - scaleMinimum) / span) * h);
        const float x = (float) k * step;

        float top = y;
        float bottom = y + 1.0f;

        if (std::abs (yPrev - y) >= 0.001f)
        {
            top = juce::jmin (yPrev, y);
            bottom = juce::jmax (yPrev, y);
        }

        yPrev = y;

        if (x == 0.0f || y == 0.0f)
            continue;

        // The areas overlap by a quarter step and the lines by a whole
        // one, so neither shows seams; a jump between neighbours is drawn
        // as a vertical bar of the line.
        const juce::Rectangle<float> line (x, top, 2.0f * step, juce::jmax (bottom - top, 2.0f));

        if (style == 0)
        {
            painter.line (line);
        }
        else
        {
            painter.area (juce::Rectangle<float> (x, top, 1.25f * step, h - top));

            if (style == 4)
                painter.line (line);
        }
    }
}

void WaveformDisplayOGL::renderOpenGL()
{
    // The renderer never draws a display itself (the context paints the
    // component tree), so there is nothing to do here.
}
