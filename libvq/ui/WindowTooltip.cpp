#include "libvq/ui/WindowTooltip.h"

#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
namespace
{
// The innermost shown component of `c` at a point of the screen, also one
// that takes no clicks (the labels of a table row leave them to the row).
juce::Component& innermostAt (juce::Component& c, juce::Point<int> screen, const juce::Component& tip)
{
    for (int i = c.getNumChildComponents(); --i >= 0;)
    {
        auto& child = *c.getChildComponent (i);

        if (&child != &tip && child.isVisible() && child.getScreenBounds().contains (screen))
            return innermostAt (child, screen, tip);
    }

    return c;
}

// A label drawn by the library that had to shorten its text.
juce::Label* shortenedLabel (juce::Component& c)
{
    auto* label = dynamic_cast<juce::Label*> (&c);

    if (label == nullptr || label->isBeingEdited() || dynamic_cast<VqLookAndFeel*> (&label->getLookAndFeel()) == nullptr)
        return nullptr;

    return FittedText::arrangeLabel (*label).shortened ? label : nullptr;
}
} // namespace

// The tip's own look-and-feel: its parent's drawing and bounds, and the
// bounds then moved off what the tip explains. JUCE asks the tip's
// look-and-feel for its bounds and tells it nothing else.
class WindowTooltip::Placement : public juce::LookAndFeel_V2
{
public:
    explicit Placement (WindowTooltip& owner) : tooltip (owner) {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> position,
                                           juce::Rectangle<int> area) override
    {
        // A little away from the window's edges, where it has the room.
        const auto inner = area.getWidth() > 4 * edgeMargin && area.getHeight() > 4 * edgeMargin ? area.reduced (edgeMargin) : area;
        return tooltip.placedOffExplained (host().getTooltipBounds (text, position, inner), inner);
    }

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override
    {
        host().drawTooltip (g, text, width, height);
    }

private:
    juce::LookAndFeel& host() const
    {
        if (auto* parent = tooltip.getParentComponent())
            return parent->getLookAndFeel();

        return juce::LookAndFeel::getDefaultLookAndFeel();
    }

    WindowTooltip& tooltip;
};

WindowTooltip::WindowTooltip()
    : placement (std::make_unique<Placement> (*this))
{
    setLookAndFeel (placement.get());
}

WindowTooltip::~WindowTooltip()
{
    hideTip();
    setLookAndFeel (nullptr);
}

juce::String WindowTooltip::getTipFor (juce::Component& c)
{
    explained = &c;
    const auto tip = juce::TooltipWindow::getTipFor (c);

    // JUCE's own conditions for a tip: the application in front, no button
    // held, no modal component in the way.
    if (tip.isNotEmpty() || ! juce::Process::isForegroundProcess() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || c.isCurrentlyBlockedByAnotherModalComponent())
        return tip;

    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    if (auto* label = shortenedLabel (innermostAt (c, pointer, *this)))
    {
        explained = label;
        return label->getText();
    }

    return {};
}

juce::Rectangle<int> WindowTooltip::placedOffExplained (juce::Rectangle<int> proposed, juce::Rectangle<int> area) const
{
    auto* target = explained.getComponent();

    if (target == nullptr)
        return placed (proposed, area, {});

    if (auto* parent = getParentComponent())
        return placed (proposed, area, parent->getLocalArea (target, target->getLocalBounds()));

    // A tip on the desktop: in screen coordinates, and inside the window of
    // what it explains.
    const auto window = target->getTopLevelComponent()->getScreenBounds().getIntersection (area);
    return placed (proposed, window.isEmpty() ? area : window, target->getScreenBounds());
}

juce::Rectangle<int> WindowTooltip::placed (juce::Rectangle<int> proposed, juce::Rectangle<int> area,
                                            juce::Rectangle<int> explained)
{
    const auto tip = proposed.constrainedWithin (area);

    if (explained.isEmpty() || ! tip.intersects (explained))
        return tip;

    // Below what it explains, else above; with room on neither side, on the
    // roomier one, covering as little of it as the area allows.
    const auto below = tip.withY (explained.getBottom() + gap);
    const auto above = tip.withY (explained.getY() - gap - tip.getHeight());

    if (below.getBottom() <= area.getBottom())
        return below;

    if (above.getY() >= area.getY())
        return above;

    const auto roomBelow = area.getBottom() - explained.getBottom();
    const auto roomAbove = explained.getY() - area.getY();
    return (roomBelow >= roomAbove ? below : above).constrainedWithin (area);
}
} // namespace vq
