/*
 * Leads the user through a list of steps, each a text bubble whose spike points at a part of the
 * owner component. start() lays a dimming overlay over the owner and shows step 0; the bubble's
 * button calls back into showStep() for the next index, and an index past the end leads to
 * cancel(). The manager owns the overlay, which owns the one bubble showing. currentStep is the
 * shared state: -1 means that no tutorial runs. The owner is held by reference and must outlive
 * the manager.
 */
#include "libvq/window/TutorialManager.h"

namespace vq
{
namespace
{
constexpr float outlineInset = 12.0f;
constexpr float outlineCornerRadius = 6.0f;
constexpr float spikeHalfBase = 8.0f;
constexpr float sampleSpacing = 3.0f;
constexpr int gapBelowTarget = 8;
} // namespace

//==============================================================================
TutorialManager::Bubble::Bubble()
{
    gotItButton.addListener (this);
    addAndMakeVisible (gotItButton);
}

TutorialManager::Bubble::~Bubble()
{
    gotItButton.removeListener (this);
}

// In a bubble of 224 by 124 the button gets (142, 82, 60, 20) and the text (22, 22, 180, 60): the
// text ends where the button begins, and both stop at 202. The lower limits keep the sizes from
// going negative in a tiny bubble.
void TutorialManager::Bubble::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 24, 20);
    const auto innerHeight = juce::jmax (getHeight() - 24, 20) - 20;
    const auto buttonHeight = juce::jmin (20, innerHeight);

    gotItButton.setBounds (innerWidth - 58, innerHeight - buttonHeight + 22, 60, buttonHeight);
    textArea = { 22, 22, innerWidth - 20, innerHeight - buttonHeight };
}

// Follows the outline from one distance to another in short straight lines. The end point is added
// exactly, whatever the step, so that the pieces meet. The caller must have begun a sub-path; an
// empty range adds nothing.
void TutorialManager::Bubble::addPathSamples (juce::Path& shape, const juce::Path& outline, float from, float to, float step)
{
    if (! (from < to))
        return;

    shape.lineTo (outline.getPointAlongPath (from));

    for (auto at = from + step; at < to; at += step)
        shape.lineTo (outline.getPointAlongPath (at));

    shape.lineTo (outline.getPointAlongPath (to));
}

void TutorialManager::Bubble::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> box (outlineInset, outlineInset, juce::jmax (w - 2 * outlineInset, 0.0f),
                                      juce::jmax (h - 2 * outlineInset, 0.0f));

    juce::Path outline;
    outline.addRoundedRectangle (box, outlineCornerRadius);

    // The spike's tip, kept on the bubble so that it is drawn at all.
    auto tip = pointTo.isOrigin() ? box.getCentre() : pointTo;
    tip = { juce::jlimit (0.0f, w, tip.x), juce::jlimit (0.0f, h, tip.y) };

    // The spike leaves the outline where the outline comes closest to the
    // tip, its base 16 pixels along the outline.
    juce::Point<float> nearest;
    // This is the distance along the outline, not the gap to the tip. At d = 100 the base runs
    // from 92 to 108. Near the outline's start it is cut off instead of wrapping round: d = 3
    // gives 0 to 11.
    const auto d = outline.getNearestPoint (tip, nearest);
    const auto length = outline.getLength();
    const auto before = juce::jmax (d - spikeHalfBase, 0.0f);
    const auto after = juce::jmin (d + spikeHalfBase, length);

    juce::Path shape;
    shape.startNewSubPath (outline.getPointAlongPath (before));
    shape.lineTo (tip);
    shape.lineTo (outline.getPointAlongPath (after));
    // The rest of the outline takes two runs, from the spike to the path's end and from its start
    // back to the spike. Together they go round the box once.
    addPathSamples (shape, outline, after, length, sampleSpacing);
    addPathSamples (shape, outline, 0.0f, before, sampleSpacing);
    shape.closeSubPath();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    juce::AttributedString attributed;
    attributed.append (text, juce::Font (14.0f), findColour (juce::Label::textColourId));
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (attributed, (float) textArea.getWidth());
    layout.draw (g, textArea.toFloat());
}

void TutorialManager::Bubble::buttonClicked (juce::Button*)
{
    // onNext destroys this bubble: take a copy to run.
    if (auto next = onNext)
        next();
}

//==============================================================================
TutorialManager::Overlay::Overlay()
{
    setInterceptsMouseClicks (false, true);
}

TutorialManager::Overlay::~Overlay() = default;

// Only the bubble catches the mouse; clicks elsewhere on the overlay go through to the owner
// beneath.
bool TutorialManager::Overlay::hitTest (int x, int y)
{
    return bubble != nullptr && bubble->getBounds().contains (x, y);
}

void TutorialManager::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
}

//==============================================================================
TutorialManager::TutorialManager (juce::Component& ownerToCover)
    : owner (ownerToCover)
{
}

TutorialManager::~TutorialManager()
{
    cancel();
}

// The target is a function, so its place is asked for when the step is shown and not when it is
// added. The rectangle is in the owner's coordinates.
void TutorialManager::addStep (juce::String text, std::function<juce::Rectangle<int>()> target)
{
    steps.push_back ({ std::move (text), std::move (target) });
}

bool TutorialManager::start()
{
    // Refuses to start without steps or while a tutorial is already running.
    if (steps.empty() || currentStep >= 0)
        return false;

    cancelled = false;
    overlay = std::make_unique<Overlay>();
    owner.addAndMakeVisible (*overlay);
    overlay->toFront (false);
    overlay->setBounds (owner.getLocalBounds());
    showStep (0);
    return true;
}

void TutorialManager::showStep (int index)
{
    if (index < 0 || index >= (int) steps.size())
    {
        cancel();
        return;
    }

    // Moves on even if the step turns out to have no target. With bubble 1 showing and step 2
    // skipped, currentStep is 2, so the next press leads to step 3.
    currentStep = index;

    if (overlay == nullptr)
        return;

    const auto& step = steps[(size_t) index];
    const auto target = step.target != nullptr ? step.target() : juce::Rectangle<int>();

    // A target without area is passed over: the bubble showing stays, and
    // its button leads past the skipped step.
    if (target.getWidth() < 1 || target.getHeight() < 1)
        return;

    auto bubble = std::make_unique<Bubble>();
    // Reads currentStep when pressed, not when the bubble is made, which is what carries the user
    // past skipped steps.
    bubble->onNext = [this] { showStep (currentStep + 1); };
    bubble->text = step.text;
    bubble->gotItButton.setVisible (true);
    bubble->setSize (Bubble::width, Bubble::height);

    if (overlay->bubble != nullptr)
        overlay->removeChildComponent (overlay->bubble.get());

    overlay->bubble = std::move (bubble);
    auto& shown = *overlay->bubble;
    overlay->addAndMakeVisible (shown);

    const auto ownerWidth = owner.getWidth();
    // Lines up with the target's left edge, but is moved left where the bubble would stick out on
    // the owner's right.
    const auto x = target.getX() < 0 ? 0 : juce::jmin (target.getX(), ownerWidth - Bubble::width);
    const auto above = target.getY() - Bubble::height;
    // Above the target if the bubble fits there, otherwise 8 pixels below it.
    const auto y = above >= 0 ? above : target.getBottom() + gapBelowTarget;
    shown.setTopLeftPosition (x, y);

    // A missing function gave an empty rectangle above and has already returned, so the call is
    // valid here.
    const auto again = step.target();
    const auto centre = juce::Point<int> (again.getX() + again.getWidth() / 2, again.getY() + again.getHeight() / 2);
    // The tip is drawn in the bubble's own coordinates, so the centre goes from owner to overlay
    // to bubble. The bubble must have its final position by now.
    const auto inOverlay = overlay->getLocalPoint (&owner, centre);
    shown.pointTo = shown.getLocalPoint (overlay.get(), inOverlay).toFloat();
    shown.repaint();
}

// Can be called when nothing is running, as the destructor does. The steps are kept, and with
// currentStep back at -1 start() can run them again.
void TutorialManager::cancel()
{
    cancelled = true;

    if (overlay != nullptr)
    {
        overlay->setVisible (false);
        overlay->setInterceptsMouseClicks (false, false);

        // Also when the last bubble's own button asks for this: JUCE's
        // buttons expect to be deleted by their click handlers.
        overlay.reset();
    }

    currentStep = -1;
}

void TutorialManager::buttonClicked (juce::Button*)
{
    showStep (currentStep + 1);
}

void TutorialManager::ownerResized()
{
    if (overlay != nullptr && ! cancelled)
        overlay->setBounds (owner.getLocalBounds());
}
} // namespace vq
