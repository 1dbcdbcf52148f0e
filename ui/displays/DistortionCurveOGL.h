#pragma once

#include "dsp/GBusCompModuleDSP.h"
#include "dsp/SlowDrive2ModuleDSP.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/displays/ManagedOpenGLComponent.h"
#include "ui/displays/MeterDisplayBase.h"

#include <array>
#include <limits>
#include <optional>
#include <vector>

class GUIContext;

// The live transfer curve of the drive stage: output against input level,
// drawn as a bright line inside a fan of fainter copies that spread where
// the curve bends. It sits behind the curve section's knobs and lets every
// press through.
//
// The effect publishes the curve's settings through four meter channels
// (drive dB, shape %, order, gate threshold dB); the display reads each
// channel's latest value on the editor's tick and evaluates the curve with
// private instances of the drive and compressor modules, so painting never
// touches what the audio thread runs and needs no lock against it. A tick
// whose values, switches and view rest repaints nothing.
//
// The settings file's "zestrel_curve_loglog" (nothing writes it; a user may)
// switches to log-log axes; the default is the linear view, centred on the
// curve's mean.
class DistortionCurveOGL : public MeterDisplayBase,
                           public ManagedOpenGLComponent,
                           public ManagedTimer
{
public:
    static constexpr const char* logLogKey = "zestrel_curve_loglog";
    static constexpr int numPasses = 16;

    explicit DistortionCurveOGL (const GUIContext& context);
    ~DistortionCurveOGL() override;

    // The page adds its channels through this, under the lock.
    void addSourceLocked (Source* source);
    bool removeSource (int index) override;
    bool removeAllSources() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Never called: no display registers with the renderer, so the curve
    // is drawn by paint in both rendering modes.
    void renderOpenGL() override;

    // Follows the meter switch and brightness and the view setting, takes
    // the sources' latest values, and repaints when any of them moved.
    void managedTimerCallback() override;

    // Evaluates the curve for the values the last tick took into the first
    // `count` buffer values (at most the buffer's size) and returns their
    // mean. Part of paint; allocates nothing.
    float evaluateCurve (int count);

    // The number of curve points paint draws now: the width through the
    // display range, at most the buffer's size; 0 draws nothing.
    int pointCount() const;

    // Guards the source list against a render-thread reader.
    juce::CriticalSection lock;
    int sourceCount = 0;

    juce::Colour backgroundColour { 0x00000000u };
    juce::Colour curveColour { 0xffff0000u };
    // The background as OpenGL takes it, each 8-bit channel / 256.
    float backgroundColourFloats[4] = { 1.0f, 1.0f, 0.0f, 0.5f };

    // Sized in resized only: pointsPerPixel values per pixel of width.
    std::vector<float> curve;
    // The copies' vertical distance in the linear view (curve units) and
    // horizontal distance (points, width / 32).
    float offsetStep = 0.125f;
    float spreadStep = 0.125f;

    SlowDrive2ModuleDSP<1, 0> drive;
    GBusCompModuleDSP<1> compressor;

    bool logLogView = false;
    float opacity = 1.0f;
    bool metersShown = true;
    bool brightEnough = true;
    // NaN so that the first tick always takes the brightness, 0 included.
    float previousBrightness = std::numeric_limits<float>::quiet_NaN();
    const int pointsPerPixel = 8;

    const GUIContext* const context;

private:
    // One segment's outline, rebuilt for every segment in storage kept from
    // the start, so that thousands of segments a paint cost no allocation.
    juce::Path segment;

    void drawSegment (juce::Graphics&, float x0, float y0, float x1, float y1, float thickness);
    float latestValue (int index, float fallback) const;
    bool readLogLogSetting() const;
    // Takes the latest value of sources 0 to 8 (their fallbacks where
    // missing) into `values`; true when any differs from before.
    bool takeValues();

    // The values the curve is drawn for, as the last tick took them.
    std::array<float, 9> values {};
    bool valuesTaken = false;

    // What the last tick decided the picture shows.
    struct Shown
    {
        bool showing;
        float opacity;
        bool logLog;
        int sources;
    };

    std::optional<Shown> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionCurveOGL)
};
