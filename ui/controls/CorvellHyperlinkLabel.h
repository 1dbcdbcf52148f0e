#pragma once

#include "ui/controls/CorvellLabel.h"

// A label that shows a web address and opens it when clicked (the author
// link of a preset). The address comes from shared preset files, so it is
// opened only when it is an http or https link, and never through a shell.
class CorvellHyperlinkLabel : public CorvellLabel
{
public:
    CorvellHyperlinkLabel (const juce::URL& url, const juce::String& name, const juce::String& text,
                           CorvellParameterFloat* uiScale);
    ~CorvellHyperlinkLabel() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The address shown and opened; the owner assigns it and repaints.
    juce::URL url;

    bool hovered = false;
};
