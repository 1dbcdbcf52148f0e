/*
 * Runs a tutorial as a chain of short-lived bubbles. start puts an overlay on the parent and calls
 * showStep, which builds a new bubble for each step, measures its text, retires the bubble before
 * it and has placeBubble position the new one. The bubble's buttons call back into showStep or
 * stop through onNext and onExit. A currentStep of -1 means idle, and startPending means the timer
 * is waiting for the parent. Since these calls come from inside a button's click, old bubbles pass
 * through RetiredBubbles and are deleted later from the message loop.
 */
#include "ui/editor/TutorialManager.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Out of 255 these are 38, about 15 percent for the tint over the page, and 230, about 90 percent
// for the bubble.
constexpr juce::uint8 overlayAlpha = 0x26;
constexpr juce::uint8 bubbleAlpha = 0xe6;

// The shadow margin around the bubble's body, on each side.
constexpr int bodyInset = 12;
constexpr float cornerRadius = 6.0f;
// Half the width of the arrow where it leaves the body, along the outline.
constexpr float arrowHalfBase = 8.0f;
// An outline with an arrow is retraced from the rounded body in straight pieces of this length, so
// a larger value makes the corners visibly angular.
constexpr float outlineSampling = 3.0f;

// A bubble that fits neither above nor below its target goes this far
// inside the target's top edge.
constexpr int insideTargetGap = 8;
constexpr int belowTargetGap = 8;

juce::Font bubbleFont (juce::Component& component, float height)
{
    return component.getLookAndFeel().getAlertWindowFont().withHeight (height).withStyle (juce::Font::plain);
}
} // namespace

//==============================================================================
TutorialManager::StyledCheckbox::StyledCheckbox() = default;
TutorialManager::StyledCheckbox::~StyledCheckbox() = default;

void TutorialManager::StyledCheckbox::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag, or was released outside the box, leaves the tick as it was.
    if (e.mouseWasDraggedSinceMouseDown() || ! getLocalBounds().contains (e.getPosition()))
        return;

    checked = ! checked;
    repaint();
}

void TutorialManager::StyledCheckbox::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int side = std::min (12, w);
    const float boxX = (float) side / 2.0f - 6.0f;
    const float boxY = (float) h / 2.0f - 6.0f;
    const auto colour = findColour (CorvellLookAndFeel::foregroundColourId).withAlpha (bubbleAlpha);

    g.setColour (colour);
    g.drawRoundedRectangle (boxX, boxY, 12.0f, 12.0f, 3.0f, 1.0f);

    if (checked)
    {
        juce::Path tick;
        tick.startNewSubPath ((float) side / 2.0f - 3.5f, (float) h / 2.0f);
        tick.lineTo (boxX + 4.95f, boxY + 9.5f);
        tick.lineTo (boxX + 9.5f, boxY + 2.5f);
        g.strokePath (tick, juce::PathStrokeType (1.5f));
    }

    // The box takes a column of 12 and the text starts 5 further on: at a width of 90 the text
    // begins at 17 and has 73 left. Both amounts shrink with a narrower component, so the text
    // width can't go below zero.
    const int textX = side + std::min (5, w - side);
    g.setFont (bubbleFont (*this, 13.0f));
    g.drawText (text, textX, 0, w - textX, h, juce::Justification::centredLeft, true);
}

//==============================================================================
TutorialManager::Bubble::Bubble()
{
    // The children start hidden; showStep makes visible the ones its step needs.
    addChildComponent (nextButton);
    addChildComponent (exitButton);
    addChildComponent (runAgainBox);

    for (auto* button : { &nextButton, &exitButton })
        button->setWantsKeyboardFocus (false);
}

TutorialManager::Bubble::~Bubble() = default;

void TutorialManager::Bubble::buttonClicked (juce::Button* button)
{
    // The call may take this bubble off screen; nothing of it is used
    // afterwards, and the function runs from a copy of its own.
    if (button == &nextButton && onNext)
    {
        const auto next = onNext;
        next();
    }
    else if (button == &exitButton && onExit)
    {
        const auto exit = onExit;
        exit();
    }
}

// Depends on isLast, so that flag must be set before the bubble gets its size. At 260 wide the
// inner width is 216, the width the text was measured at. Next then takes x 163 to 238 and Exit
// 103 to 153, leaving 10 between them; on the last step the tick box starts at 22 instead.
void TutorialManager::Bubble::resized()
{
    const int bodyWidth = std::max (getWidth() - 2 * bodyInset, 20);
    const int bodyHeight = std::max (getHeight() - 2 * bodyInset, 20);
    const int innerWidth = bodyWidth - 20;
    const int innerHeight = bodyHeight - 20;
    // The shadow margin of 12 plus a padding of 10 inside the body.
    constexpr int inner = 22;

    const int rowHeight = std::min (innerHeight, 20);
    const int rowY = inner + innerHeight - rowHeight;

    const int nextWidth = std::min (innerWidth, 75);
    nextButton.setBounds (inner + innerWidth - nextWidth, rowY, nextWidth, rowHeight);

    const int rest = innerWidth - nextWidth;

    if (isLast)
    {
        runAgainBox.setBounds (inner, rowY, std::min (rest, 90), rowHeight);
    }
    else
    {
        const int beforeNext = rest - std::min (rest, 10);
        const int exitWidth = std::min (beforeNext, 50);
        exitButton.setBounds (inner + beforeNext - exitWidth, rowY, exitWidth, rowHeight);
    }

    textArea = { inner, inner, innerWidth, innerHeight - rowHeight };
}

juce::Path TutorialManager::Bubble::createOutline() const
{
    const float w = (float) getWidth(), h = (float) getHeight();

    juce::Path body;
    body.addRoundedRectangle ((float) bodyInset, (float) bodyInset,
                              std::max (w - 2.0f * bodyInset, 0.0f), std::max (h - 2.0f * bodyInset, 0.0f), cornerRadius);

    if (! hasArrow)
        return body;

    // A tip at the origin counts as not set, and the body's centre stands in for it. The limits
    // keep the tip inside the component, since anything drawn beyond its bounds would be clipped.
    auto tip = arrowTip.isOrigin() ? body.getBounds().getCentre() : arrowTip;
    tip = { juce::jlimit (0.0f, w, tip.x), juce::jlimit (0.0f, h, tip.y) };

    const float length = body.getLength();
    juce::Point<float> nearest;
    // Finds where on the body's outline the arrow belongs, as a distance along the path. At 200
    // the stretch from 192 to 208 is replaced by two lines to the tip. Near the path's start the
    // base is cut short instead of wrapping round: at 3 it runs from 0 to 11.
    const float along = body.getNearestPoint (tip, nearest);
    const float from = std::max (along - arrowHalfBase, 0.0f);
    const float to = std::min (along + arrowHalfBase, length);

    const auto at = [&body] (float distance) { return body.getPointAlongPath (distance); };

    juce::Path outline;
    outline.startNewSubPath (at (from));
    outline.lineTo (tip);
    outline.lineTo (at (to));

    // Goes round the rest of the body in two runs, from the arrow to the path's end and from its
    // start back to the arrow. The exact end points are added after each run because the sampling
    // can stop up to 3 pixels short of them.
    for (float d = to + outlineSampling; d < length; d += outlineSampling)
        outline.lineTo (at (d));

    outline.lineTo (at (length));
    outline.lineTo (at (0.0f));

    for (float d = outlineSampling; d < from; d += outlineSampling)
        outline.lineTo (at (d));

    outline.lineTo (at (from));
    outline.closeSubPath();
    return outline;
}

void TutorialManager::Bubble::paint (juce::Graphics& g)
{
    const auto outline = createOutline();

    g.setColour (findColour (CorvellLookAndFeel::backgroundColourId).withAlpha (bubbleAlpha));
    g.fillPath (outline);
    g.setColour (findColour (CorvellLookAndFeel::foregroundColourId).withAlpha (bubbleAlpha));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    const auto layout = layOutText (text, bubbleFont (*this, 14.0f), (float) textArea.getWidth(),
                                    findColour (CorvellLookAndFeel::textColourId));
    layout.draw (g, textArea.toFloat());
}

//==============================================================================
TutorialManager::Overlay::Overlay() = default;
TutorialManager::Overlay::~Overlay() = default;

bool TutorialManager::Overlay::hitTest (int x, int y)
{
    // JUCE asks this before it looks at the children, so the bubble's area must answer true or its
    // buttons would get no clicks. Without a bubble, every click goes to the page.
    return bubble != nullptr && bubble->getBounds().contains (x, y);
}

void TutorialManager::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId).withAlpha (overlayAlpha));
}

void TutorialManager::Overlay::resized()
{
    if (onResized)
        onResized();
}

//==============================================================================
TutorialManager::RetiredBubbles::~RetiredBubbles()
{
    // A callback still queued must not reach an object that is gone. The bubbles left in the list
    // are freed with it.
    cancelPendingUpdate();
}

void TutorialManager::RetiredBubbles::add (std::unique_ptr<Bubble> bubble)
{
    bubbles.push_back (std::move (bubble));
    // Several calls before the message loop runs are merged into one callback, which is why that
    // callback empties the whole list.
    triggerAsyncUpdate();
}

void TutorialManager::RetiredBubbles::handleAsyncUpdate()
{
    bubbles.clear();
}

//==============================================================================
int TutorialManager::bubbleHeightForTextHeight (float textHeight)
{
    // A text height of 34.2 gives 109, and one of 10 gives the minimum of 90. Rounding up keeps
    // the last line from losing a fraction of a pixel.
    return std::max (minimumBubbleHeight, (int) std::ceil (textHeight + 74.0f));
}

juce::TextLayout TutorialManager::layOutText (const juce::String& text, const juce::Font& font, float width, juce::Colour colour)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}

TutorialManager::TutorialManager (juce::Component* parentComponent)
    : parent (parentComponent)
{
}

TutorialManager::~TutorialManager()
{
    stopTimer();
    // With false, onFinish is not called while the manager is being destroyed.
    stop (false);
}

void TutorialManager::addStep (juce::String text)
{
    steps.push_back ({ std::move (text), {}, true });
}

void TutorialManager::addStep (juce::String text, juce::Component* target)
{
    auto* const owner = parent;
    juce::Component::SafePointer<juce::Component> safeTarget (target);

    // The region is worked out at each placement, so it follows a target that has moved. The safe
    // pointer turns null when the target is deleted; the empty rectangle returned then sends the
    // bubble to the page's top left corner.
    steps.push_back ({ std::move (text),
                       [owner, safeTarget]
                       {
                           if (safeTarget == nullptr || owner == nullptr)
                               return juce::Rectangle<int>();

                           return owner->getLocalArea (safeTarget.getComponent(), safeTarget->getLocalBounds());
                       },
                       false });
}

bool TutorialManager::parentCanShow() const
{
    // isVisible reads the parent's own flag only and says nothing about the components around it.
    return parent != nullptr && parent->isVisible()
           && parent->getWidth() >= minimumParentSize && parent->getHeight() >= minimumParentSize;
}

void TutorialManager::startIfDue()
{
    // An empty list must not get through: showStep (0) would find the index out of range and
    // report the tutorial as finished at once.
    if (steps.empty() || currentStep >= 0 || startPending)
        return;

    if (shouldStart && ! shouldStart())
        return;

    startOrWait();
}

void TutorialManager::startIfIdle()
{
    if (steps.empty() || currentStep >= 0 || startPending)
        return;

    startOrWait();
}

void TutorialManager::startOrWait()
{
    if (parentCanShow())
    {
        start();
        return;
    }

    startPending = true;
    startTimer (retryIntervalMs);
}

void TutorialManager::timerCallback()
{
    // Returning leaves the timer running for another try. shouldStart is not asked again after the
    // wait.
    if (! parentCanShow())
        return;

    stopTimer();
    startPending = false;
    start();
}

void TutorialManager::start()
{
    // A start that was waiting for the parent is answered by this one; left
    // running, its timer would start the tutorial over from the first step.
    stopTimer();
    startPending = false;
    stopped = false;

    // Replacing the overlay deletes the old one with any bubble it still owns, so a bubble that
    // may be in the middle of a click is moved out first.
    retireBubble();
    overlay = std::make_unique<Overlay>();
    overlay->onResized = [this] { placeBubble(); };
    parent->addAndMakeVisible (*overlay);
    // The overlay starts at the parent's origin, so positions in the parent also hold for the
    // bubble inside it. This call already triggers placeBubble, which returns because there is no
    // bubble yet.
    overlay->setBounds (parent->getLocalBounds());

    showStep (0);
}

void TutorialManager::showStep (int index)
{
    const int count = (int) steps.size();

    if (index < 0 || index >= count)
    {
        // The tick has to be read before stop takes the bubble away. onFinish then runs with
        // currentStep still set, so a startIfIdle or startIfDue called from the handler does
        // nothing.
        const bool runAgain = overlay != nullptr && overlay->bubble != nullptr && overlay->bubble->runAgainBox.checked;

        if (onFinish)
            onFinish (runAgain);

        stop (false);
        return;
    }

    currentStep = index;

    if (overlay == nullptr)
        return;

    const auto& step = steps[(size_t) index];
    auto bubble = std::make_unique<Bubble>();
    bubble->text = step.text;
    bubble->isLast = index + 1 == count;
    bubble->hasArrow = ! step.centred;
    // currentStep is read at the click, not when the bubble is built. On the last step the sum
    // equals the number of steps, which is how Next ends the tutorial.
    bubble->onNext = [this] { showStep (currentStep + 1); };
    bubble->onExit = [this] { stop (true); };

    bubble->nextButton.setButtonText ("Next " + juce::String (index + 1) + "/" + juce::String (count));
    bubble->nextButton.setVisible (true);
    bubble->nextButton.addListener (bubble.get());

    if (bubble->isLast)
    {
        bubble->runAgainBox.text = "Run Again";
        bubble->runAgainBox.checked = false;
        bubble->runAgainBox.setVisible (true);
    }
    else
    {
        bubble->exitButton.setButtonText ("Exit");
        bubble->exitButton.setVisible (true);
        bubble->exitButton.addListener (bubble.get());
    }

    // The font comes from the parent because the new bubble has none yet and could not inherit its
    // look and feel. The colour has no effect on the measured height; paint lays the text out
    // again in the real one.
    const auto layout = layOutText (step.text, bubbleFont (*parent, 14.0f), (float) textWidth, juce::Colours::black);
    bubble->setSize (bubbleWidth, bubbleHeightForTextHeight (layout.getHeight()));

    // Assigning over the old bubble would delete it while its own button may still be handling the
    // click that led here.
    retireBubble();
    overlay->bubble = std::move (bubble);
    overlay->addAndMakeVisible (*overlay->bubble);

    placeBubble();
}

void TutorialManager::placeBubble()
{
    if (overlay == nullptr || overlay->bubble == nullptr || ! juce::isPositiveAndBelow (currentStep, (int) steps.size()))
        return;

    auto& bubble = *overlay->bubble;
    const auto& step = steps[(size_t) currentStep];
    const int width = parent->getWidth();
    const int height = parent->getHeight();
    const int bubbleHeight = bubble.getHeight();

    if (step.centred || ! step.target)
    {
        // A 260 x 120 bubble on an 800 x 600 page goes to (270, 240).
        bubble.setTopLeftPosition (width / 2 - bubbleWidth / 2, height / 2 - bubbleHeight / 2);
        return;
    }

    const auto target = step.target();

    if (target.getWidth() < 1 || target.getHeight() < 1)
    {
        bubble.setTopLeftPosition (0, 0);
        bubble.arrowTip = {};
        bubble.repaint();
        return;
    }

    // Lines the bubble up with the target's left edge but keeps it on the page: for a target at
    // 700 on a page 800 wide, x becomes 540.
    int x = target.getX() < 0 ? 0 : std::min (target.getX(), width - bubbleWidth);
    int y = 0;

    // Above the target is tried first, then below. With a bubble 100 high, a target whose top is
    // at 150 puts it at y 50; one from 60 to 90 has no room above, so y becomes 98 if the page
    // reaches at least 198.
    if (target.getY() - bubbleHeight >= 0)
    {
        y = target.getY() - bubbleHeight;
    }
    else if (target.getBottom() + belowTargetGap + bubbleHeight <= height)
    {
        y = target.getBottom() + belowTargetGap;
    }
    else
    {
        // Room neither above nor below (a target as tall as the page): the
        // bubble goes inside the target, centred under its top edge so the
        // arrow points down into it, and wholly inside the page so its
        // buttons stay in reach.
        x = juce::jlimit (0, std::max (0, width - bubbleWidth), target.getCentreX() - bubbleWidth / 2);
        y = juce::jlimit (0, std::max (0, height - bubbleHeight), target.getY() + insideTargetGap);
    }

    bubble.setTopLeftPosition (x, y);

    const juce::Point<int> centre (target.getX() + target.getWidth() / 2, target.getY() + target.getHeight() / 2);
    // Must follow the move, since the conversion uses the bubble's position. A target centred at
    // (400, 200) with the bubble at (300, 50) gives (100, 150); for a bubble 100 high,
    // createOutline then limits the tip to (100, 100).
    bubble.arrowTip = bubble.getLocalPoint (parent, centre).toFloat();
    bubble.repaint();
}

void TutorialManager::retireBubble()
{
    if (overlay == nullptr || overlay->bubble == nullptr)
        return;

    // Once moved out, the overlay's pointer is null, so hitTest and placeBubble treat the overlay
    // as empty from here on.
    auto bubble = std::move (overlay->bubble);
    bubble->setVisible (false);
    overlay->removeChildComponent (bubble.get());
    retired.add (std::move (bubble));
}

void TutorialManager::stop (bool exited)
{
    stopTimer();
    stopped = true;
    startPending = false;

    // Reported while the overlay and currentStep are still in place. The callers that pass false
    // have either reported the result themselves or want no report.
    if (exited && onFinish)
        onFinish (false);

    if (overlay != nullptr)
    {
        overlay->setVisible (false);
        overlay->setInterceptsMouseClicks (false, false);
        // The bubble has to leave the overlay before reset deletes it, as an Exit or Next click
        // may still be running inside that bubble.
        retireBubble();
        overlay.reset();
    }

    // Marks the manager idle, which lets startIfDue and startIfIdle work again. The steps are kept
    // for another run.
    currentStep = -1;
}

void TutorialManager::buttonClicked (juce::Button*)
{
    showStep (currentStep + 1);
}
