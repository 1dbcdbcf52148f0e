#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vq
{
// The base of the library's small vector-icon buttons. Each subclass draws
// one icon, scaled to the button, in the colours of the look-and-feel's
// icon ids; the button repaints as the pointer comes and goes.
class AssistantButton : public juce::Button
{
public:
    explicit AssistantButton (const juce::String& name);
    ~AssistantButton() override;

protected:
    // Draws a copy of the unit-sized icon scaled to fit the button less
    // the inset on every side, filled or stroked with this thickness, in
    // the icon colour for the button's state.
    void paintIcon (juce::Graphics& g, const juce::Path& icon, int inset, std::optional<float> strokeThickness,
                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown);

    JUCE_DECLARE_NON_COPYABLE (AssistantButton)
};
} // namespace vq
