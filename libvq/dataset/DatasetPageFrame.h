#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace vq
{
// The frame every dataset step page shares: a title strip on top and a
// button row at the bottom, each 20 high and 16 away from the middle; the
// row has room for a 60-wide button at each end and one more 16 left of the
// right one. Strips never take more than what remains.
struct DatasetPageFrame
{
    explicit DatasetPageFrame (juce::Rectangle<int> bounds)
    {
        auto area = bounds;
        title = area.removeFromTop (20);
        area.removeFromTop (16);
        buttons = area.removeFromBottom (20);
        area.removeFromBottom (16);
        middle = area;

        auto row = buttons;
        left = row.removeFromLeft (60);
        row = buttons;
        right = row.removeFromRight (60);
        row.removeFromRight (16);
        beforeRight = row.removeFromRight (60);
    }

    // What every page places alike: its title, EXIT at the left end of the
    // row and the buttons that move on (one shows at a time) at its right.
    void place (juce::Component& titleLabel, juce::Component& exitButton, std::initializer_list<juce::Component*> forward) const
    {
        titleLabel.setBounds (title);
        exitButton.setBounds (left);

        for (auto* button : forward)
            button->setBounds (right);
    }

    // Makes the buttons children of the page, shown or hidden, each with the
    // page as its listener.
    static void addButtons (juce::Component& page, juce::Button::Listener& listener,
                            std::initializer_list<juce::Button*> pageButtons, bool visible)
    {
        for (auto* button : pageButtons)
        {
            page.addChildComponent (*button);
            button->setVisible (visible);
            button->addListener (&listener);
        }
    }

    juce::Rectangle<int> title, buttons, middle, left, right, beforeRight;
};
} // namespace vq
