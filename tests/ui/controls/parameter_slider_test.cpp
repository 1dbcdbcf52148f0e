#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GestureStateParameterSlider.h"
#include "ui/controls/ManagedTimerSource.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

using slidertest::altLeft;
using slidertest::leftButton;
using slidertest::makeFloat;
using slidertest::mouseEvent;
using slidertest::ParameterRecorder;
using slidertest::rightButton;

namespace
{
// A slider over a parameter with its own timer source, ticked by hand.
struct SliderFixture : public ::testing::Test
{
    ManagedTimerSource timers;
    std::unique_ptr<CorvellParameterFloat> gain = makeFloat ("gainDB", "Gain", 0, 36, 6, " dB", 0.6f);
    ParameterSlider slider { gain.get(), &timers };

    void SetUp() override
    {
        timers.stopTimer();
        slider.setSize (200, 20);
    }

    void tick() { timers.timerCallback(); }
};
} // namespace

TEST_F (SliderFixture, FollowsTheParameterOnTheNextTickAndSendsNothingBack)
{
    ParameterRecorder recorder (*gain);

    // As a host automates: the value changes without any listener call.
    gain->setValue (0.25f);
    EXPECT_NE (slider.getValue(), 0.25);

    tick();
    EXPECT_FLOAT_EQ ((float) slider.getValue(), gain->getValue());
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_EQ (recorder.begins, 0);

    // Without a source nothing follows.
    ParameterSlider unticked (gain.get(), nullptr);
    const float before = (float) unticked.getValue();
    gain->setValue (0.5f);
    tick();
    EXPECT_FLOAT_EQ ((float) slider.getValue(), gain->getValue());
    EXPECT_FLOAT_EQ ((float) unticked.getValue(), before);
}

TEST_F (SliderFixture, AltPressAndDragHoldTheDefaultInsideOneGesture)
{
    const float defaultValue = gain->getDefaultValue();
    gain->setValueNotifyingHost (0.9f);
    tick();

    ParameterRecorder recorder (*gain);

    // The press lands where a plain press would jump to 0.75; the drag
    // wanders across the slider.
    slider.mouseDown (mouseEvent (slider, { 150.0f, 10.0f }, altLeft));
    EXPECT_EQ (recorder.begins, 1);

    for (float x : { 10.0f, 190.0f, 100.0f })
        slider.mouseDrag (mouseEvent (slider, { x, 10.0f }, altLeft, { 150.0f, 10.0f }));

    slider.mouseUp (mouseEvent (slider, { 100.0f, 10.0f }, {}, { 150.0f, 10.0f }));

    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    ASSERT_EQ (recorder.writes.size(), 4u);

    for (const auto& write : recorder.writes)
    {
        EXPECT_FLOAT_EQ (write.value, defaultValue);
        EXPECT_TRUE (write.insideGesture);
    }

    EXPECT_FLOAT_EQ (gain->getValue(), defaultValue);
    tick();
    EXPECT_FLOAT_EQ ((float) slider.getValue(), defaultValue);
}

TEST_F (SliderFixture, PressesWriteOnlyInsideTheirGesture)
{
    ParameterRecorder recorder (*gain);

    // A plain press jumps to the pointer inside the press's gesture.
    slider.mouseDown (mouseEvent (slider, { 150.0f, 10.0f }, leftButton));
    slider.mouseUp (mouseEvent (slider, { 150.0f, 10.0f }));
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_FALSE (recorder.writes.empty());
    EXPECT_EQ (recorder.writesOutsideGestures(), 0);

    // A disabled slider ignores presses, Alt ones included: the framework
    // opens no gesture for them, so nothing may be written either.
    recorder.clear();
    slider.setEnabled (false);
    slider.mouseDown (mouseEvent (slider, { 50.0f, 10.0f }, altLeft));
    slider.mouseDrag (mouseEvent (slider, { 60.0f, 10.0f }, altLeft, { 50.0f, 10.0f }));
    slider.mouseUp (mouseEvent (slider, { 60.0f, 10.0f }));
    EXPECT_TRUE (recorder.writes.empty());
    EXPECT_EQ (recorder.begins, 0);
}

TEST_F (SliderFixture, GestureStateSliderHoldsAtMostOneGesture)
{
    ParameterRecorder recorder (*gain);

    {
        GestureStateParameterSlider gestures (gain.get(), &timers);

        gestures.stoppedDragging();
        EXPECT_EQ (recorder.ends, 0) << "nothing to close";

        gestures.startedDragging();
        gestures.startedDragging();
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_TRUE (gestures.gestureOpen);

        gestures.stoppedDragging();
        gestures.stoppedDragging();
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_FALSE (gestures.gestureOpen);

        // Gone in the middle of a drag: the host's gesture still closes.
        gestures.startedDragging();
    }

    EXPECT_EQ (recorder.begins, 2);
    EXPECT_EQ (recorder.ends, 2);
}

TEST_F (SliderFixture, TooltipIsTheTextSetWithoutMidiLearn)
{
    gain->midiCC = 74;
    gain->learnArmed = true;
    slider.setTooltip ("Drive");
    tick();

    EXPECT_EQ (slider.getTooltip(), "Drive");
    EXPECT_EQ (slider.baseTooltip, "Drive");
}

TEST (ParameterSliderLearn, TooltipFollowsTheBindingWithMidiLearn)
{
    processortest::TestProcessor processor;
    ManagedTimerSource timers;
    timers.stopTimer();

    ParameterSlider slider (processor.gain, &timers);
    slider.setMidiLearn (processor.midiMappings.get());
    slider.setTooltip ("Drive");

    struct Step
    {
        int controller;
        bool armed;
        const char* tooltip;
    };

    // The suffix changes on the tick that sees the binding change; the base
    // text stays as set.
    const Step steps[] = { { -1, false, "Drive" }, { 74, false, "Drive [CC# 74]" }, { 74, true, "Drive [CC# 74]*" },
                           { 12, true, "Drive [CC# 12]*" }, { -1, false, "Drive" } };

    for (const auto& step : steps)
    {
        processor.gain->midiCC = step.controller;
        processor.gain->learnArmed = step.armed;
        timers.timerCallback();
        EXPECT_EQ (slider.getTooltip(), step.tooltip);
        EXPECT_EQ (slider.mappedController, step.controller);
    }

    EXPECT_EQ (slider.baseTooltip, "Drive");

    // A new base text shows at once and keeps its suffix from the next
    // binding change on.
    processor.gain->midiCC = 5;
    slider.setTooltip ("Gain");
    EXPECT_EQ (slider.getTooltip(), "Gain");
    timers.timerCallback();
    EXPECT_EQ (slider.getTooltip(), "Gain [CC# 5]");
}

TEST (ParameterSliderLearn, RightPressArmsAndOnlyItsOwnTimeoutDisarms)
{
    processortest::TestProcessor processor;
    auto& learn = processor.midiMappings->learn;

    ManagedTimerSource timers;
    timers.stopTimer();
    auto gainSlider = std::make_unique<ParameterSlider> (processor.gain, &timers);
    ParameterSlider mixSlider (processor.mix, &timers);

    for (auto* slider : { gainSlider.get(), &mixSlider })
    {
        slider->setMidiLearn (processor.midiMappings.get());
        slider->setSize (200, 20);
    }

    // An unbound control lingers after release.
    gainSlider->mouseDown (mouseEvent (*gainSlider, { 50.0f, 10.0f }, rightButton));
    EXPECT_EQ (learn.armedParameter.load(), processor.gain);
    EXPECT_TRUE (gainSlider->learnHighlight);

    gainSlider->mouseUp (mouseEvent (*gainSlider, { 50.0f, 10.0f }, rightButton));
    EXPECT_TRUE (gainSlider->isTimerRunning());
    EXPECT_EQ (learn.armedParameter.load(), processor.gain);

    // Meanwhile another control is armed; the first one's timeout must not
    // end that learn.
    mixSlider.mouseDown (mouseEvent (mixSlider, { 50.0f, 10.0f }, rightButton));
    gainSlider->timerCallback();
    EXPECT_FALSE (gainSlider->isTimerRunning());
    EXPECT_FALSE (gainSlider->learnHighlight);
    EXPECT_EQ (learn.armedParameter.load(), processor.mix);

    // A control that goes while its learn still lingers ends it.
    mixSlider.mouseUp (mouseEvent (mixSlider, { 50.0f, 10.0f }, rightButton));
    gainSlider->mouseDown (mouseEvent (*gainSlider, { 50.0f, 10.0f }, rightButton));
    gainSlider->mouseUp (mouseEvent (*gainSlider, { 50.0f, 10.0f }, rightButton));
    gainSlider.reset();
    EXPECT_EQ (learn.armedParameter.load(), nullptr);

    // Without MIDI learn a right press is an ordinary press.
    ParameterSlider plain (processor.attack, &timers);
    plain.setSize (200, 20);
    plain.mouseDown (mouseEvent (plain, { 50.0f, 10.0f }, rightButton));
    plain.mouseUp (mouseEvent (plain, { 50.0f, 10.0f }, rightButton));
    EXPECT_EQ (learn.armedParameter.load(), nullptr);
    EXPECT_FALSE (plain.isTimerRunning());
    EXPECT_FALSE (plain.learnHighlight);
}

namespace
{
// A linear slider painted by the look-and-feel.
juce::Image paintLinear (CorvellLookAndFeel& lnf, juce::Slider& slider, juce::Slider::SliderStyle style, int w, int h)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&lnf);
    slider.setBounds (0, 0, w, h);
    auto image = uitest::paintImage (w, h, [&] (juce::Graphics& g) { slider.paint (g); });
    slider.setLookAndFeel (nullptr);
    return image;
}

// The columns that carry any ink in a row.
std::pair<int, int> inkedColumns (const juce::Image& image, int row)
{
    int first = -1, last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        if (image.getPixelAt (x, row).getAlpha() != 0)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }

    return { first, last };
}
} // namespace

TEST (ParameterSliderDrawing, ThumbCarriesTheNameCutTo15CharactersAndIsAsWideAsIt)
{
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf (nullptr);
    ManagedTimerSource timers;
    timers.stopTimer();

    auto longName = makeFloat ("outxfhigh", "High Crossover Frequency", 1000, 16000, 1000, " Hz");
    auto cutName = makeFloat ("outxfhigh", "High Crossover ", 1000, 16000, 1000, " Hz");
    auto otherName = makeFloat ("outxfhigh", "High Crossovers", 1000, 16000, 1000, " Hz");

    ParameterSlider longSlider (longName.get(), &timers), cutSlider (cutName.get(), &timers),
        otherSlider (otherName.get(), &timers);

    // Only the first 15 characters are drawn.
    const auto longImage = paintLinear (lnf, longSlider, juce::Slider::LinearHorizontal, 300, 24);
    EXPECT_TRUE (uitest::sameImage (longImage, paintLinear (lnf, cutSlider, juce::Slider::LinearHorizontal, 300, 24)));
    EXPECT_FALSE (uitest::sameImage (longImage, paintLinear (lnf, otherSlider, juce::Slider::LinearHorizontal, 300, 24)));

    // The thumb's top row spans the cut name's width (measured at the
    // thumb's height less 2) and a pixel each side.
    const auto nameWidth = std::ceil (lnf.regularFont->withHeight (22.0f).getStringWidthFloat ("High Crossover ")) + 2.0f;
    const auto [first, last] = inkedColumns (longImage, 1);
    EXPECT_NEAR (last - first + 1, nameWidth, 1.5);

    // Vertical: the box is the name's width at height 22, limited to the
    // slider's.
    const auto narrow = paintLinear (lnf, longSlider, juce::Slider::LinearVertical, 40, 200);
    int widest = 0;

    for (int y = 0; y < narrow.getHeight(); ++y)
    {
        const auto [left, right] = inkedColumns (narrow, y);
        widest = juce::jmax (widest, right - left + 1);
    }

    EXPECT_EQ (widest, 40);
}
