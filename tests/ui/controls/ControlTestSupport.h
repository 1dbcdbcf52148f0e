#pragma once

// What the tests of the parameter-bound controls share: a small processor
// with real parameters and real MIDI learn, a recorder of what a parameter
// tells its listeners, mouse events for calling handlers directly and a
// count of repaints.

#include "tests/processor/ProcessorTestSupport.h"

#include "UiTestSupport.h"
#include "ui/controls/ManagedTimerSource.h"
#include "support/Waiting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace controltest
{
using processortest::TestProcessor;

// What a parameter announces, in order: "begin", "end" and "value <v>".
class ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~ParameterRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { events.add ("value " + juce::String (newValue)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::StringArray events;

private:
    juce::AudioProcessorParameter& parameter;
};

// The editor's timer source, ticked only when a test calls its callback,
// so that what a tick changes is seen exactly where the test ticks.
class ManualTimerSource : public ManagedTimerSource
{
public:
    ManualTimerSource() { stopTimer(); }
};

// A mouse event on `component` at `position`, with the given buttons and
// keys held.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = {}, bool dragged = false,
                                    std::optional<juce::Point<float>> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now,
             downPosition.value_or (position), now, 1, dragged };
}

inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// Counts the repaints a component asks for, by standing in for its cached
// image (which a repaint invalidates). The component must be visible.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}

    int count = 0;
};

// Installs a counter on the component, which owns it; keep the pointer to
// read it.
inline RepaintCounter* countRepaints (juce::Component& component)
{
    auto counter = std::make_unique<RepaintCounter>();
    auto* pointer = counter.get();
    component.setVisible (true);
    component.setCachedComponentImage (counter.release());
    pointer->count = 0;
    return pointer;
}

// Pumps the message loop until the condition holds (at most five seconds).
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return testsupport::pumpUntil (condition, timeoutMs);
}

// The largest alpha in an area, and the colour of the first pixel with it.
inline juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best (0x00000000u);
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}

// The pixel in an area that differs most from a colour (the text drawn on
// an opaque fill, say).
inline juce::Colour mostDifferentPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour from)
{
    juce::Colour best = from;
    int bestDistance = -1;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const int distance = std::abs (pixel.getRed() - from.getRed()) + std::abs (pixel.getGreen() - from.getGreen())
                                 + std::abs (pixel.getBlue() - from.getBlue());

            if (distance > bestDistance)
                best = pixel, bestDistance = distance;
        }
    }

    return best;
}
} // namespace controltest
