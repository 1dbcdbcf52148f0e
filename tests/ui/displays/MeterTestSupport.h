#pragma once

// What the meter and waveform tests share: two screens of different
// density for the display hook, a writer that fills real meter channels as
// the audio thread does, a graphics context that records the rectangles a
// paint fills, and pixel helpers.

#include "dsp/DisplayChannelDB.h"
#include "platform/DisplayScale.h"

#include "tests/ui/controls/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace metertest
{
// Two screens side by side: x 0 to 999 at scale 1, x 1000 to 1999 at
// scale 2 (the second scale can be changed), and a primary display of
// scale 1 for the fonts, for the life of the object.
class TwoScreens
{
public:
    TwoScreens()
    {
        previous = DisplayScale::setDisplaysSource ([this]
        {
            return std::vector<DisplayScale::Area> { { { 0, 0, 1000, 1000 }, { 0, 0, 1000, 1000 }, 1.0 },
                                                     { { 1000, 0, 1000, 1000 }, { 1000, 0, 1000, 1000 }, secondScale } };
        });
    }

    ~TwoScreens() { DisplayScale::setDisplaysSource (previous); }

    double secondScale = 2.0;

private:
    uitest::FixedDisplayScale primary;
    DisplayScale::AreasSource previous;
};

// Pushes a level as the effect does, long enough that the last frame the
// channel completed holds that level alone.
inline void writeLevelDb (DisplayChannelDB& ring, float db)
{
    const float gain = std::pow (10.0f, db / 20.0f);

    for (int i = 0; i < 2 * ring.samplesPerFrame + 1; ++i)
        ring.push (gain);
}

// Stores a frame and publishes it, as the channel's writer does: the values
// first, then the write position with release ordering.
inline void writeFrame (DisplayChannelMutableBase& channel, float low, float high)
{
    const int w = channel.writePos.load (std::memory_order_relaxed);
    channel.frames[(size_t) w].lo.store (low, std::memory_order_release);
    channel.frames[(size_t) w].hi.store (high, std::memory_order_release);
    channel.writePos.store ((w + 1) % channel.getFrameCount(), std::memory_order_release);
}

// One fill of a paint: the rectangle and what it was filled with.
struct Fill
{
    juce::Rectangle<float> area;
    juce::FillType fill;

    bool isGradient() const { return fill.isGradient(); }
    juce::Colour colour() const { return fill.colour; }
};

// A graphics context that draws nothing and records every rectangle fill,
// so a test sees exactly the geometry a paint asks for.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> bounds) : clip (bounds) {}

    std::vector<Fill> fills;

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
    juce::Rectangle<int> getClipBounds() const override { return clip; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { stack.push_back (current); }
    void restoreState() override
    {
        if (! stack.empty())
        {
            current = stack.back();
            stack.pop_back();
        }
    }
    void beginTransparencyLayer (float) override {}
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType& fill) override { current = fill; }
    void setOpacity (float opacity) override { current.setOpacity (opacity); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { fills.push_back ({ r.toFloat(), current }); }
    void fillRect (const juce::Rectangle<float>& r) override { fills.push_back ({ r, current }); }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            fillRect (r);
    }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override {}
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& f) override { font = f; }
    const juce::Font& getFont() override { return font; }
    void drawGlyph (int, const juce::AffineTransform&) override {}

private:
    juce::Rectangle<int> clip;
    juce::FillType current;
    std::vector<juce::FillType> stack;
    juce::Font font;
};

// The rectangles a component's own painting fills.
inline std::vector<Fill> recordPaint (juce::Component& component)
{
    RecordingContext context (component.getLocalBounds());
    {
        juce::Graphics g (context);
        component.paint (g);
    }
    return context.fills;
}

// True when any pixel in the area differs from the background.
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() != background.getARGB())
                return true;

    return false;
}

// A component's own painting at a display scale, into an image of that
// many device pixels per component pixel.
inline juce::Image paintAtScale (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paint (g);
    return image;
}
} // namespace metertest
