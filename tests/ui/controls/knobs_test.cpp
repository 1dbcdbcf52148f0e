#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/LabelKnob.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/SliderShapes.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

using processortest::pumpUntil;
using slidertest::makeFloat;
using slidertest::mouseEvent;
using slidertest::ParameterRecorder;
using P = juce::Point<float>;

namespace
{
struct KnobFixture : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    ManagedTimerSource timers;
    CorvellLookAndFeel lnf { nullptr };
    std::unique_ptr<CorvellParameterFloat> attack = makeFloat ("rmsattack", "Attack", 0.01f, 50, 25, " ms", 0.5f);
    std::unique_ptr<CorvellParameterFloat> release = makeFloat ("rmsrelease", "Release", 10, 1000, 200, " ms", 0.5f);
    GUIContext context;

    KnobFixture()
    {
        timers.stopTimer();
        context.timerSource = &timers;
        lnf.setColourScheme (1);
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            timers.timerCallback();
    }

    // Shows the knob's state as (name, title, value) visibility.
    static std::tuple<bool, bool, bool> shown (LabelKnob& knob)
    {
        return { knob.nameLabel.isVisible(), knob.extraLabel.isVisible(), knob.valueLabel.isVisible() };
    }

    // Delivers what the text editor posted for its Return or Escape key.
    static void press (juce::TextEditor& editor, int key)
    {
        editor.keyPressed (juce::KeyPress (key));
        ASSERT_TRUE (presettest::drainMessages());
    }
};

const auto nameShown = std::make_tuple (true, false, false);
const auto valueShown = std::make_tuple (false, true, true);
} // namespace

TEST_F (KnobFixture, LabelKnobReturnsToItsNameAfterElevenIdleTicksAndTheTitleGoesWithTheValue)
{
    LabelKnob knob (attack.get(), context, "ATTACK");
    knob.setSize (80, 100);
    EXPECT_EQ (shown (knob), nameShown);
    EXPECT_EQ (knob.nameLabel.getText(), "ATTACK");

    // After the value was last shown: 10 quiet ticks keep it, the 11th
    // brings the name back and takes the small title away with the value,
    // so the name never shows twice (as after an A/B switch, which shows
    // every changed knob's value at once).
    const auto expectNameReturns = [&]
    {
        ticks (10);
        EXPECT_EQ (shown (knob), valueShown);
        ticks (1);
        EXPECT_EQ (shown (knob), nameShown);
        ticks (1);
        EXPECT_EQ (shown (knob), nameShown);
    };

    // The pointer arrives and leaves at once.
    knob.mouseEnter (mouseEvent (knob, { 40.0f, 40.0f }));
    EXPECT_EQ (shown (knob), valueShown);
    expectNameReturns();

    // Automation shows the value on the tick that sees it.
    attack->setValue (0.2f);
    ticks (1);
    EXPECT_EQ (shown (knob), valueShown);
    expectNameReturns();
}

TEST_F (KnobFixture, TypedValueIsOneWriteInOneGesture)
{
    LabelKnob knob (attack.get(), context, "ATTACK");
    knob.setSize (80, 100);
    knob.setLookAndFeel (&lnf);
    ParameterRecorder recorder (*attack);

    const auto type = [&] (const juce::String& text) -> juce::TextEditor*
    {
        knob.mouseDoubleClick (mouseEvent (knob, { 40.0f, 40.0f }, slidertest::leftButton, 2));
        auto* editor = knob.valueLabel.getCurrentTextEditor();

        if (editor != nullptr)
            editor->setText (text, false);

        return editor;
    };

    auto* editor = type ("12.5");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (shown (knob), valueShown);
    press (*editor, juce::KeyPress::returnKey);

    EXPECT_FALSE (knob.valueLabel.isBeingEdited());
    ASSERT_EQ (recorder.writes.size(), 1u);
    EXPECT_TRUE (recorder.writes[0].insideGesture);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_FLOAT_EQ (attack->value.load(), 12.5f);
    EXPECT_FLOAT_EQ ((float) knob.getValue(), attack->getValue());

    // Escape leaves the value alone: reading back the rounded read-out
    // would move it.
    recorder.clear();
    editor = type ("40");
    ASSERT_NE (editor, nullptr);
    press (*editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (knob.valueLabel.isBeingEdited());
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_EQ (recorder.begins, 0);

    // Automation arriving while a value is typed neither closes the editor
    // nor writes what is half typed; Return then writes the typed value.
    editor = type ("4");
    ASSERT_NE (editor, nullptr);
    attack->setValue (0.9f);
    ticks (12);
    ASSERT_TRUE (knob.valueLabel.isBeingEdited());
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_EQ (shown (knob), valueShown);

    editor->setText ("40", false);
    press (*editor, juce::KeyPress::returnKey);
    ASSERT_EQ (recorder.writes.size(), 1u);
    EXPECT_FLOAT_EQ (attack->value.load(), 40.0f);

    knob.setLookAndFeel (nullptr);
}

TEST (KnobShapes, TrackValueAndDotAlongTheOpenBox)
{
    // A 60 x 60 knob with a 1 px margin: box 58 x 58, rows 1 and 57; the
    // opening spans the middle half of the bottom edge.
    const P p0 (15.5f, 57.5f), p1 (1.5f, 57.5f), p2 (1.5f, 1.5f), p3 (58.5f, 1.5f), p4 (58.5f, 57.5f), p5 (44.5f, 57.5f);

    const auto full = SliderShapes::knobTrack (60, 58, 1, 57, 1.0f);
    EXPECT_EQ (uitest::subPathsOf (full.track), (uitest::SubPaths { { p0, p1, p2, p3, p4, p5 } }));

    struct Case
    {
        float value;
        uitest::SubPaths valuePath;
        P dot;
    };

    // The track is 197 px long: 14 + 56 + 57 + 56 + 14.
    const Case cases[] = {
        { 0.0f, { { p0, p0 } }, p0 },
        { 0.5f, { { p0, p1, p2, P (30.0f, 1.5f) } }, P (30.0f, 1.5f) },
        { 1.0f, { { p0, p1, p2, p3, p4, p5 } }, p5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto knob = SliderShapes::knobTrack (60, 58, 1, 57, c.value);
        EXPECT_EQ (uitest::subPathsOf (knob.value), c.valuePath);
        EXPECT_EQ (knob.thumb, c.dot);
    }
}

TEST_F (KnobFixture, BoundControllerDrawsTheValueInTheSecondaryAccent)
{
    LabelKnob knob (release.get(), context, "RELEASE");
    knob.setSize (60, 60);
    knob.setLookAndFeel (&lnf);

    // Value 1: the stretch covers the bottom left, where nothing else is
    // drawn on row 57.
    release->setValue (1.0f);
    ticks (1);

    const auto stretchColour = [&] { return uitest::paintComponent (knob).getPixelAt (8, 57); };
    EXPECT_TRUE (uitest::nearColour (stretchColour(), knob.findColour (juce::Slider::trackColourId), 2));

    release->midiCC = 7;
    EXPECT_TRUE (uitest::nearColour (stretchColour(), lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId), 2));

    release->midiCC = -1;
    knob.learnHighlight = true;
    EXPECT_TRUE (uitest::nearColour (stretchColour(), lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId), 2));

    knob.setLookAndFeel (nullptr);
}

TEST_F (KnobFixture, InactiveKnobsDim)
{
    LabelKnob knob (release.get(), context, "RELEASE");
    knob.setSize (60, 60);
    knob.setLookAndFeel (&lnf);

    const auto labelColour = lnf.findColour (juce::Label::textColourId);
    const auto track = uitest::paintComponent (knob);
    knob.setActive (false);

    // The main knob dims its three labels only.
    for (auto* label : { &knob.nameLabel, &knob.extraLabel, &knob.valueLabel })
        EXPECT_TRUE (uitest::sameColour (label->findColour (juce::Label::textColourId), labelColour.withMultipliedAlpha (0.5f)));

    EXPECT_TRUE (uitest::sameImage (uitest::paintComponent (knob), track));
    knob.setActive (true);
    EXPECT_TRUE (uitest::sameColour (knob.nameLabel.findColour (juce::Label::textColourId), labelColour));
    knob.setLookAndFeel (nullptr);

    // The small knob dims its fill and track, not its value.
    MiniLabelKnob mini (release.get(), &timers, nullptr);
    mini.setSize (60, 24);
    mini.setLookAndFeel (&lnf);
    release->setValue (0.3f);
    ticks (1);

    const auto active = uitest::paintComponent (mini);
    mini.setActive (false);
    const auto inactive = uitest::paintComponent (mini);
    EXPECT_FLOAT_EQ (mini.alpha, 0.5f);

    // Row 0 holds only the fill; (58, 10) the track's right edge; (1, 21)
    // lies on the value stretch, bottom left.
    EXPECT_NEAR (inactive.getPixelAt (30, 0).getAlpha(), active.getPixelAt (30, 0).getAlpha() * 0.5f, 1.0f);
    EXPECT_LT (inactive.getPixelAt (58, 10).getAlpha(), active.getPixelAt (58, 10).getAlpha());
    EXPECT_EQ (inactive.getPixelAt (8, 21), active.getPixelAt (8, 21));
    mini.setLookAndFeel (nullptr);
}

TEST_F (KnobFixture, MiniKnobShortensItsValueAsItNarrows)
{
    MiniLabelKnob mini (release.get(), &timers, nullptr);
    mini.setLookAndFeel (&lnf);
    release->setValue (release->convertTo0to1 (200.0f));
    ticks (1);

    // From wide to narrow: the unit goes, then the decimals one by one,
    // then only blanks are left, fewer and fewer.
    juce::StringArray texts;

    for (int width = 160; width >= 2; --width)
    {
        mini.setSize (width, 24);

        if (texts.isEmpty() || texts[texts.size() - 1] != mini.valueLabel.getText())
            texts.add (mini.valueLabel.getText());
    }

    ASSERT_GE (texts.size(), 5);
    EXPECT_EQ (texts[0], "200.00 ms");
    EXPECT_EQ (texts[1], "200.00");
    EXPECT_EQ (texts[2], "200.0");
    EXPECT_EQ (texts[3], "200");

    for (int i = 4; i < texts.size(); ++i)
    {
        EXPECT_TRUE (texts[i].trim().isEmpty()) << texts[i];
        EXPECT_LT (texts[i].length(), texts[i - 1].length());
    }

    EXPECT_EQ (texts[texts.size() - 1], "") << "no room at all shows nothing";
    mini.setLookAndFeel (nullptr);
}

TEST_F (KnobFixture, ReadOutIsRefittedWhenItsFontChanges)
{
    release->setValue (release->convertTo0to1 (200.0f));

    // One knob laid out before it gets the look-and-feel (whose value font
    // is narrower than the default label font), one after.
    MiniLabelKnob early (release.get(), &timers, nullptr), late (release.get(), &timers, nullptr);
    early.setSize (46, 24);
    early.setLookAndFeel (&lnf);
    late.setLookAndFeel (&lnf);
    late.setSize (46, 24);

    EXPECT_EQ (early.valueLabel.getText(), late.valueLabel.getText());

    early.setLookAndFeel (nullptr);
    late.setLookAndFeel (nullptr);
}
