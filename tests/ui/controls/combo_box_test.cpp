/*
 * Tests a combo box bound to a choice parameter. Host changes reach the box by polling on a timer
 * tick, while a user's pick goes back to the parameter inside a gesture. The timer source is
 * ticked by hand through timerCallback(), so a test decides when the box sees a host change.
 * ParameterRecorder logs what reaches the parameter as text events. The last two tests go through
 * the look-and-feel, for the font height and the painted colours.
 */
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/ManagedTimerSource.h"

#include "processor/parameters/CorvellParameterChoice.h"

#include "ControlTestSupport.h"

using controltest::ParameterRecorder;
using uitest::sameColour;

namespace
{
struct ComboBoxTest : public ::testing::Test
{
    void setIndex (int index) // as a host sets it
    {
        // setValue takes the normalised value, so index 1 of the three choices becomes 0.5. It
        // notifies no listener, which keeps host changes out of the recorder.
        scheme.setValue (scheme.convertTo0to1 ((float) index));
    }

    uitest::FixedDisplayScale display;
    controltest::TestProcessor processor;
    // Refers to a parameter found in processor, so processor must be declared, and thus
    // constructed, first.
    CorvellParameterChoice& scheme = *dynamic_cast<CorvellParameterChoice*> (processor.findParameter ("colorscheme"));
    controltest::ManualTimerSource timers;
};
} // namespace

TEST_F (ComboBoxTest, ShowsTheParametersChoiceFromConstruction)
{
    setIndex (2);
    // No tick follows, so what is checked below comes from the constructor alone.
    CorvellComboBox box (&scheme, &timers);

    EXPECT_EQ (box.getName(), "Color Scheme");
    ASSERT_EQ (box.getNumItems(), 3);

    for (int i = 0; i < 3; ++i)
    {
        // JUCE reserves id 0 for no selection, so ids run one ahead of the parameter's indices.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), scheme.choices[i]);
    }

    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), "TANDEM GLOW");
    EXPECT_EQ (box.lastIndex, 2);
    EXPECT_FALSE (box.getWantsKeyboardFocus());
}

TEST_F (ComboBoxTest, FollowsAHostChangeWithinATickWithoutWriting)
{
    setIndex (1);
    CorvellComboBox box (&scheme, &timers);
    ParameterRecorder recorder (scheme);

    setIndex (0);
    // Still the old choice, index 1, because no tick has run since the host's change.
    EXPECT_EQ (box.getSelectedId(), 2);
    timers.timerCallback();
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.lastIndex, 0);

    // Let any asynchronous change notification arrive: there is none.
    controltest::pumpUntil ([] { return false; }, 50);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}

TEST_F (ComboBoxTest, WithoutATimerSourceItKeepsItsFirstChoice)
{
    setIndex (2);
    CorvellComboBox box (&scheme, nullptr);
    setIndex (0);
    // This box was given no source, so the tick cannot reach it and id 3, index 2, stays.
    timers.timerCallback();
    EXPECT_EQ (box.getSelectedId(), 3);
}

TEST_F (ComboBoxTest, AUserChoiceIsOneGestureEvenWhenTheParameterHoldsItAlready)
{
    setIndex (0);
    CorvellComboBox box (&scheme, &timers);
    ParameterRecorder recorder (scheme);

    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "value 0.5", "end" }));
    EXPECT_EQ (scheme.index.load(), 1.0f);

    // The tick records the pick and leaves the selection alone.
    recorder.events.clear();
    timers.timerCallback();
    EXPECT_EQ (box.lastIndex, 1);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (recorder.events.isEmpty());

    // The host moved to the last choice before the tick showed it, and the
    // user picks that same choice: a gesture, but no write.
    setIndex (2);
    // Without a tick the box still shows id 2, so id 3 is a change to it and the notification is
    // sent.
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "end" }));
    EXPECT_EQ (scheme.index.load(), 2.0f);
}

TEST_F (ComboBoxTest, TheLookAndFeelReadsTheBoxsFontHeight)
{
    auto uiScale = uitest::makeUiScale (2.0f);
    CorvellLookAndFeel lnf (uiScale.get());
    CorvellComboBox box (&scheme, &timers);
    juce::ComboBox plain;

    // The default height of 15 times the scale of 2. A plain juce::ComboBox has no fontHeight and
    // gets the same 30.
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 30.0f);
    box.fontHeight = 11.0f;
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 22.0f);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (plain).getHeight(), 30.0f);
}

TEST_F (ComboBoxTest, PaintsATranslucentBodyAndTheHostsHighlight)
{
    CorvellLookAndFeel lnf (nullptr);
    lnf.setColourScheme (1);

    CorvellComboBox box (&scheme, &timers);
    box.setLookAndFeel (&lnf);
    box.setSize (120, 24);

    const auto body = lnf.findColour (juce::ComboBox::backgroundColourId).withMultipliedAlpha (0.66f);
    const auto frame = lnf.findColour (juce::ComboBox::outlineColourId);

    auto image = uitest::paintComponent (box);
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (40, 12), body, 1));
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 3), frame));

    box.backgroundAlpha = 0.0f;
    // With no body, the area inside the frame stays blank.
    EXPECT_FALSE (uitest::anyInk (uitest::paintComponent (box), { 20, 8, 40, 8 }));

    scheme.highlightColour = juce::Colours::red;
    scheme.highlighted = true;
    image = uitest::paintComponent (box);
    EXPECT_TRUE (sameColour (image.getPixelAt (0, 3), juce::Colours::red));
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (119, 20), juce::Colours::red, 3));

    scheme.highlighted = false;
    box.setLookAndFeel (nullptr);
}
