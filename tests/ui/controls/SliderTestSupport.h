#pragma once

#include "processor/parameters/CorvellParameterFloat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What the slider, knob and Radar tests share: a listener that records what
// a control sends its parameter, and mouse events made by hand for the
// headless tests.
namespace slidertest
{
// Every write and gesture a parameter announces, with whether a gesture
// was open at each write.
class ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override { writes.push_back ({ value, openGestures > 0 }); }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            ++openGestures;
            maxOpenGestures = juce::jmax (maxOpenGestures, openGestures);
        }
        else
        {
            ++ends;
            --openGestures;
        }
    }

    int writesOutsideGestures() const
    {
        int count = 0;

        for (const auto& write : writes)
            count += write.insideGesture ? 0 : 1;

        return count;
    }

    void clear()
    {
        writes.clear();
        begins = ends = openGestures = maxOpenGestures = 0;
    }

    struct Write
    {
        float value;
        bool insideGesture;
    };

    std::vector<Write> writes;
    int begins = 0;
    int ends = 0;
    int openGestures = 0;
    int maxOpenGestures = 0;

private:
    juce::AudioProcessorParameter& parameter;
};

// A float parameter as the effect declares them, standing alone.
inline std::unique_ptr<CorvellParameterFloat> makeFloat (const char* id, const char* name, float minimum, float maximum,
                                                         float defaultValue, const char* label, float skew = 1.0f)
{
    return std::make_unique<CorvellParameterFloat> (juce::ParameterID (id, 1), name, minimum, maximum, defaultValue,
                                                    label, skew);
}

// A mouse event on `component` at `position`, pressed at `downPosition`.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downPosition, now, clicks, position != downPosition };
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys mods = {}, int clicks = 1)
{
    return mouseEvent (component, position, mods, position, clicks);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
} // namespace slidertest
