#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// A text button that copies something: after each copy it reads "COPIED"
// for a moment, the same word for the same time as the dataset page's id
// shows, then "COPY" again. What is copied is its owner's business.
class CopyTextButton : public juce::TextButton,
                       private juce::Timer
{
public:
    static constexpr const char* copyText = "COPY";
    static constexpr const char* copiedText = "COPIED";
    static constexpr int copiedMilliseconds = 2000;

    CopyTextButton();
    ~CopyTextButton() override;

    // Nothing while "COPIED" already shows: a second copy does not make it
    // last longer.
    void showCopied();
    bool isShowingCopied() const;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (CopyTextButton)
};
} // namespace vq
