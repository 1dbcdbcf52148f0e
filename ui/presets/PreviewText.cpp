/*
 * Writes values and tag lists into labels, marking missing ones by italics and a lower alpha.
 * showTags depends on the label's width and font at the time of the call, so it must be repeated
 * after either changes.
 */
#include "ui/presets/PreviewText.h"

#include "ui/presets/ComponentAlpha.h"

#include <cmath>

namespace PreviewText
{
void setItalic (juce::Label& label, bool italic)
{
    const auto font = label.getFont();
    // Clears the italic bit before setting it as asked, keeping the other style flags.
    const int style = (font.getStyleFlags() & ~juce::Font::italic) | (italic ? juce::Font::italic : 0);

    if (style != font.getStyleFlags())
        label.setFont (font.withStyle (style));
}

void showValue (juce::Label& label, const juce::String& value)
{
    const bool missing = value.isEmpty();
    label.setText (missing ? juce::String ("empty") : value, juce::dontSendNotification);
    setItalic (label, missing);
    setAlphaIfChanged (label, missing ? placeholderAlpha : 1.0f);
}

void showTags (juce::Label& label, const juce::StringArray& tags)
{
    const bool none = tags.isEmpty();
    setItalic (label, none);
    setAlphaIfChanged (label, none ? placeholderAlpha : 1.0f);

    juce::String text;
    juce::String joined;

    if (none)
    {
        text = "empty";
    }
    else
    {
        const auto font = label.getLookAndFeel().getLabelFont (label);
        const int width = label.getWidth();

        for (int i = 0; i < tags.size(); ++i)
        {
            if (i > 0)
                joined << ", ";

            joined << tags[i];

            const int left = tags.size() - 1 - i;
            const auto candidate = left == 0 ? joined : joined + " + " + juce::String (left) + " more";

            // Later candidates overwrite earlier ones, and the search goes on after a misfit: the
            // last candidate has no " + N more" and can be narrower than the one before.
            if ((int) std::ceil (font.getStringWidthFloat (candidate)) <= width)
                text = candidate;
        }
    }

    label.setText (text, juce::dontSendNotification);
    label.setTooltip (joined);
}
} // namespace PreviewText
