#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// A label that opens a web address when pressed, its text underlined while
// it has one. Only https addresses are opened, and never through a shell:
// the address may come from a server or a deployment setting.
class HyperlinkLabel : public juce::Label
{
public:
    // Shows the address itself when the text is empty.
    HyperlinkLabel (const juce::URL& url, const juce::String& text);
    ~HyperlinkLabel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::URL& getUrl() const { return url; }

private:
    juce::URL url;

    JUCE_DECLARE_NON_COPYABLE (HyperlinkLabel)
};
} // namespace vq
