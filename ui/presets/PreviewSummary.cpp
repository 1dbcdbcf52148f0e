/*
 * Builds and fills the parts of a preview panel: a scaled picture of a page and a scrolling column
 * of rows. The setUp functions give the parts their fixed looks, the place functions work out
 * bounds from the sizes passed in, and the show functions write values. showTags measures against
 * the label's current width, so it has to run after the label is placed and again when that width
 * changes.
 */
#include "ui/presets/PreviewSummary.h"

#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/presets/ComponentAlpha.h"

#include <cmath>

namespace PreviewSummary
{
void adoptCopy (juce::Component& section, juce::Component* copy)
{
    if (copy == nullptr)
        return;

    section.addAndMakeVisible (*copy);
    // A picture of the plug-in, not a second set of controls.
    copy->setInterceptsMouseClicks (false, false);
}

Panel::Panel (std::unique_ptr<juce::Component> previewToShow, CorvellParameterFloat* uiScaleParameter)
    : preview (std::move (previewToShow)),
      uiScale (uiScaleParameter)
{
    // The constructor argument has been moved from by now, so the copy is taken from the member.
    adoptCopy (*this, preview.get());

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (4);
    // The false keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

Panel::~Panel() = default;

void Panel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void setUpNameLabel (CorvellLabel& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFontHeight (18.0f);
}

void setUpLink (CorvellLabel& link)
{
    link.setJustificationType (juce::Justification::centred);
    link.setFontHeight (16.0f);
    link.setAlpha (0.8f);
}

void setUpDescription (juce::TextEditor& display)
{
    display.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    display.setIndents (0, 0);
    display.setJustification (juce::Justification::centredTop);
    display.setMultiLine (true, true);
    display.setReadOnly (true);
    display.setScrollbarsShown (false);
}

void setUpIcon (juce::Component& icon)
{
    icon.setInterceptsMouseClicks (false, false);
    icon.setAlpha (0.75f);
}

void setUpDetailLabel (CorvellLabel& label)
{
    label.setJustificationType (juce::Justification::left);
    label.setFontHeight (16.0f);
    label.setAlpha (0.75f);
}

int placeCopy (juce::Component* copy, juce::Point<int> pageSize, int width, int height, float left, float top)
{
    const float A = (float) pageSize.x;
    const float B = (float) pageSize.y;
    // The smaller ratio lets both sides fit. A 1000 x 500 page in 400 x 300 gives min (0.6, 0.4) =
    // 0.4, so it is drawn 400 x 200 with y = 50 + top.
    const float k = juce::jmin ((float) height / B, (float) width / A);
    const float x = ((float) width - A * k) * 0.5f + left;
    const float y = ((float) height - B * k) * 0.5f + top;

    // A zero width or height makes k zero, which would divide by zero below. The right edge is
    // still returned without a copy, so the column beside it can be laid out.
    if (copy != nullptr && k > 0.0f)
    {
        // The transform scales the position along with the size, so the position is divided by k
        // first: 50 becomes 125, and 125 x 0.4 is 50 again.
        copy->setBounds ((int) (x / k), (int) (y / k), pageSize.x, pageSize.y);
        copy->setTransform (juce::AffineTransform::scale (k));
    }

    return (int) (A * k + x);
}

int placeDescription (juce::TextEditor& display, bool shown, int width, int rowHeight, int gap)
{
    const int top = rowHeight + 2 * gap;

    if (! shown || display.getText().isEmpty())
    {
        // Returning rowHeight instead of top also gives back the two gaps, so a missing
        // description leaves no hole.
        display.setBounds (0, top, width, 0);
        return rowHeight;
    }

    // Given the whole column first, so that its text wraps at that width.
    display.setBounds (0, top, width, rowHeight);
    // With rowHeight 20, gap 5 and a text 40 high, this spans 30 to 74, and 74 is returned.
    display.setBounds (0, top, width, display.getTextHeight() + 4);
    return display.getBottom();
}

void placeRow (juce::Component& icon, CorvellLabel& label, int y, int columnWidth, int rowHeight, int gap, float scale)
{
    label.setBounds (0, y, columnWidth, rowHeight);
    const int textWidth = label.getTextWidth();
    // A column of 200 with row height 20, gap 5, text 75 and scale 1 gives (200 - 100) / 2 - 4 =
    // 46: the icon starts at 46 and the label at 71.
    const int x = (int) ((float) (columnWidth - (rowHeight + gap + textWidth)) / 2.0f - 4.0f * scale);
    icon.setBounds (x, y, rowHeight, rowHeight);
    label.setBounds (x + rowHeight + gap, y, textWidth, rowHeight);
}

void setItalic (juce::Label& label, bool italic)
{
    const auto font = label.getFont();
    // Only the italic bit is replaced, so bold and underline survive.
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
            // The suffix counts the tags still to come and drops out at the last one.
            const auto candidate = left == 0 ? joined : joined + " + " + juce::String (left) + " more";

            // A misfit doesn't end the loop, because a later candidate can be shorter: "a, b + 1
            // more" may be too wide where the full "a, b, c" fits. The loop also has to finish
            // joined for the tooltip.
            if ((int) std::ceil (font.getStringWidthFloat (candidate)) <= width)
                text = candidate;
        }
    }

    label.setText (text, juce::dontSendNotification);
    label.setTooltip (joined);
}
} // namespace PreviewSummary
