#pragma once

// What the curve and band display tests share: the page's context with its
// switches, the effect's parameters as the product declares them, and a
// graphics context that records what a paint hands it instead of drawing.

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/ManagedTimerSource.h"

#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace displaytest
{
using slidertest::makeFloat;

// The timer source ticks only when a test calls its callback.
class HandTickedTimers : public ManagedTimerSource
{
public:
    HandTickedTimers() { stopTimer(); }
    void tick() { timerCallback(); }
};

// The page's context over its own switches, "uiscale" at a given value,
// with hand-ticked timers or the editor's running ones.
template <typename Timers>
struct BasicPageContext
{
    explicit BasicPageContext (float scale = 1.0f) : uiScale (uitest::makeUiScale (scale))
    {
        context.timerSource = &timers;
        context.showMeters = showMeters.get();
        context.meterBrightness = brightness.get();
        context.uiScale = uiScale.get();
    }

    Timers timers;
    std::unique_ptr<CorvellParameterFloat> uiScale;
    std::unique_ptr<CorvellParameterBool> showMeters = std::make_unique<CorvellParameterBool> (juce::ParameterID ("showmeters", 1),
                                                                                              "Show Meters", true);
    std::unique_ptr<CorvellParameterFloat> brightness = makeFloat ("meterbrightness", "Meter Brightness", 0, 100, 100, "%");
    GUIContext context;
};

using PageContext = BasicPageContext<HandTickedTimers>;

// One tone section's parameters: the shared crossovers and three levels.
struct SectionParameters
{
    explicit SectionParameters (const char* prefix = "out")
        : low (makeFloat ((juce::String (prefix) + "lvllow").toRawUTF8(), "Low", -100, 12, 0, " dB", 5.0f)),
          mid (makeFloat ((juce::String (prefix) + "lvlmid").toRawUTF8(), "Mid", -100, 12, 0, " dB", 5.0f)),
          high (makeFloat ((juce::String (prefix) + "lvlhigh").toRawUTF8(), "High", -100, 12, 0, " dB", 5.0f))
    {
    }

    std::unique_ptr<CorvellParameterFloat> lowCrossover = makeFloat ("outxflow", "Tone Freq Low", 20, 1000, 120, " Hz");
    std::unique_ptr<CorvellParameterFloat> highCrossover = makeFloat ("outxfhigh", "Tone Freq High", 1000, 20000, 4000, " Hz");
    std::unique_ptr<CorvellParameterFloat> low;
    std::unique_ptr<CorvellParameterFloat> mid;
    std::unique_ptr<CorvellParameterFloat> high;
};

// Sets a parameter's real value without telling anyone, as a host thread
// would before the editor's next tick.
inline void setReal (CorvellParameter& parameter, float real)
{
    parameter.setValue (parameter.getNormalisableRange().convertTo0to1 (real));
}

// A graphics context that keeps, for every fill, its colour (or that it
// was a gradient), the filled area's bounds and, for the four-cornered
// outline that a thick line segment becomes, the segment itself. It
// allocates only when more fills come than were reserved for.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::Colour colour;
        bool gradient = false;
        // A gradient's first and last stops.
        juce::Colour firstStop, lastStop;
        juce::Rectangle<float> bounds;
        bool isSegment = false;
        juce::Line<float> segment;
        float thickness = 0.0f;
    };

    explicit RecordingContext (size_t reserve = 4096) { fills.reserve (reserve); }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override {}
    void addTransform (const juce::AffineTransform&) override {}
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -10000, -10000, 20000, 20000 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override {}
    void restoreState() override {}
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}

    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        gradient = fill.isGradient();

        if (gradient && fill.gradient->getNumColours() > 0)
        {
            firstStop = fill.gradient->getColour (0);
            lastStop = fill.gradient->getColour (fill.gradient->getNumColours() - 1);
        }
    }

    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { add (r.toFloat()); }
    void fillRect (const juce::Rectangle<float>& r) override { add (r); }
    void fillRectList (const juce::RectangleList<float>& list) override { add (list.getBounds()); }

    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        Fill fill = make (path.getBoundsTransformed (transform));
        juce::Point<float> corners[4];
        int points = 0;

        for (juce::Path::Iterator i (path); i.next();)
        {
            if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            {
                if (points < 4)
                    corners[points] = juce::Point<float> (i.x1, i.y1).transformedBy (transform);

                ++points;
            }
        }

        // What Path::addLineSegment makes: the two ends' corner pairs.
        if (points == 4)
        {
            fill.isSegment = true;
            fill.segment = { (corners[0] + corners[1]) * 0.5f, (corners[2] + corners[3]) * 0.5f };
            fill.thickness = corners[0].getDistanceFrom (corners[1]);
        }

        keep (fill);
    }

    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}

    void drawLine (const juce::Line<float>& line) override
    {
        Fill fill = make ({ line.getStart(), line.getEnd() });
        fill.isSegment = true;
        fill.segment = line;
        fill.thickness = 1.0f;
        keep (fill);
    }

    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override {}

    std::vector<Fill> fills;

private:
    juce::Colour colour, firstStop, lastStop;
    bool gradient = false;
    juce::Font font;

    Fill make (juce::Rectangle<float> bounds) const
    {
        Fill fill;
        fill.colour = colour;
        fill.gradient = gradient;
        fill.firstStop = firstStop;
        fill.lastStop = lastStop;
        fill.bounds = bounds;
        return fill;
    }

    void add (juce::Rectangle<float> bounds) { keep (make (bounds)); }
    void keep (const Fill& fill) { fills.push_back (fill); }
};

// What a component's own paint hands the graphics context.
template <typename Component>
std::vector<RecordingContext::Fill> recordPaint (Component& component)
{
    RecordingContext context;
    juce::Graphics g (context);
    component.paint (g);
    return context.fills;
}
} // namespace displaytest
