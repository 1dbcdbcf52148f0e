#pragma once

#include "presets/FactorySyncResult.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/editor/SimpleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvellParameterFloat;

// The panel over the whole editor that tells the user once that the
// factory presets or documentation could not be installed: what went
// wrong, the support code, where to look, and two buttons. COPY DETAILS
// puts a report for support on the clipboard; OK hides the panel and calls
// `onDismiss`. A click anywhere else on it reaches nothing below.
class SyncErrorOverlay : public juce::Component
{
public:
    explicit SyncErrorOverlay (CorvellParameterFloat* uiScale);
    ~SyncErrorOverlay() override;

    // Shows a failure: copies it, rebuilds the lines, makes the overlay
    // visible in front with the keyboard focus and lays it out.
    void showResult (const FactorySyncResult& failure);

    // The panel's lines for a failure.
    static juce::StringArray buildLines (const FactorySyncResult& failure);

    // The plain-text report COPY DETAILS copies, lines joined by "\n".
    static juce::String buildReport (const FactorySyncResult& failure);

    // The line that explains an error number; empty for unknown numbers.
    static juce::String explain (int errorNumber);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onDismiss;
    CorvellParameterFloat* const uiScale;
    CorvellLabel titleLabel;
    SimpleButton copyButton;
    SimpleButton okButton;
    FactorySyncResult result;
    juce::StringArray lines;
    juce::Rectangle<int> panelBounds;
    juce::Rectangle<int> titleBounds;
    juce::Rectangle<int> textBounds;

    // How much of the report file's end the report carries, in characters.
    static constexpr int logTailCharacters = 4000;

private:
    void copyDetails();
    void dismiss();

    JUCE_DECLARE_NON_COPYABLE (SyncErrorOverlay)
};
