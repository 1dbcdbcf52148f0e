#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class CorvellParameterFloat;

// The preset browser's text field: its font follows the "uiscale" parameter
// while it is open, without waiting for a new layout, and its text takes
// the look-and-feel's text colour.
//
// The parameter tells its listeners on whatever thread changed it, the
// host's audio thread included, where nothing may be posted. There the
// change only raises an atomic flag, which a timer of the field's own
// picks up on the message thread; a change on the message thread asks for
// an update at once. Either way several changes give one update, which
// reads the scale as it is then.
class CorvellTextEditor : public juce::TextEditor,
                          public juce::AudioProcessorParameter::Listener,
                          public juce::AsyncUpdater,
                          private juce::Timer
{
public:
    static constexpr float defaultFontHeight = 15.0f;
    // How often the flag raised off the message thread is looked at.
    static constexpr int pollIntervalMs = 50;

    // `uiScale` may be null (scale 1, never updated); it must outlive the field.
    explicit CorvellTextEditor (CorvellParameterFloat* uiScale);
    ~CorvellTextEditor() override;

    // Recolours all text in the look-and-feel's text colour of the moment.
    void lookAndFeelChanged() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void handleAsyncUpdate() override;

    // True while a change made off the message thread waits for the timer.
    bool isScaleChangePending() const noexcept { return scaleChangePending.load (std::memory_order_acquire); }

    CorvellParameterFloat* const uiScale;
    float baseFontHeight = defaultFontHeight;

private:
    void timerCallback() override;

    // The current font at the base height times the scale, for new and
    // existing text.
    void applyFontHeight();

    std::atomic<bool> scaleChangePending { false };

    JUCE_DECLARE_NON_COPYABLE (CorvellTextEditor)
};
