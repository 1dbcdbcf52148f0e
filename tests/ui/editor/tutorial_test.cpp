// The first-run tutorial: its steps on the main page, the bubbles' buttons,
// sizes and placement, clicks passing beside the bubble, the wait for a
// parent that can show it, what it records in the settings file, previews
// that never run it, and bubbles deleted by their own buttons.

#include "PageTestSupport.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace
{
// Held in step order, since the step index picks the text. The comparison is exact, so a change of
// wording on the main page has to be made here too, character for character.
const char* const expectedTexts[] = {
    "Zestrel is a unique buss compressor focused on adding energy and glue to your mix. The unique Radar control lets you add loudness while seamlessly morphing between compression, limiting, and distortion - all sources of energy and glue.",
    "The header has global controls. Active enables or bypasses all processing. Oversampling reduces aliasing from distortion harmonics; choose Low, High, or Max depending on your CPU budget. Hard Limit engages an output limiter to catch transient overs.",
    "The Radar is your main control. Distance from the bottom sets Gain, while the left/right angle Morphs between Compression (left), Limiting (center), and Distortion (right). Shift-drag or right-drag to adjust Mix. Command-drag locks Morph, Option-drag locks Gain.",
    "Below the Radar is the Mix section. The Mix knob blends wet and dry signals. Compensate Gain keeps loudness consistent so you hear tone changes, not level changes. Use Learn to set the Nominal Level so that Compensate Gain will operate correctly, and Mute Dry to solo the effect.",
    "The Level Detector shapes dynamics response. Attack controls how fast compression grabs transients; slower lets them through. Release sets recovery time. Anti Pump filters bass from the detector to prevent kick-drum pumping. Link locks stereo channels.",
    "The Curve section controls the saturation and compression shape. Shape sets the knee from soft to hard for more snap and harmonics. Squash adds downward pressure for an over-compressed sound. Gate zeros the center; like an gate with compression, or like a fuzz with distortion.",
    "Three Tone Controls shape the sound at different points. Sensitivity is a sidechain EQ that controls per-band processing intensity - it doesn't boost the band itself, it increases or decreases the amount of processing in that band. Input Exciter boosts bands into the dynamics processor, under or overdriving them. Output Tone shapes the final wet signal for simple tone control. Drag bands or crossovers.",
    "Use the preset browser at the top to explore sounds. Presets are organized by category and can be marked as favorites. Use A/B compare to audition changes. Try starting with a preset and tweaking the Radar to find the perfect energy for your mix."
};

// Needs a running tutorial: the overlay and its bubble are dereferenced without a check. Moving to
// another step by Next makes a new bubble, so take the reference after the step change and not
// before it.
TutorialManager::Bubble& bubbleOf (TutorialManager& tutorial)
{
    return *tutorial.overlay->bubble;
}

// The live main page of a first run, its tutorial started.
class RunningTutorial : public ::testing::Test
{
protected:
    // Starts by hand instead of waiting for the page's own timer. A direct start also cancels a
    // pending one, so tests that pump messages later cannot be thrown back to the first step.
    void SetUp() override
    {
        tutorial().start();
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to use
        // a bubble that was never made.
        ASSERT_EQ (tutorial().currentStep, 0);
    }

    TutorialManager& tutorial() { return built.main().tutorial; }
    // The fallback "missing" tells a key that was never written apart from one holding a value.
    juce::String seen() { return built.processor->settings.getValue (ZestrelMainPage::hasSeenTutorialKey, "missing"); }

    // The second argument asks for a first run: with true the live page starts its tutorial, with
    // false it counts as already seen.
    BuiltEditor built { 1.0f, true };
};
} // namespace

TEST_F (RunningTutorial, EightStepsWithTheirTextsTargetsAndButtons)
{
    auto& page = built.main();
    // Fatal, because the loop below indexes both the steps and the expected texts up to 7.
    ASSERT_EQ (tutorial().steps.size(), std::size (expectedTexts));

    for (int index = 0; index < 8; ++index)
    {
        SCOPED_TRACE (index + 1);
        tutorial().showStep (index);
        const auto& step = tutorial().steps[(size_t) index];
        auto& bubble = bubbleOf (tutorial());

        EXPECT_EQ (step.text, expectedTexts[index]);
        EXPECT_EQ (bubble.text, expectedTexts[index]);
        // Only the second and third steps have something to point at; the other six are centred
        // and so have no arrow.
        EXPECT_EQ (step.centred, index != 1 && index != 2);
        EXPECT_EQ (bubble.hasArrow, ! step.centred);

        // The label counts from one: index 0 reads "Next 1/8" and the last step still says "Next",
        // as "Next 8/8".
        EXPECT_EQ (bubble.nextButton.getButtonText(), "Next " + juce::String (index + 1) + "/8");
        EXPECT_TRUE (bubble.nextButton.isVisible());
        // The last step trades Exit for the Run Again box, so exactly one of the two shows on each
        // step.
        EXPECT_EQ (bubble.exitButton.isVisible(), index < 7);
        EXPECT_EQ (bubble.runAgainBox.isVisible(), index == 7);

        if (index < 7)
            EXPECT_EQ (bubble.exitButton.getButtonText(), "Exit");
        else
            EXPECT_EQ (bubble.runAgainBox.text, "Run Again");

        EXPECT_FALSE (bubble.runAgainBox.checked);

        // 260 wide, the text laid out whole in its area, the bubble within
        // the page.
        EXPECT_EQ (bubble.getWidth(), 260);
        // Lays the text out again with the bubble's own width and a 14 pixel font, to compare the
        // height it needs with the height it got. The colour has no effect on the measurement.
        const auto layout = TutorialManager::layOutText (bubble.text, page.getLookAndFeel().getAlertWindowFont().withHeight (14.0f),
                                                         (float) bubble.textArea.getWidth(), juce::Colours::black);
        EXPECT_GE ((float) bubble.textArea.getHeight(), layout.getHeight());
        // getLocalArea turns the bubble's rectangle into page coordinates, which is needed because
        // the bubble's own bounds are relative to its direct parent.
        EXPECT_TRUE (page.getLocalBounds().contains (page.getLocalArea (&bubble, bubble.getLocalBounds())));
    }

    // The targets: the Active button and the product page's place.
    EXPECT_EQ (tutorial().steps[1].target(), juce::Rectangle<int> (238, 13, 50, 19));
    // target() is called here, at the time of the check, and has to agree with the place the page
    // has laid out for the product page.
    EXPECT_EQ (tutorial().steps[2].target(), page.productPageBounds);
}

TEST (TutorialBubble, HeightFollowsTheTextWithAMinimum)
{
    struct Case
    {
        float textHeight;
        int bubbleHeight;
    };

    for (const auto& c : { Case { 0.0f, 90 }, Case { 10.0f, 90 }, Case { 16.0f, 90 }, Case { 16.5f, 91 },
                           Case { 120.0f, 194 }, Case { 120.2f, 195 } })
        EXPECT_EQ (TutorialManager::bubbleHeightForTextHeight (c.textHeight), c.bubbleHeight) << c.textHeight;
}

TEST_F (RunningTutorial, StepTwoSitsBelowTheActiveButtonAndPointsUpAtIt)
{
    tutorial().showStep (1);
    auto& bubble = bubbleOf (tutorial());

    // The Active button is at (238, 13) and 50 by 19, so its bottom edge is at 32. The bubble
    // takes the button's left edge and starts 8 pixels below it, at 40.
    EXPECT_EQ (bubble.getPosition(), juce::Point<int> (238, 40));
    // The button's centre (263, 22), seen from the bubble.
    EXPECT_EQ (bubble.arrowTip, juce::Point<float> (25.0f, -18.0f));

    // The outline's arrow reaches the bubble's top edge above that point;
    // beside the arrow the top margin stays empty.
    const auto outline = bubble.createOutline();
    // The tip is 18 pixels above the bubble, where the bubble cannot paint, so the outline has to
    // stop at its top edge, y = 0. The body starts 12 pixels in, which is why (60, 14) is filled
    // and (60, 2) is not.
    EXPECT_EQ (outline.getBounds().getY(), 0.0f);
    EXPECT_TRUE (outline.contains (25.0f, 2.0f));
    EXPECT_FALSE (outline.contains (60.0f, 2.0f));
    EXPECT_TRUE (outline.contains (60.0f, 14.0f));
}

TEST_F (RunningTutorial, StepThreeLiesWhollyInsideThePageAtEveryScale)
{
    auto& page = built.main();

    // The normal page size, its double, its half, and one so small that a 260 wide bubble has only
    // 40 pixels to spare across.
    for (const auto size : { juce::Point<int> (767, 920), juce::Point<int> (1534, 1840), juce::Point<int> (383, 460),
                             juce::Point<int> (300, 200) })
    {
        SCOPED_TRACE (size.toString());
        // The size comes before showStep, so the bubble is placed for the page as it is now.
        page.setSize (size.x, size.y);
        tutorial().showStep (2);
        auto& bubble = bubbleOf (tutorial());
        EXPECT_TRUE (page.getLocalBounds().contains (page.getLocalArea (&bubble, bubble.getLocalBounds())));
        EXPECT_TRUE (bubble.nextButton.isVisible());
        // Checked apart from the bubble, since a bubble squeezed into a small page could still
        // push its Next button over the edge and leave no way forward.
        EXPECT_TRUE (page.getLocalBounds().contains (page.getLocalArea (&bubble.nextButton, bubble.nextButton.getLocalBounds())));
    }
}

TEST_F (RunningTutorial, ClicksBesideTheBubbleReachThePageAndClicksOnItNever)
{
    auto& page = built.main();

    // One centred bubble and the two with arrows, so both kinds of placement are covered.
    for (int index : { 0, 1, 2 })
    {
        SCOPED_TRACE (index + 1);
        tutorial().showStep (index);
        auto& bubble = bubbleOf (tutorial());
        const auto bubbleArea = page.getLocalArea (&bubble, bubble.getLocalBounds());

        // Beside it: the control under the pointer gets the click.
        for (auto* control : std::initializer_list<juce::Component*> { &page.hardLimitButton, &page.oversamplingBox })
        {
            const auto centre = control->getBounds().getCentre();
            // Guards the premise: if the bubble covered this point, the hit test below would say
            // nothing about clicks beside it.
            ASSERT_FALSE (bubbleArea.contains (centre));
            auto* hit = page.getComponentAt (centre);
            // getComponentAt returns the deepest component at the point, which may be a child of
            // the control, such as the label inside a combo box.
            EXPECT_TRUE (hit == control || control->isParentOf (hit));
        }

        // On it, even over its margin, the bubble or its buttons.
        for (const auto point : { bubbleArea.getCentre(), bubbleArea.getTopLeft() + juce::Point<int> (2, 2),
                                  page.getLocalArea (&bubble, bubble.nextButton.getBounds()).getCentre() })
        {
            auto* hit = page.getComponentAt (point);
            EXPECT_TRUE (hit == &bubble || bubble.isParentOf (hit)) << point.toString();
        }
    }
}

// Both sides have to reach 50, and 50 itself is enough: 49 in either direction keeps the tutorial
// waiting, as does a hidden parent of ample size.
TEST (Tutorial, WaitsForAParentThatIsVisibleAndAtLeastFiftySquare)
{
    struct Case
    {
        bool visible;
        int width, height;
        bool starts;
    };

    const Case cases[] = {
        { false, 100, 100, false }, { true, 49, 100, false }, { true, 100, 49, false },
        { true, 0, 0, false }, { true, 50, 50, true }, { true, 767, 920, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.visible ? "visible " : "hidden ") + juce::String (c.width) + "x" + juce::String (c.height));
        juce::Component parent;
        parent.setVisible (c.visible);
        parent.setSize (c.width, c.height);

        // Declared after the parent it points to, so it is destroyed first.
        TutorialManager tutorial (&parent);
        tutorial.addStep ("one");
        tutorial.addStep ("two");

        // Straight away when the parent can show it, else pending.
        tutorial.startIfDue();
        // Exactly one of two states holds after the request: an overlay is up, or a start is
        // pending with the timer running.
        EXPECT_EQ (tutorial.overlay != nullptr, c.starts);
        EXPECT_EQ (tutorial.startPending, ! c.starts);
        EXPECT_EQ (tutorial.isTimerRunning(), ! c.starts);

        // A second request while pending or running changes nothing.
        tutorial.startIfIdle();
        // A current step of -1 means that no step is showing.
        EXPECT_EQ (tutorial.currentStep, c.starts ? 0 : -1);

        if (c.starts)
            continue;

        // The tick is called directly, so the test depends on neither the message loop nor the
        // timer's interval. The parent is still unfit here, so the wait has to go on.
        tutorial.timerCallback();
        EXPECT_TRUE (tutorial.startPending);
        EXPECT_EQ (tutorial.overlay, nullptr);

        // The first tick after the parent can show it starts it.
        parent.setVisible (true);
        parent.setSize (50, 50);
        tutorial.timerCallback();
        EXPECT_FALSE (tutorial.startPending);
        EXPECT_FALSE (tutorial.isTimerRunning());
        ASSERT_NE (tutorial.overlay, nullptr);
        EXPECT_EQ (tutorial.overlay->getBounds(), parent.getLocalBounds());
        // The last child is the frontmost in JUCE, so the overlay lies above the parent's other
        // children.
        EXPECT_EQ (parent.getIndexOfChildComponent (tutorial.overlay.get()), parent.getNumChildComponents() - 1);
        EXPECT_EQ (tutorial.currentStep, 0);
    }
}

TEST (Tutorial, StartingItDirectlyEndsAPendingStart)
{
    juce::Component parent;
    parent.setSize (200, 200);
    TutorialManager tutorial (&parent);
    tutorial.addStep ("one");
    tutorial.addStep ("two");

    // A new juce::Component is hidden until told otherwise, so this request has to wait although
    // the parent is large enough.
    tutorial.startIfDue();
    ASSERT_TRUE (tutorial.isTimerRunning());

    // Started by hand (as the page's owner may): nothing is left to go off
    // later and take the user back to the first step.
    parent.setVisible (true);
    tutorial.start();
    tutorial.showStep (1);
    EXPECT_FALSE (tutorial.startPending);
    EXPECT_FALSE (tutorial.isTimerRunning());
    EXPECT_EQ (tutorial.currentStep, 1);
}

TEST (Tutorial, PredicateAndEmptyStepsKeepItIdle)
{
    juce::Component parent;
    parent.setVisible (true);
    parent.setSize (200, 200);
    TutorialManager tutorial (&parent);

    // No steps: nothing, not even a wait.
    tutorial.startIfIdle();
    EXPECT_FALSE (tutorial.startPending);
    EXPECT_EQ (tutorial.overlay, nullptr);

    tutorial.addStep ("only");
    // startIfDue asks this predicate first; a false answer means no overlay.
    tutorial.shouldStart = [] { return false; };
    tutorial.startIfDue();
    EXPECT_EQ (tutorial.overlay, nullptr);

    // Asked for regardless of the predicate.
    tutorial.startIfIdle();
    EXPECT_NE (tutorial.overlay, nullptr);

    // Showing a step without an overlay only records it.
    tutorial.stop (false);
    tutorial.showStep (0);
    EXPECT_EQ (tutorial.currentStep, 0);
    EXPECT_EQ (tutorial.overlay, nullptr);
}

TEST (Tutorial, TargetWithoutAreaLeavesTheBubbleInTheCornerAimingAtItself)
{
    juce::Component parent;
    parent.setVisible (true);
    parent.setSize (400, 400);

    juce::Component hiddenTarget;
    // Added without being shown or given bounds, so the target exists but has an empty area.
    parent.addChildComponent (hiddenTarget);

    TutorialManager tutorial (&parent);
    tutorial.addStep ("points at nothing", &hiddenTarget);
    tutorial.addStep ("points at no component", nullptr);

    for (int index : { 0, 1 })
    {
        SCOPED_TRACE (index);
        tutorial.start();
        tutorial.showStep (index);
        auto& bubble = bubbleOf (tutorial);
        EXPECT_EQ (bubble.getPosition(), juce::Point<int> (0, 0));
        EXPECT_TRUE (bubble.arrowTip.isOrigin());

        // The arrow collapses onto the body: nothing is drawn outside it.
        const auto outline = bubble.createOutline();
        // The body is the bubble less 12 pixels on each side, 260 - 24 = 236 wide. The half pixel
        // of slack allows for rounding in the path's bounds.
        EXPECT_TRUE (juce::Rectangle<float> (12.0f, 12.0f, 236.0f, (float) bubble.getHeight() - 24.0f).expanded (0.5f).contains (outline.getBounds()));
    }
}

TEST_F (RunningTutorial, WhatEachWayOutRecordsInTheSettingsFile)
{
    struct Case
    {
        const char* way;
        std::function<void (TutorialManager&)> leave;
        juce::String recorded;
    };

    const Case cases[] = {
        { "Exit on step 1", [] (TutorialManager& t) { bubbleOf (t).exitButton.triggerClick(); }, "1" },
        { "Exit on step 7", [] (TutorialManager& t) { t.showStep (6); bubbleOf (t).exitButton.triggerClick(); }, "1" },
        { "finished, Run Again unticked", [] (TutorialManager& t) { t.showStep (7); bubbleOf (t).nextButton.triggerClick(); }, "1" },
        { "finished, Run Again ticked",
          [] (TutorialManager& t)
          {
              t.showStep (7);
              bubbleOf (t).runAgainBox.checked = true;
              bubbleOf (t).nextButton.triggerClick();
          },
          "missing" },
        { "stopped without exiting", [] (TutorialManager& t) { t.stop (false); }, "missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        // Clears what the previous case recorded; otherwise a "1" left behind would decide the
        // next result.
        built.processor->settings.removeValue (ZestrelMainPage::hasSeenTutorialKey);
        tutorial().start();

        c.leave (tutorial());
        // triggerClick only posts the click, so messages must be pumped before the overlay can go.
        // For the direct stop the condition is already true.
        ASSERT_TRUE (controltest::pumpUntil ([&] { return tutorial().overlay == nullptr; }));
        EXPECT_EQ (seen(), c.recorded);
        EXPECT_TRUE (tutorial().stopped);
        EXPECT_EQ (tutorial().currentStep, -1);
    }

    // Destroying the page mid-tutorial records nothing either.
    built.processor->settings.removeValue (ZestrelMainPage::hasSeenTutorialKey);
    tutorial().start();
    // Only the editor is destroyed. The processor lives on, so its settings can still be read, but
    // tutorial() must not be called after this.
    built.editor.reset();
    EXPECT_EQ (seen(), "missing");
}

TEST (Tutorial, OnlyTheLivePageOfAFirstRunStartsItAndOnlyUntilSeen)
{
    BuiltEditor first (1.0f, true);

    // The live page starts it on the first tick that finds it shown.
    auto& live = first.main();
    // Either state is accepted, as the first tick may already have come while the editor was being
    // built.
    ASSERT_TRUE (live.tutorial.startPending || live.tutorial.overlay != nullptr);
    ASSERT_TRUE (controltest::pumpUntil ([&] { return live.tutorial.overlay != nullptr; }));

    // The previews, never shown, neither start nor wait.
    for (int which : { 0, 1 })
    {
        auto& preview = previewOf (*first.editor, which);
        EXPECT_EQ (preview.kind, ZestrelMainPage::Kind::preview);
        EXPECT_FALSE (preview.tutorial.startPending);
        EXPECT_FALSE (preview.tutorial.isTimerRunning());
        EXPECT_EQ (preview.tutorial.overlay, nullptr);
    }

    // Once seen, a new editor's page neither starts nor waits.
    BuiltEditor later (1.0f, false);
    EXPECT_FALSE (later.main().tutorial.startPending);
    EXPECT_EQ (later.main().tutorial.overlay, nullptr);
}

TEST_F (RunningTutorial, NextAndExitDeleteTheBubbleTheyWerePressedOn)
{
    // Next: the pressed bubble leaves the screen at once and is deleted
    // once the click has returned.
    juce::Component::SafePointer<TutorialManager::Bubble> first (&bubbleOf (tutorial()));
    first->nextButton.triggerClick();
    ASSERT_TRUE (controltest::pumpUntil ([&] { return tutorial().currentStep == 1; }));
    // Holds whether or not the old bubble is gone yet, because a SafePointer turns null when its
    // component is deleted.
    EXPECT_NE (&bubbleOf (tutorial()), first.getComponent());
    EXPECT_TRUE (controltest::pumpUntil ([&] { return first == nullptr; }));

    // Exit: the bubble goes with the overlay.
    juce::Component::SafePointer<TutorialManager::Bubble> second (&bubbleOf (tutorial()));
    juce::Component::SafePointer<TutorialManager::Overlay> overlay (tutorial().overlay.get());
    second->exitButton.triggerClick();
    ASSERT_TRUE (controltest::pumpUntil ([&] { return tutorial().overlay == nullptr; }));
    EXPECT_EQ (overlay, nullptr);
    // Pumped for, unlike the overlay, because the pressed bubble may outlive the overlay until its
    // click has returned.
    EXPECT_TRUE (controltest::pumpUntil ([&] { return second == nullptr; }));
}

TEST (TutorialCheckbox, TogglesOnAClickWithoutDragInsideIt)
{
    juce::Component parent;
    TutorialManager::StyledCheckbox box;
    parent.setBounds (0, 0, 200, 100);
    parent.addAndMakeVisible (box);
    box.setBounds (10, 10, 90, 20);

    // Hands the box a made-up mouse release, with both positions relative to the box. The last
    // argument marks it as a drag when the pointer moved more than 4 pixels from where it was
    // pressed.
    const auto release = [&] (juce::Point<float> at, juce::Point<float> pressedAt)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &box, &box, juce::Time::getCurrentTime(), pressedAt, juce::Time::getCurrentTime(), 1,
                                  at.getDistanceFrom (pressedAt) > 4.0f);
        box.mouseUp (e);
    };

    release ({ 5.0f, 5.0f }, { 5.0f, 5.0f });
    EXPECT_TRUE (box.checked);
    release ({ 40.0f, 10.0f }, { 40.0f, 10.0f });
    EXPECT_FALSE (box.checked);

    // Dragged, or let go outside: no change.
    release ({ 30.0f, 10.0f }, { 5.0f, 5.0f });
    EXPECT_FALSE (box.checked);
    // Pressed and released at the same spot, so not a drag: x = 95 is past the 90 pixel width, and
    // that alone must prevent the toggle.
    release ({ 95.0f, 10.0f }, { 95.0f, 10.0f });
    EXPECT_FALSE (box.checked);
}
