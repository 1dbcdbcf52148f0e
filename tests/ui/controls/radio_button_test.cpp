/*
 * Drives rows of three radio buttons that split one parameter's normalised range into equal bands,
 * and checks how state flows both ways. From parameter to button, a timer tick reads the value and
 * lights the buttons whose band holds it, without writing back. From button to parameter, a click
 * on an unlit button writes the centre of its band inside one gesture. Clicks arrive through the
 * message loop, so the tests pump it before they look, while ticks are made by hand. The last two
 * tests check the painted colours and the glow behind an unlit button.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/FilledRadioButton.h"
#include "ui/controls/ManagedTimerSource.h"

#include "ControlTestSupport.h"

using controltest::ParameterRecorder;
using controltest::pumpUntil;
using uitest::sameColour;

namespace
{
// A processor with one plain 0..1 parameter, whose normalised value is its
// value, so band edges can be hit exactly.
class BandProcessor : public presettest::MinimalProcessor
{
public:
    BandProcessor() : MinimalProcessor (nullptr)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        auto parameter = std::make_unique<CorvellParameterFloat> (juce::ParameterID { "band", 1 }, "Band", 0.0f, 1.0f, 0.0f, "", 1.0f);
        // Taken before the move below empties the pointer. The object passes to the layout and
        // from there to the processor, so band stays valid for the processor's lifetime without
        // owning anything.
        band = parameter.get();
        layout.add (std::move (parameter));
        // Building the tree is what adds the parameter to this processor. A parameter that belongs
        // to no processor does not light its buttons, as a later test shows.
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undoManager, "PARAMETERS", std::move (layout));
    }

    CorvellParameterFloat* band = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
};

struct RadioTest : public ::testing::Test
{
    // Three buttons over one parameter, as the control page builds them.
    std::vector<std::unique_ptr<FilledRadioButton>> row (CorvellParameter& parameter, ManagedTimerSource* source)
    {
        // The buttons get raw pointers to the parameter, the source and the scale. A test's row is
        // a local, so it is destroyed before the fixture members it points to.
        std::vector<std::unique_ptr<FilledRadioButton>> buttons;

        for (int i = 0; i < 3; ++i)
            buttons.push_back (std::make_unique<FilledRadioButton> (&parameter, i, 3, source, uiScale.get()));

        return buttons;
    }

    static std::vector<bool> lit (const std::vector<std::unique_ptr<FilledRadioButton>>& buttons)
    {
        std::vector<bool> result;

        for (const auto& button : buttons)
            result.push_back (button->getToggleState());

        return result;
    }

    uitest::FixedDisplayScale display;
    controltest::TestProcessor processor;
    // Bound to an object inside processor, so it has to stay declared after it.
    CorvellParameterFloat& mix = *processor.mix;
    controltest::ManualTimerSource timers;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
};
} // namespace

TEST_F (RadioTest, BandsShareTheirEnds)
{
    BandProcessor bandProcessor;
    auto& band = *bandProcessor.band;
    auto buttons = row (band, &timers);

    // Button i of 3 covers i / 3 to (i + 1) / 3, and its centre is the middle of that: (2 / 3 + 1)
    // / 2 = 0.8333333 for the last one.
    EXPECT_FLOAT_EQ (buttons[1]->lowerBound, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (buttons[1]->upperBound, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (buttons[2]->bandCentre, 0.8333333f);

    // Both ends of a band belong to it, so exactly 1 / 3 lights buttons 0 and 1 together, and 2 /
    // 3 lights 1 and 2.
    const std::pair<float, std::vector<bool>> cases[] = {
        { 0.0f, { true, false, false } },
        { 0.2f, { true, false, false } },
        { 1.0f / 3.0f, { true, true, false } },
        { 0.5f, { false, true, false } },
        { 2.0f / 3.0f, { false, true, true } },
        { 0.9f, { false, false, true } },
        { 1.0f, { false, false, true } },
    };

    ParameterRecorder recorder (band);

    for (const auto& [value, expected] : cases)
    {
        band.setValue (value); // as a host sets it
        // Compared without tolerance: if storing the value rounded it by one bit, the cases at 1 /
        // 3 and 2 / 3 would no longer sit on a shared end.
        ASSERT_EQ (band.getValue(), value);
        timers.timerCallback();
        EXPECT_EQ (lit (buttons), expected) << value;
    }

    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}

TEST_F (RadioTest, AChoiceOfThreeLightsExactlyOneButton)
{
    // Three choices normalise to 0, 0.5 and 1, which lie clear of the shared ends at 1 / 3 and 2 /
    // 3, so two buttons cannot be lit together.
    auto& oversampling = *processor.oversampling;
    oversampling.setValue (0.5f);

    auto buttons = row (oversampling, &timers);
    EXPECT_EQ (lit (buttons), (std::vector<bool> { false, true, false })); // from construction

    // The row starts on 1, and the order 0, 2, 1 moves the light on every step, so a tick that did
    // nothing would fail. The first entry names the pair type and the others are converted to it.
    for (const auto& [index, expected] : { std::pair { 0, std::vector<bool> { true, false, false } },
                                           { 2, std::vector<bool> { false, false, true } },
                                           { 1, std::vector<bool> { false, true, false } } })
    {
        oversampling.setValue (oversampling.convertTo0to1 ((float) index));
        timers.timerCallback();
        EXPECT_EQ (lit (buttons), expected) << index;
    }
}

TEST_F (RadioTest, AClickWritesTheBandCentreInOneGesture)
{
    // Lights button 0, so both buttons clicked below are unlit when their click comes.
    mix.setValue (0.0f);
    auto buttons = row (mix, &timers);
    ParameterRecorder recorder (mix);

    for (const auto& [index, centre] : { std::pair { 1, 0.5f }, { 2, 0.8333333f } })
    {
        recorder.events.clear();
        // triggerClick only posts the click, which is carried out once the message loop runs.
        // Waiting for three events lets the gesture close before the text is compared.
        buttons[(size_t) index]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 3; }));
        EXPECT_EQ (recorder.events.joinIntoString ("|"), "begin|value " + juce::String (centre) + "|end");
        EXPECT_FLOAT_EQ (mix.getValue(), centre);

        // Lit at once; the others follow at the next tick.
        EXPECT_TRUE (buttons[(size_t) index]->getToggleState());
        timers.timerCallback();
        EXPECT_EQ (lit (buttons), (std::vector<bool> { false, index == 1, index == 2 }));
    }
}

TEST_F (RadioTest, ClickingTheLitButtonWritesNothingAndItRelightsWithinATick)
{
    mix.setValue (0.5f);
    auto buttons = row (mix, &timers);
    ASSERT_TRUE (buttons[1]->getToggleState());
    ParameterRecorder recorder (mix);

    buttons[1]->triggerClick();
    // The click toggles the lit button off. The parameter still holds 0.5, inside the middle band,
    // so the next tick lights it again.
    ASSERT_TRUE (pumpUntil ([&] { return ! buttons[1]->getToggleState(); }));
    EXPECT_FALSE (buttons[1]->lastOn);

    timers.timerCallback();
    EXPECT_TRUE (buttons[1]->getToggleState());
    EXPECT_TRUE (buttons[1]->lastOn);

    // The condition is never met, so the loop runs for its full limit and gives a late write the
    // chance to be recorded before the check below.
    controltest::pumpUntil ([] { return false; }, 50);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}

TEST_F (RadioTest, AParameterOutsideAProcessorOnlyWritesOnClicks)
{
    // At 0.5 a parameter inside a processor would light the middle button. This one has no
    // processor, so the tick lights none, yet a click still writes with its full gesture.
    CorvellParameterFloat loose (juce::ParameterID ("loose", 1), "Loose", 0.0f, 1.0f, 0.5f, "", 1.0f);
    auto buttons = row (loose, &timers);

    timers.timerCallback();
    EXPECT_EQ (lit (buttons), (std::vector<bool> { false, false, false }));

    ParameterRecorder recorder (loose);
    buttons[2]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.events.size() == 3; }));
    EXPECT_FLOAT_EQ (loose.getValue(), 0.8333333f);
}

TEST_F (RadioTest, WithoutATimerSourceTheButtonsKeepTheirFirstState)
{
    mix.setValue (0.0f);
    // The first state is read during construction, so 0.0 has to be set beforehand. With no source
    // the later jump to 1.0 does not reach the row.
    auto buttons = row (mix, nullptr);
    mix.setValue (1.0f);
    timers.timerCallback();
    EXPECT_EQ (lit (buttons), (std::vector<bool> { true, false, false }));
}

TEST_F (RadioTest, HostHighlightColoursTextOutlineAndBrackets)
{
    CorvellLookAndFeel lnf (uiScale.get());
    lnf.setColourScheme (0);
    uiScale->value = 3.0f; // text large enough for whole pixels of ink
    mix.setValue (0.5f);
    auto buttons = row (mix, &timers);

    for (auto& button : buttons)
    {
        button->setLookAndFeel (&lnf);
        button->setSize (90, 60);
        button->setButtonText ("M");
        button->setColour (CorvellLookAndFeel::buttonFillColourId, juce::Colours::transparentBlack); // no glow
    }

    const auto paint = [] (FilledRadioButton& button)
    {
        return uitest::paintImage (90, 60, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    };

    const auto host = juce::Colour (0xffff00ffu);
    // Centred on the 90 x 60 button and well inside its edges, so the pixel searches find text and
    // not the frame or brackets.
    const auto textArea = juce::Rectangle<int> (25, 10, 40, 40);

    for (const bool highlighted : { false, true })
    {
        SCOPED_TRACE (highlighted ? "highlighted" : "plain");
        // The colour is set in both passes and only the flag differs, so the plain pass also shows
        // that a colour alone changes nothing.
        mix.highlightColour = host;
        mix.highlighted = highlighted;

        // Lit: accent fill, text in the background colour, a frame in the text colour.
        const auto on = paint (*buttons[1]);
        const auto fill = lnf.findColour (juce::ToggleButton::tickColourId);
        EXPECT_TRUE (sameColour (on.getPixelAt (3, 30), fill));
        EXPECT_TRUE (sameColour (on.getPixelAt (45, 0),
                                 highlighted ? host : lnf.findColour (juce::ToggleButton::textColourId)));
        EXPECT_TRUE (uitest::nearColour (controltest::mostDifferentPixel (on, textArea, fill),
                                         highlighted ? host : lnf.findColour (juce::ToggleButton::tickDisabledColourId), 2));

        // Unlit: brackets in the tick colour, text in the text colour.
        const auto off = paint (*buttons[0]);
        // Unlit, the highlight reaches the brackets but not the text, which keeps its normal
        // colour in both passes; lit text does take the host's colour.
        EXPECT_TRUE (sameColour (off.getPixelAt (0, 3), highlighted ? host : lnf.findColour (juce::ToggleButton::tickColourId)));
        EXPECT_TRUE (sameColour (buttons[0]->getOutlineColour(),
                                 highlighted ? host : lnf.findColour (juce::ToggleButton::tickColourId)));
        EXPECT_TRUE (uitest::nearColour (controltest::strongestPixel (off, textArea),
                                         lnf.findColour (juce::ToggleButton::textColourId), 2));
    }

    mix.highlighted = false;

    for (auto& button : buttons)
        button->setLookAndFeel (nullptr);
}

TEST_F (RadioTest, UnlitGlowIsCentredAQuarterInAndFadesOut)
{
    const auto colour = juce::Colour (0xff204060u);
    const int w = 90, h = 30;

    // Starts fully transparent, so the alpha read back is the glow's own. The inner scope ends the
    // Graphics object before any pixel is read, as a context may hold drawing back until it is
    // destroyed.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        g.setFillType (FilledRadioButton::glow (colour, w, h));
        g.fillAll();
    }

    // Strongest about 28 % of the width in, at mid height; an ellipse of
    // half the width across (gone at the far right) and about a third of
    // the height high (gone at the top edge).
    const auto alphaAt = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };
    // 0.2777778 x 90 = 25, so the probes below sit around (25, 15).
    const int centreX = (int) (0.2777778f * (float) w);

    EXPECT_GT (alphaAt (centreX, h / 2), 240);
    EXPECT_EQ (alphaAt (w - 1, h / 2), 0);
    EXPECT_EQ (alphaAt (centreX, 0), 0);
    // At y = 10 the glow still shows and at y = 0 it is gone. Across, it still shows at 25 + 40 =
    // 65 and is gone at 89, and it is stronger at 15 than at 5, further from the centre.
    EXPECT_GT (alphaAt (centreX, h / 2 - 5), 0);
    EXPECT_GT (alphaAt (centreX + 40, h / 2), 0);
    EXPECT_GT (alphaAt (centreX - 10, h / 2), alphaAt (centreX - 20, h / 2));
}
