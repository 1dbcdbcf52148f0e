#include "ui/editor/Ellipsis.h"

#include "ui/controls/CorvellLookAndFeel.h"

Ellipsis::Ellipsis() = default;
Ellipsis::~Ellipsis() = default;

void Ellipsis::paint (juce::Graphics& g)
{
    g.setColour (findColour (CorvellLookAndFeel::tertiaryAccentColourId));

    const float w = (float) getWidth(), h = (float) getHeight();
    const float d = w * 0.14285715f;
    const float e = (h - d) / 2.0f;

    // Each step takes at most what is left, so a short or narrow component
    // shrinks the dots instead of placing them outside.
    auto area = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    area.removeFromLeft (d);
    area.removeFromTop (e);
    area.removeFromBottom (e);

    for (int dot = 0; dot < 3; ++dot)
    {
        g.fillEllipse (area.removeFromLeft (d));

        if (dot < 2)
            area.removeFromLeft (d);
    }
}
