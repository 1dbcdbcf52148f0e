#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What the first-look tests of the plug-in and of the assistant's window
// ask of every text on a page: that nothing between it and the page hides
// it, and that no ancestor cuts its box.
namespace textfit
{
// Every visible descendant of `parent` of the given type, depth first.
template <typename Type>
void collect (juce::Component& parent, std::vector<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;

        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);

        collect (*child, found);
    }
}

// Whether the component and every parent below `top` are visible: what
// `top` paints of it (isShowing() needs a window on the desktop).
inline bool visibleWithin (juce::Component& component, juce::Component& top)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c == &top)
            return true;

        if (! c->isVisible())
            return false;
    }

    return false;
}

// Whether `box`, in the component's own space, lies inside every ancestor
// up to `top` (a pixel of slack): a text that reaches past one is cut
// there. With `stopAtScrollingViews`, the walk ends at a viewport's
// content, which the viewport cuts on purpose as it scrolls.
inline bool liesInsideItsAncestors (juce::Component& component, juce::Rectangle<float> box, juce::Component& top,
                                    bool stopAtScrollingViews)
{
    for (auto* ancestor = component.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
    {
        if (stopAtScrollingViews && dynamic_cast<juce::Viewport*> (ancestor->getParentComponent()) != nullptr)
            break;

        const auto inside = ancestor->getLocalBounds().toFloat().expanded (1.0f);

        for (const auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
            if (! inside.contains (ancestor->getLocalPoint (&component, corner)))
                return false;

        if (ancestor == &top)
            break;
    }

    return true;
}

// A label's box narrowed to its text where one line of it, `textWidth`
// wide, is narrower, as the justification places it.
inline juce::Rectangle<float> narrowedToText (juce::Rectangle<float> box, float textWidth, juce::Justification justification)
{
    if (textWidth >= box.getWidth())
        return box;

    const float spare = box.getWidth() - textWidth;
    const float left = justification.testFlags (juce::Justification::left) ? 0.0f
                     : justification.testFlags (juce::Justification::right) ? spare : spare / 2.0f;
    return box.withX (box.getX() + left).withWidth (textWidth);
}
} // namespace textfit
