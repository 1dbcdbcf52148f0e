#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The base of the library's look-and-feels. Components that draw text in
// the library's typefaces ask through this class, so they work under any
// of them and need not know the concrete one; under a look-and-feel that
// is not one of ours they keep the fonts they have.
class BaseLookAndFeel : public juce::LookAndFeel_V3
{
public:
    BaseLookAndFeel();
    ~BaseLookAndFeel() override;

    // The regular and the bold face. Callers copy the font and size the
    // copy themselves.
    virtual const juce::Font& getFont() const = 0;
    virtual const juce::Font& getBoldFont() const = 0;

    JUCE_DECLARE_NON_COPYABLE (BaseLookAndFeel)
};
} // namespace vq
