#pragma once

#include <juce_graphics/juce_graphics.h>

// What a text-drawing helper reports to a test that listens: the text, the
// box it was given, the size it was set in, whether it was drawn whole and,
// if not, whether it was shortened on purpose with an ellipsis.
// The plug-in's controls and the assistant's window each have such a
// helper; tests of both read the same record.
namespace DrawnText
{
struct Drawn
{
    juce::String text;
    juce::Rectangle<float> area;
    float fontHeight = 0.0f;
    bool whole = true;
    bool shortened = false;
};

class Recorder
{
public:
    virtual ~Recorder() = default;
    virtual void textDrawn (const Drawn& drawn) = 0;
};
} // namespace DrawnText
