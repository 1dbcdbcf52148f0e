/*
 * Runs the two toggle classes against a bool parameter that lives in a test processor, checking
 * how state passes between parameter, button and MIDI learning. Parameter changes reach a button
 * when the test calls the timer source by hand, so each check can look at the state before and
 * after exactly one tick. Clicks, the learn linger and the binding of controllers go through the
 * running message loop instead, so those tests pump it until the result appears. The drawing tests
 * skip both paths: they set the state directly, paint into an image and compare single pixels with
 * colours from the look and feel.
 */
#include "processor/MidiMappingHolder.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/ParameterToggleButton.h"

#include "ControlTestSupport.h"

using controltest::mouseEvent;
using controltest::ParameterRecorder;
using controltest::pumpUntil;
using controltest::rightButton;
using uitest::sameColour;

namespace
{
// Member order matters here: clip refers into processor, and lnf is built from the pointer held by
// uiScale, so both sources have to be declared first. Buttons are locals of the tests and are gone
// before any of these members.
struct ToggleTest : public ::testing::Test
{
    ToggleTest()
    {
        lnf.setColourScheme (0);
    }

    // The parameter currently waiting for a controller, or nullptr when nothing is armed. It is
    // read through an atomic load.
    CorvellParameter* armed() { return processor.midiMappings->learn.armedParameter.load(); }

    uitest::FixedDisplayScale display;
    controltest::TestProcessor processor;
    CorvellParameterBool& clip = *processor.clip;
    // Ticks only when a test calls timerCallback(), which makes "within one tick" something that
    // can be counted.
    controltest::ManualTimerSource timers;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
};

// A bool parameter that belongs to no processor.
std::unique_ptr<CorvellParameterBool> looseBool()
{
    return std::make_unique<CorvellParameterBool> (juce::ParameterID ("loose", 1), "Loose", false);
}
} // namespace

TEST_F (ToggleTest, FollowsTheParameterWithinOneTickAndWritesNothingBack)
{
    // Set before the button exists, so the state seen right after construction can't have come
    // from a tick.
    clip.setValue (1.0f);
    ParameterToggleButton button (&clip, &timers);
    EXPECT_TRUE (button.getToggleState()); // shown from construction
    EXPECT_EQ (button.getName(), "Clip");

    // Attached after the first value was set, so the list holds only what happens from here on.
    ParameterRecorder recorder (clip);
    auto* repaints = controltest::countRepaints (button);

    clip.setValue (0.0f); // as a host sets it
    // The button still shows the old value, since the parameter is only looked at on the next
    // tick.
    EXPECT_TRUE (button.getToggleState());
    timers.timerCallback();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (repaints->count, 1);

    // Host values between the two: on from 0.5.
    for (const auto& [value, on] : { std::pair { 0.49f, false }, { 0.5f, true }, { 0.7f, true }, { 0.2f, false } })
    {
        // The button starts off: 0.49 leaves it off, 0.5 turns it on, 0.7 keeps it on and 0.2
        // turns it off again.
        clip.setValue (value);
        timers.timerCallback();
        EXPECT_EQ (button.getToggleState(), on) << value;
    }

    // Nothing changes: nothing is repainted.
    const int before = repaints->count;
    timers.timerCallback();
    timers.timerCallback();
    EXPECT_EQ (repaints->count, before);

    // Following the parameter changes the shown state without a gesture or a value going back,
    // which would otherwise echo the host's own changes to it.
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}

TEST_F (ToggleTest, AParameterOutsideAProcessorIsNeverFollowed)
{
    auto loose = looseBool();
    // The value is on, so a button that followed this parameter would show it, either at
    // construction or after the tick.
    loose->setValue (1.0f);

    ParameterToggleButton button (loose.get(), &timers);
    EXPECT_FALSE (button.getToggleState());
    timers.timerCallback();
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (ToggleTest, AClickIsOneGestureCarryingTheNewValue)
{
    for (const bool filled : { false, true })
    {
        SCOPED_TRACE (filled ? "filled" : "plain");
        // Each pass starts from off, so the first click has to write 1 and the second 0, whichever
        // class is under test.
        clip.setValue (0.0f);

        std::unique_ptr<ParameterToggleButton> button;

        if (filled)
            button = std::make_unique<FilledToggleButton> (&clip, &timers, uiScale.get());
        else
            button = std::make_unique<ParameterToggleButton> (&clip, &timers);

        ParameterRecorder recorder (clip);

        // triggerClick() only posts the click, so nothing is recorded until the message loop runs.
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 3; }));
        EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "value 1", "end" }));
        EXPECT_EQ (clip.getValue(), 1.0f);

        // Emptied so that the wait below counts the second click's three events alone.
        recorder.events.clear();
        button->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 3; }));
        EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "value 0", "end" }));
        EXPECT_EQ (clip.getValue(), 0.0f);

        // The tick that follows sees its own write and sends nothing.
        timers.timerCallback();
        EXPECT_EQ (recorder.events.size(), 3);
    }
}

TEST_F (ToggleTest, RightClickOnAnUnmappedToggleLearnsAndLingersOneSecond)
{
    FilledToggleButton button (&clip, &timers, uiScale.get());
    button.midiLearn = processor.midiMappings.get();
    button.setTooltip ("Clip the output");
    ParameterRecorder recorder (clip);

    // The handlers are called directly. The press alone arms the parameter and lights the button;
    // the release only decides how long that lasts.
    button.mouseDown (mouseEvent (button, { 5, 5 }, rightButton));
    EXPECT_EQ (armed(), &clip);
    EXPECT_TRUE (button.learnHighlight);

    button.mouseUp (mouseEvent (button, { 5, 5 }, rightButton));
    // Taken after the release has returned, so the measured time covers the linger and not the
    // press. The unsigned difference below stays right even if the counter wraps.
    const auto releasedAt = juce::Time::getMillisecondCounter();
    EXPECT_EQ (armed(), &clip);

    // A controller moved while it lingers is bound, and the tick shows it.
    processortest::sendControllers (processor, { { 74, 10 }, { 74, 90 } });
    ASSERT_TRUE (pumpUntil ([&] { return clip.midiCC.load() == 74; }));
    timers.timerCallback();
    EXPECT_EQ (button.getTooltip(), "Clip the output [CC# 74]");
    // The suffix is added to the shown tooltip only. The base text stays as set, so a later
    // binding replaces the suffix rather than adding a second one.
    EXPECT_EQ (button.baseTooltip, "Clip the output");

    // JUCE's timer thread counts a new timer's time from its own last
    // wake-up, so under load the second can end early by that gap; half
    // of it still tells a linger from an early disarm.
    ASSERT_TRUE (pumpUntil ([&] { return armed() == nullptr; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - releasedAt, 500u);
    EXPECT_FALSE (button.learnHighlight);

    // The right-click neither toggled the switch nor wrote the parameter.
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
    // The end of the linger disarms the parameter but keeps the binding that was learned during
    // it.
    EXPECT_EQ (clip.midiCC.load(), 74);
}

TEST_F (ToggleTest, RightClickOnAMappedToggleDisarmsAtOnceAndUnmapsIt)
{
    processor.midiMappings->replaceMappings ({ { 20, "clip" } });
    // The mapping reaches the parameter before replaceMappings() returns, so no pumping is needed
    // here.
    ASSERT_EQ (clip.midiCC.load(), 20);

    ParameterToggleButton button (&clip, &timers);
    button.midiLearn = processor.midiMappings.get();
    button.setTooltip ("Clip");
    timers.timerCallback();
    EXPECT_EQ (button.getTooltip(), "Clip [CC# 20]");

    button.mouseDown (mouseEvent (button, { 5, 5 }, rightButton));
    EXPECT_EQ (armed(), &clip);
    // Held long enough for the learn state to see the arming.
    ASSERT_TRUE (pumpUntil ([&] { return processor.midiMappings->learn.previousParameter == &clip; }));

    button.mouseUp (mouseEvent (button, { 5, 5 }, rightButton));
    // Unlike the unmapped toggle, which lingers, this one is disarmed by the time mouseUp()
    // returns.
    EXPECT_EQ (armed(), nullptr);
    EXPECT_FALSE (button.learnHighlight);

    // No controller moved while armed: the learn state forgets the
    // binding, and the next tick drops the suffix.
    ASSERT_TRUE (pumpUntil ([&] { return clip.midiCC.load() == -1; }));
    // Counting starts only now, so the one repaint expected below belongs to the tick that drops
    // the suffix.
    auto* repaints = controltest::countRepaints (button);
    timers.timerCallback();
    EXPECT_EQ (button.getTooltip(), "Clip");
    EXPECT_EQ (repaints->count, 1);
}

TEST_F (ToggleTest, TooltipSuffixFollowsTheBindingOnlyWithMidiLearn)
{
    // Written straight into the parameter, so the tooltip is tested without any learning or
    // mapping taking place.
    clip.midiCC = 7;

    ParameterToggleButton withoutLearn (&clip, &timers);
    withoutLearn.setTooltip ("Plain");
    timers.timerCallback();
    EXPECT_EQ (withoutLearn.getTooltip(), "Plain");

    ParameterToggleButton button (&clip, &timers);
    button.midiLearn = processor.midiMappings.get();
    button.setTooltip ("Clip");

    // Each row differs from the one before in a single field, so controller and learning are seen
    // to change the text independently. The number gives the bracketed part and learning gives the
    // star: 7 with learning reads "Clip [CC# 7]*".
    const std::tuple<int, bool, const char*> states[] = {
        { 7, false, "Clip [CC# 7]" },
        { 7, true, "Clip [CC# 7]*" },
        { -1, true, "Clip*" },
        { -1, false, "Clip" },
    };

    for (const auto& [controller, learning, expected] : states)
    {
        clip.midiCC = controller;
        clip.learnArmed = learning;
        timers.timerCallback();
        EXPECT_EQ (button.getTooltip(), juce::String (expected));
    }

    // A new base text shows as it is until a binding changes.
    button.setTooltip ("New");
    timers.timerCallback();
    EXPECT_EQ (button.getTooltip(), "New");
}

TEST_F (ToggleTest, ALingeringToggleDoesNotEndAnotherControlsLearning)
{
    // A second bool parameter of the same processor, so both buttons compete for the one armed
    // slot. The assertion keeps a null pointer from reaching the second button.
    auto* other = processor.findParameter ("active");
    ASSERT_NE (dynamic_cast<CorvellParameterBool*> (other), nullptr);

    ParameterToggleButton first (&clip, &timers);
    ParameterToggleButton second (dynamic_cast<CorvellParameterBool*> (other), &timers);

    for (auto* button : { &first, &second })
        button->midiLearn = processor.midiMappings.get();

    first.mouseDown (mouseEvent (first, { 5, 5 }, rightButton));
    first.mouseUp (mouseEvent (first, { 5, 5 }, rightButton));

    // The second is pressed while the first still lingers, and held past
    // the first one's second.
    second.mouseDown (mouseEvent (second, { 5, 5 }, rightButton));
    // The first highlight going out marks the end of the first linger, which is the moment when
    // the wrong parameter could be disarmed.
    ASSERT_TRUE (pumpUntil ([&] { return ! first.learnHighlight; }, 5000));
    EXPECT_EQ (armed(), other);
    EXPECT_TRUE (second.learnHighlight);
}

TEST_F (ToggleTest, PlainToggleDrawsItsDotInTheTextColourAndBracketsInTheTickColour)
{
    ParameterToggleButton button (&clip, &timers);
    button.setLookAndFeel (&lnf);
    button.setSize (40, 20);

    for (const bool on : { false, true })
    {
        // Without a notification only the look changes, and the parameter stays out of the drawing
        // test.
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = uitest::paintImage (40, 20, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });

        // Square 20 centred at x 10: left bracket's side on column 10.
        EXPECT_TRUE (sameColour (image.getPixelAt (10, 10), lnf.findColour (juce::ToggleButton::tickColourId)));

        // The square covers columns 10 to 29, so its middle, where the dot sits, is at (20, 10).
        // While off, the 6 by 6 area around that point, columns 17 to 22 and rows 7 to 12, has to
        // be empty.
        if (on)
            EXPECT_TRUE (sameColour (image.getPixelAt (20, 10), lnf.findColour (juce::ToggleButton::textColourId)));
        else
            EXPECT_FALSE (uitest::anyInk (image, { 17, 7, 6, 6 }));
    }

    button.setLookAndFeel (nullptr);
}

TEST_F (ToggleTest, FilledToggleShowsAControllerInTheMidiColour)
{
    FilledToggleButton button (&clip, &timers, uiScale.get());
    button.setLookAndFeel (&lnf);
    button.setSize (80, 40);
    // The fill is made fully transparent, so it adds nothing to the pixels compared below.
    button.fillAlpha = 0.0f;
    button.midiLearn = processor.midiMappings.get();

    const auto midi = lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId);
    const auto text = lnf.findColour (juce::ToggleButton::textColourId);
    const auto tick = lnf.findColour (juce::ToggleButton::tickColourId);

    struct Case
    {
        bool on;
        int controller;
        bool learning;
        juce::Colour expected;
    };

    // On: the frame's top row; off: the top bracket's left side.
    const Case cases[] = {
        { true, -1, false, text },
        { true, 12, false, midi },
        { true, -1, true, midi },
        { false, -1, false, tick },
        { false, 12, false, midi },
        { false, -1, true, midi },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + " controller " + juce::String (c.controller)
                      + (c.learning ? " learning" : ""));
        clip.midiCC = c.controller;
        // Set directly in place of a right-click, so no parameter is armed and no linger timer
        // runs.
        button.learnHighlight = c.learning;
        button.setToggleState (c.on, juce::dontSendNotification);

        const auto image = uitest::paintImage (80, 40, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        // While on, the sample is (40, 0), the middle of the top row; while off it is (0, 5), on
        // the left side below the corner.
        EXPECT_TRUE (sameColour (image.getPixelAt (c.on ? 40 : 0, c.on ? 0 : 5), c.expected));
    }

    // Dim: every colour but the MIDI one at half alpha.
    button.bright = false;
    clip.midiCC = -1;
    button.learnHighlight = false;
    button.setToggleState (false, juce::dontSendNotification);
    auto image = uitest::paintImage (80, 40, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    // Half of 255 is 127.5, which rounds to 128, or 0x80.
    EXPECT_EQ (image.getPixelAt (0, 5).getAlpha(), 0x80);

    clip.midiCC = 12;
    image = uitest::paintImage (80, 40, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    // The button is still dim here, yet the MIDI colour comes out at full strength.
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 5), midi));

    button.setLookAndFeel (nullptr);
}

TEST_F (ToggleTest, FilledToggleShowsItsOffTextOnlyWhileOff)
{
    FilledToggleButton button (&clip, &timers, uiScale.get());
    button.setLookAndFeel (&lnf);
    button.setSize (120, 30);
    button.setButtonText ("ON");
    button.offText = "BYPASSED";

    // Paints one state and returns the distance between the leftmost and rightmost pixel close to
    // the text's colour. The 4 px margin on each side keeps the frame out of the search.
    const auto inkWidth = [&] (bool on)
    {
        button.setToggleState (on, juce::dontSendNotification);
        button.fillAlpha = 0.0f;
        const auto image = uitest::paintImage (120, 30, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        // The text changes colour with the state, so the search has to look for a different one
        // while on.
        const auto content = on ? lnf.findColour (juce::ToggleButton::tickDisabledColourId)
                                : lnf.findColour (juce::ToggleButton::textColourId);
        int left = 120, right = -1;

        for (int y = 4; y < 26; ++y)
            for (int x = 4; x < 116; ++x)
                if (uitest::nearColour (image.getPixelAt (x, y), content, 40))
                    left = juce::jmin (left, x), right = juce::jmax (right, x);

        return right - left;
    };

    // "BYPASSED" is far wider than "ON".
    EXPECT_GT (inkWidth (false), 2 * inkWidth (true));
    button.setLookAndFeel (nullptr);
}
