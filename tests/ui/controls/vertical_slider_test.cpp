/*
 * Checks the vertical slider's geometry, colours and value text at fixed sizes. The shape numbers
 * are compared directly first, then the slider is painted and single pixels show that the same
 * shapes reach the screen in the right colours. Parameter changes become visible through one timer
 * callback made by hand, so a value has to be set through the fixture before painting.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/SliderShapes.h"
#include "ui/controls/VerticalCorvellSlider.h"

#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

using slidertest::makeFloat;

namespace
{
// The slider is declared last because it is built from level and timers, which also makes it the
// first member to be destroyed.
struct VerticalFixture : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    ManagedTimerSource timers;
    CorvellLookAndFeel lnf { nullptr };
    std::unique_ptr<CorvellParameterFloat> level = makeFloat ("sclvllow", "Low Level", -12, 12, 0, " dB");
    VerticalCorvellSlider slider { level.get(), &timers, nullptr };

    VerticalFixture()
    {
        // Stops the real timer, so the slider is updated only by the callback in setValue() and
        // not at some moment between two checks.
        timers.stopTimer();
        lnf.setColourScheme (1);
        slider.setSize (40, 100);
        slider.setLookAndFeel (&lnf);
    }

    // Detaches the look and feel while both objects are still alive.
    ~VerticalFixture() override { slider.setLookAndFeel (nullptr); }

    // Takes a value from 0 to 1, not decibels, and runs the tick that brings it into the slider.
    void setValue (float normalised)
    {
        level->setValue (normalised);
        timers.timerCallback();
    }
};
} // namespace

TEST_F (VerticalFixture, BoxGlowAndEdgeLinesOfA100PixelSlider)
{
    ASSERT_EQ (slider.boxHeight, 18.0f);
    // The centre stops 10 px from either end: half the 18 px box is 9, which leaves 1 px free
    // outside it.
    EXPECT_FLOAT_EQ (slider.getValueBoxCentreY (0.0), 90.0f);
    EXPECT_FLOAT_EQ (slider.getValueBoxCentreY (1.0), 10.0f);

    // At the bottom nothing glows and the track line has no length.
    const auto bottom = SliderShapes::verticalSliderGlow (40, 100, 18, 90);
    // The travel is the centre scaled by (100 - 18) / 100, so 90 gives 73.8. Adding the box height
    // gives 91.8, already below the glow's lower end at 91, so its height is held at zero.
    EXPECT_FLOAT_EQ (bottom.travel, 73.8f);
    EXPECT_FLOAT_EQ (bottom.right.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (bottom.left.getHeight(), 0.0f);
    EXPECT_EQ (bottom.dimLine, (juce::Line<float> (39.5f, 9.5f, 39.5f, 73.5f)));
    EXPECT_EQ (bottom.trackLine, (juce::Line<float> (39.5f, 91.5f, 39.5f, 91.5f)));

    // At the top the glow rises from 26.2 for 64.8 px.
    const auto top = SliderShapes::verticalSliderGlow (40, 100, 18, 10);
    EXPECT_FLOAT_EQ (top.travel, 8.2f);
    // A centre of 10 gives a travel of 8.2, and 8.2 + 18 = 26.2. From there down to 91 is 64.8.
    EXPECT_FLOAT_EQ (top.right.getY(), 26.2f);
    EXPECT_FLOAT_EQ (top.right.getHeight(), 64.8f);
    EXPECT_EQ (top.right.getX(), 20.0f);
    EXPECT_EQ (top.left.getRight(), 20.0f);
    EXPECT_EQ (top.trackLine, (juce::Line<float> (39.5f, 91.5f, 39.5f, 26.5f)));
    EXPECT_EQ (top.dimLine, (juce::Line<float> (39.5f, 9.5f, 39.5f, 8.5f)));

    // Painted: the right edge in the middle is dim while the box is at the
    // bottom and the track's colour once the box is at the top.
    const auto edgeAt50 = [&] { return uitest::paintComponent (slider).getPixelAt (39, 50); };
    setValue (0.0f);
    // Three quarters of the way from the text colour to the background.
    const auto dim = slider.findColour (juce::Slider::textBoxTextColourId)
                         .interpolatedWith (slider.findColour (juce::Slider::backgroundColourId), 0.75f);
    EXPECT_TRUE (uitest::nearColour (edgeAt50(), dim, 2));

    setValue (1.0f);
    EXPECT_TRUE (uitest::nearColour (edgeAt50(), slider.findColour (juce::Slider::trackColourId), 2));
}

TEST_F (VerticalFixture, BracketsShowABoundControllerAndTheBoxFillsWhileTyping)
{
    setValue (0.5f);

    const auto bracketPixel = [&]
    {
        // Worked out again from the current value on each call; one pixel in from the left at half
        // height lies on the left bracket.
        const auto box = slider.getValueBoxBounds (slider.getValueBoxCentreY (slider.getValue()));
        const auto image = uitest::paintComponent (slider);
        return image.getPixelAt ((int) box.getX() + 1, (int) box.getCentreY());
    };

    EXPECT_TRUE (uitest::nearColour (bracketPixel(), slider.findColour (juce::Slider::thumbColourId), 2));

    // No tick follows, so the colour has to come from the binding as it is when the slider paints.
    level->midiCC = 3;
    EXPECT_TRUE (uitest::nearColour (bracketPixel(), lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId), 2));
    level->midiCC = -1;

    const auto boxCentre = [&]
    {
        const auto box = slider.getValueBoxBounds (slider.getValueBoxCentreY (slider.getValue()));
        return uitest::paintComponent (slider).getPixelAt ((int) box.getCentreX(), (int) box.getY() + 3);
    };

    slider.mouseDoubleClick (slidertest::mouseEvent (slider, { 20.0f, 50.0f }, slidertest::leftButton, 2));
    ASSERT_TRUE (slider.valueLabel.isBeingEdited());
    EXPECT_TRUE (uitest::nearColour (boxCentre(), slider.findColour (juce::Slider::textBoxTextColourId), 2));
    // Passing true discards the typed text, so closing the editor leaves the value alone.
    slider.valueLabel.hideEditor (true);
}

TEST_F (VerticalFixture, ValueShortensToTheThousandsFormAsItNarrows)
{
    auto frequency = makeFloat ("outxfhigh", "High Crossover Frequency", 1000, 16000, 12345, " Hz", 0.5f);
    VerticalCorvellSlider narrowing (frequency.get(), &timers, nullptr);
    narrowing.setLookAndFeel (&lnf);

    juce::StringArray texts;

    // Narrows one pixel at a time and notes the text only when it differs from the last one. A
    // form that came back at a smaller width would show up as an extra entry.
    for (int width = 200; width >= 2; --width)
    {
        narrowing.setSize (width, 100);
        const auto text = narrowing.valueLabel.getText();

        if (texts.isEmpty() || texts[texts.size() - 1] != text)
            texts.add (text);

        // The box never outgrows the slider.
        EXPECT_LE (narrowing.boxWidth, (float) width);
    }

    // The unit goes first, then the decimals one by one, then 12345 becomes 12k. Below that only
    // blanks are left, and finally nothing.
    const juce::StringArray expected { "12345.00 Hz", "12345.00", "12345.0", "12345", "12k", "  ", " ", "" };
    EXPECT_EQ (texts, expected) << texts.joinIntoString ("|");
    narrowing.setLookAndFeel (nullptr);
}
