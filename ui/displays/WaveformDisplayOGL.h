#pragma once

#include "ui/controls/ManagedTimer.h"
#include "ui/displays/ManagedOpenGLComponent.h"
#include "ui/displays/MeterDisplayBase.h"

#include <map>
#include <utility>
#include <vector>

class GUIContext;

// The recent history of meter channels as a scrolling trace: each source's
// whole ring from its oldest frame at the left edge to its newest at the
// right, so the picture moves left as the signal processing writes. A
// source is drawn as a line, a filled area, or a gradient area with the
// line on its top edge.
//
// It paints into a cached image that only its own timer tick invalidates,
// so repaints of the page around it do not redraw the trace. The tick
// takes the rings' values and invalidates only the stretch where they
// differ from what is drawn, so a trace at rest (no new frames, or new
// frames that leave the picture as it was, as silence does) costs no
// repaint. It shows only while "showmeters" is on, at the opacity
// "meterbrightness" gives.
//
// The source list and its parallel arrays change under `lock`, for a
// drawing on the OpenGL render thread; painting runs on the message thread
// like every change and reads them without it. Each tick loads a ring's
// write position once (acquire) and reads the frames behind it.
class WaveformDisplayOGL : public MeterDisplayBase,
                           public ManagedOpenGLComponent,
                           public ManagedTimer
{
public:
    // Sources longer than this are refused, which bounds a paint's work.
    static constexpr int maximumFrames = 65535;

    explicit WaveformDisplayOGL (const GUIContext& context);
    ~WaveformDisplayOGL() override;

    // Appends a source drawn in `colour` as a line of the mean values; a
    // null source or one with more than maximumFrames frames is refused.
    void addSourceLocked (Source* source, juce::Colour colour);

    // The first source's colour; its gradient fades from about 10 % opacity
    // at the bottom to 50 % at the top.
    void setColour (juce::Colour colour);
    using juce::Component::setColour;

    // 0 a line, 2 a filled area, 4 a gradient area with the line on top,
    // anything else nothing. An index outside the list does nothing.
    void setFillStyle (int index, int style);

    // The values drawn at the bottom and top edges.
    void setRange (float minimum, float maximum) override;

    bool removeSource (int index) override;
    bool removeAllSources() override;
    // Like removeAllSources, so the parallel arrays never outlast their
    // sources; false, as for every display.
    bool clearSources() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;

    // Never called: no display is drawn by the renderer itself.
    void renderOpenGL() override;

    // Per source, indexed like `sources`.
    std::vector<juce::Colour> colours;
    std::vector<int> fillStyles;
    // 0 the low value, 2 the high value, anything else the mean of both.
    std::vector<int> valueModes;
    std::vector<juce::ColourGradient> fillGradients;

    int sourceCount = 0;
    juce::CriticalSection lock;
    float scaleMinimum = -144.0f;
    float scaleMaximum = 0.0f;
    bool showTraces = true;
    float brightness = 1.0f;
    bool brightnessVisible = true;
    float lastBrightness = 0.0f;
    const GUIContext* const context;

private:
    // The area gradient of a source: at the bottom and top edges.
    juce::ColourGradient gradientFor (juce::Colour colour) const;
    // Where a source's strips go: a graphics context, or the display's own
    // pixels (see paint).
    struct StripPainter
    {
        virtual ~StripPainter() = default;
        virtual void area (juce::Rectangle<float>) = 0;
        virtual void line (juce::Rectangle<float>) = 0;
    };

    void paintSource (StripPainter&, size_t index) const;
    // The rows of a source's area gradient at the current brightness, one
    // colour per pixel row, rebuilt only when the gradient, the brightness
    // or the height changes.
    const std::vector<juce::PixelARGB>& areaRows (size_t index) const;
    void clearLocked();
    // Takes source i's values in drawing order into shownValues; the first
    // and last index that changed (first > last when none did).
    std::pair<int, int> takeValues (size_t index);

    // Per source, the values the last tick took from its ring, oldest
    // first, as the picture draws them (below the scale as the scale's
    // bottom; NaN before the first tick).
    std::vector<std::vector<float>> shownValues;
    struct AreaRows
    {
        juce::ColourGradient gradient;
        std::vector<juce::PixelARGB> rows;
    };

    mutable std::vector<AreaRows> areaRowCache;

    void paintFirstGradientSource (const juce::Image::BitmapData& pixels, size_t index, juce::PixelARGB lineColour,
                                   const std::vector<juce::PixelARGB>& rows);
    // Scratch of paintFirstGradientSource, kept so a paint allocates
    // nothing once the sizes settle.
    std::vector<std::pair<bool, juce::Rectangle<float>>> surveyedStrips;
    std::vector<int> depthStarts;
    std::vector<std::vector<juce::uint8>> columnRuns;
    // Worked-out depth columns by their run of levels, for the row colours
    // they were worked out with. The runs follow from where the strips fall
    // across the pixels, which the frames' steps fix, so a paint finds
    // nearly all of them already worked out by the paints before it.
    std::map<std::vector<juce::uint8>, std::vector<juce::PixelARGB>> depthColumns;
    std::vector<juce::PixelARGB> depthColumnRows;
    // The sources' strips drawn at one pixel per unit, composed onto the
    // target in one copy.
    juce::Image layer;

    bool ticked = false;
    bool shownTraces = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplayOGL)
};
