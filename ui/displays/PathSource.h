#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Something that hands a curve to a thumbnail drawn elsewhere: the path in
// its own coordinates, the extent of that space (only its width and height
// count) and the colour to stroke it in. Called on the message thread; the
// source guards its own data.
class PathSource
{
public:
    virtual ~PathSource() = default;

    virtual juce::Path getPath (int index) = 0;
    virtual juce::Rectangle<int> getPathBounds (int index) = 0;
    virtual juce::Colour getPathColour (int index) = 0;
};
