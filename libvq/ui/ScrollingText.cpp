#include "libvq/ui/ScrollingText.h"

#include "libvq/ui/FittedText.h"

namespace vq
{
// The block takes the mouse, so that the wheel over it reaches the
// viewport above it.
ScrollingText::Block::Block (ScrollingText& o) : owner (o)
{
}

void ScrollingText::Block::paint (juce::Graphics& g)
{
    // Scrolling, the block is as tall as its lines at the floor, which is
    // the size it is drawn in; otherwise FittedText shrinks it to the box.
    const auto font = owner.scrolling ? owner.font.withHeight (FittedText::floorHeight (owner.font)) : owner.font;
    g.setColour (owner.colour);
    FittedText::draw (g, owner.text, getLocalBounds().toFloat(), owner.justification, font);
}

ScrollingText::ScrollingText()
{
    viewport.setViewedComponent (&block, false);
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);
}

ScrollingText::~ScrollingText()
{
    viewport.setViewedComponent (nullptr, false);
}

void ScrollingText::setText (const juce::String& newText)
{
    if (text == newText)
        return;

    text = newText;
    resized();
    block.repaint();
}

void ScrollingText::setFont (const juce::Font& newFont)
{
    font = newFont;
    resized();
    block.repaint();
}

void ScrollingText::setTextColour (juce::Colour newColour)
{
    colour = newColour;
    block.repaint();
}

void ScrollingText::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    block.repaint();
}

int ScrollingText::getFullHeight (int width) const
{
    return FittedText::wrappedHeight (text, font, (float) width);
}

bool ScrollingText::isScrolling() const
{
    return scrolling;
}

void ScrollingText::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    viewport.setBounds (getLocalBounds());

    const auto atFloor = font.withHeight (FittedText::floorHeight (font));
    scrolling = FittedText::wrappedHeight (text, atFloor, (float) w) > h;

    // The scroll bar takes its lane from the text's width.
    if (scrolling)
    {
        const auto width = juce::jmax (0, w - scrollBarThickness);
        block.setBounds (0, block.getY(), width, FittedText::wrappedHeight (text, atFloor, (float) width));
    }
    else
    {
        block.setBounds (0, 0, w, h);
    }
}
} // namespace vq
