#pragma once

// What the meter and waveform tests share: two screens of different
// density for the display hook, writers that fill real meter channels as
// the audio thread does, and pixel helpers.

#include "dsp/DisplayChannelDB.h"
#include "dsp/DspMeters.h"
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

// Feeds a meter record as the effect's kernel does, sample by sample: a
// sine sweep (40 Hz to 4 kHz and back every 4 seconds) whose level swings
// between -42 and +1.5 dB, through peak followers, RMS, a compressor above
// -12 dB with its reduction before and after a 80 % mix, and the detector
// level for the waveform.
class SweepWriter
{
public:
    explicit SweepWriter (crv::Zestrel::DspMeters<2>& record, double rate = 48000.0)
        : meters (record), sampleRate (rate)
    {
    }

    void write (int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            const double t = (double) (sample++) / sampleRate;
            const double sweep = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t / 4.0);
            const double frequency = 40.0 * std::pow (100.0, sweep);
            phase += juce::MathConstants<double>::twoPi * frequency / sampleRate;

            const float levelDb = levelDbAt (t);
            const float amplitude = std::pow (10.0f, levelDb / 20.0f);
            const float in[2] = { amplitude * (float) std::sin (phase), 0.7f * amplitude * (float) std::sin (phase + 0.3) };

            float gain = 1.0f;
            float level = 0.0f;

            for (int c = 0; c < 2; ++c)
            {
                inPeak[c] = juce::jmax (std::abs (in[c]), inPeak[c] * peakDecay);
                inMeanSquare[c] += (in[c] * in[c] - inMeanSquare[c]) * rmsCoefficient;
                level += 0.5f * std::sqrt (inMeanSquare[c]);
                gain = juce::jmin (gain, inPeak[c] > threshold ? std::pow (threshold / inPeak[c], 0.6f) : 1.0f);
            }

            for (int c = 0; c < 2; ++c)
            {
                const float out = in[c] * gain * 1.4f;
                outPeak[c] = juce::jmax (std::abs (out), outPeak[c] * peakDecay);
                outMeanSquare[c] += (out * out - outMeanSquare[c]) * rmsCoefficient;

                meters.inputPeak[(size_t) c].push (inPeak[c]);
                meters.inputRms[(size_t) c].push (std::sqrt (inMeanSquare[c]));
                meters.outputPeak[(size_t) c].push (outPeak[c]);
                meters.outputRms[(size_t) c].push (std::sqrt (outMeanSquare[c]));
            }

            meters.reduction.push (gain);
            meters.outputReduction.push (0.2f + 0.8f * gain);
            meters.waveform.push (level);
        }
    }

    // The input's level as the next sample will have it, in dB: it rises
    // from -42 to 1.5 and falls back every 3 s.
    float inputLevelDb() const { return levelDbAt ((double) sample / sampleRate); }

private:
    static float levelDbAt (double seconds)
    {
        return (float) (-42.0 + 43.5 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * seconds / 3.0)));
    }

    crv::Zestrel::DspMeters<2>& meters;
    const double sampleRate;
    long long sample = 0;
    double phase = 0.0;
    float inPeak[2] {}, outPeak[2] {}, inMeanSquare[2] {}, outMeanSquare[2] {};

    static constexpr float peakDecay = 0.9997f;
    static constexpr float rmsCoefficient = 0.0005f;
    static constexpr float threshold = 0.25f;
};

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

// How many pixels of two images of one size differ by more than
// `tolerance` in any channel.
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }
    }

    return count;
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
