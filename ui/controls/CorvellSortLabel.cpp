/*
 * Paints a column title with its icon and sort arrow, and tells its listeners whether a click hit
 * the icon or the rest. getIconArea() ties the two together: resized() fits the icon into it and
 * mouseUp() tests against it. That area depends on whether there is a title, while fittedIcon is
 * computed only in resized(), so gaining or losing the title calls for a new layout.
 */
#include "ui/controls/CorvellSortLabel.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellShapes.h"
#include "ui/controls/UiScale.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

CorvellSortLabel::CorvellSortLabel (const juce::String& name, const juce::String& text, const juce::Path& iconPath,
                                    CorvellParameterFloat* uiScaleParameter)
    : CorvellLabel (name, text, uiScaleParameter),
      icon (iconPath)
{
}

CorvellSortLabel::~CorvellSortLabel() = default;

// Hides the addListener() of juce::Label: listeners added here hear of clicks, not of text
// changes.
void CorvellSortLabel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CorvellSortLabel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// A 100 x 24 label gives a 16 x 16 square at (4, 4) with a title and a 24 x 24 one at (38, 0)
// without. The limits at 0 keep labels smaller than 8 from getting a negative size.
juce::Rectangle<int> CorvellSortLabel::getIconArea() const
{
    const int w = getWidth(), h = getHeight();

    if (getText().isNotEmpty())
        return { 4, 4, juce::jmax (0, juce::jmin (w, h) - 8), juce::jmax (0, h - 8) };

    return { (w - h) / 2, 0, h, h };
}

void CorvellSortLabel::resized()
{
    CorvellLabel::resized();

    // Starts from the untouched icon each time, so repeated layouts don't scale an already scaled
    // shape.
    fittedIcon = icon;

    const auto area = getIconArea().toFloat();
    const auto bounds = icon.getBounds();

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        const float scale = juce::jmin (area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight());

        // The centre moves to the origin first, so scaling doesn't shift the shape.
        fittedIcon.applyTransform (juce::AffineTransform::translation (-bounds.getCentre())
                                       .scaled (scale)
                                       .translated (area.getCentre()));
    }
}

juce::Path CorvellSortLabel::getArrow()
{
    juce::Path arrow;

    if (sortState != 1 && sortState != 2)
        return arrow;

    const float s = uiScaleOf (uiScale);
    const int w = getWidth(), h = getHeight();
    const int t = getTextWidth();

    const int c = (int) (7.0f * s);
    const int yTop = (int) ((float) (h - c) * 0.5f + s);
    const int yBottom = (int) ((float) (h + c) * 0.5f + s);
    // Centred text ends at (w + t) / 2, and the arrow starts 4 scaled pixels after it: at scale 1,
    // w = 100 and t = 40 give 74.
    const int x0 = (int) (4.0f * s + (float) (w + t) * 0.5f);
    const int d = (int) (14.0f * s);

    const int base = sortState == 1 ? yBottom : yTop;
    const int tip = sortState == 1 ? yTop : yBottom;

    arrow.addTriangle ((float) x0, (float) base, (float) (x0 + d), (float) base, (float) (x0 + d / 2), (float) tip);
    return arrow;
}

void CorvellSortLabel::paint (juce::Graphics& g)
{
    const auto text = getText();

    g.fillAll (findColour (CorvellLookAndFeel::foregroundColourId).withAlpha ((juce::uint8) 0x1a));

    if (text.isEmpty() && sortState != 0)
    {
        g.setColour (findColour (CorvellLookAndFeel::accentColourId));
        g.fillPath (fittedIcon);
    }
    else
    {
        g.setColour (findColour (CorvellLookAndFeel::textColourId));
        g.strokePath (fittedIcon, CorvellShapes::stroke (1.0f));
    }

    // Without a title there is no text to place the arrow beside; the filled icon shows the
    // sorting instead.
    if (text.isEmpty())
        return;

    g.setFont (getLookAndFeel().getLabelFont (*this));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);

    g.setColour (findColour (CorvellLookAndFeel::foregroundColourId));
    g.fillPath (getArrow());
}

// A release after a drag is no click. Without a title, clicks beside the centred icon still count
// as title clicks.
void CorvellSortLabel::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    // contains() takes the left and top edges and leaves the right and
    // bottom ones out.
    if (getIconArea().contains (event.getPosition()))
        listeners.call ([this] (Listener& l) { l.sortLabelIconClicked (*this); });
    else
        listeners.call ([this] (Listener& l) { l.sortLabelClicked (*this); });
}
