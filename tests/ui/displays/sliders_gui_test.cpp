#include "dsp/DisplayChannelDB.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/LabelKnob.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/VerticalCorvellSlider.h"
#include "ui/displays/RadarSlider.h"

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

// The Radar, the knobs and the vertical slider in real windows: a Radar
// drag and a right-click learn driven by pointer events through the
// window's peer, as the X event loop delivers them, and screenshots in each
// colour scheme at UI scales 1 and 2 for a person to look at.

using processortest::pumpUntil;
using slidertest::makeFloat;

namespace
{
// The parameters and the context a page hands its controls, with the
// editor's running timer source.
struct Page
{
    explicit Page (float scale) : uiScale (uitest::makeUiScale (scale))
    {
        context.timerSource = &timers;
        context.showMeters = showMeters.get();
        context.meterBrightness = brightness.get();
        context.uiScale = uiScale.get();
    }

    ManagedTimerSource timers;
    std::unique_ptr<CorvellParameterFloat> uiScale;
    std::unique_ptr<CorvellParameterBool> showMeters = std::make_unique<CorvellParameterBool> (juce::ParameterID ("showmeters", 1),
                                                                                              "Show Meters", true);
    std::unique_ptr<CorvellParameterFloat> brightness = makeFloat ("meterbrightness", "Meter Brightness", 0, 100, 100, "%");
    std::unique_ptr<CorvellParameterFloat> gain = makeFloat ("gainDB", "Gain", 0, 36, 6, " dB", 0.6f);
    std::unique_ptr<CorvellParameterFloat> morph = makeFloat ("modemorph", "Morph", 0, 2, 1, "");
    std::unique_ptr<CorvellParameterFloat> mix = makeFloat ("mix", "Mix", 0, 100, 100, "%");
    std::unique_ptr<CorvellParameterFloat> attack = makeFloat ("rmsattack", "Attack", 0.01f, 50, 25, " ms", 0.5f);
    std::unique_ptr<CorvellParameterFloat> release = makeFloat ("rmsrelease", "Release", 10, 1000, 200, " ms", 0.5f);
    std::unique_ptr<CorvellParameterFloat> level = makeFloat ("sclvllow", "Low Level", -12, 12, -3.5f, " dB");
    std::unique_ptr<CorvellParameterFloat> frequency = makeFloat ("outxfhigh", "High Crossover Frequency", 1000, 16000, 4200, " Hz", 0.5f);
    GUIContext context;
};

// A page's worth of the controls, laid out at a UI scale.
class Showcase : public juce::Component
{
public:
    Showcase (CorvellLookAndFeel& lookAndFeel, Page& page, DisplayChannelDB& gainChannel, float scale)
        : p (page), s (scale)
    {
        radar.addSource (&gainChannel);
        page.level->midiCC = 74;

        add (radar, 0, 0, 569, 414);
        add (restingKnob, 20, 424, 70, 70);
        add (valueKnob, 100, 424, 70, 70);
        add (boundKnob, 180, 424, 70, 70);
        add (miniKnob, 260, 424, 70, 24);
        add (narrowMiniKnob, 260, 458, 34, 24);
        add (levelSlider, 380, 424, 44, 120);
        add (frequencySlider, 434, 424, 32, 120);
        add (wideSlider, 476, 424, 70, 120);
        add (nameSlider, 20, 510, 220, 22);

        nameSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        nameSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        frequencySlider.decimals = 1;

        setSize (r (569), r (560));
        setLookAndFeel (&lookAndFeel);
    }

    ~Showcase() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }

    Page& p;
    const float s;

    RadarSlider radar { p.gain.get(), p.morph.get(), p.mix.get(), p.context };
    LabelKnob restingKnob { p.attack.get(), p.context, "ATTACK" };
    LabelKnob valueKnob { p.release.get(), p.context, "RELEASE" };
    LabelKnob boundKnob { p.level.get(), p.context, "LOW" };
    MiniLabelKnob miniKnob { p.attack.get(), &p.timers, p.uiScale.get() };
    MiniLabelKnob narrowMiniKnob { p.release.get(), &p.timers, p.uiScale.get() };
    VerticalCorvellSlider levelSlider { p.level.get(), &p.timers, p.uiScale.get() };
    VerticalCorvellSlider frequencySlider { p.frequency.get(), &p.timers, p.uiScale.get() };
    VerticalCorvellSlider wideSlider { p.release.get(), &p.timers, p.uiScale.get() };
    ParameterSlider nameSlider { p.frequency.get(), &p.timers };

private:
    int r (int v) const { return (int) ((float) v * s); }

    void add (juce::Component& component, int x, int y, int w, int h)
    {
        addAndMakeVisible (component);
        component.setBounds (r (x), r (y), r (w), r (h));
    }
};

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// Shows a component in a window of its own and waits until it is there.
::testing::AssertionResult showInWindow (juce::Component& component)
{
    component.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    component.setVisible (true);

    if (! guitest::waitFor ([&] { return component.isShowing() && component.getPeer() != nullptr; }))
        return ::testing::AssertionFailure() << "the window never showed";

    return ::testing::AssertionSuccess();
}

// A pointer event through the window's peer, the way the X event loop
// hands them over. Keyboard modifiers come from the global state, so they
// are set there as well.
void pointer (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods)
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);

    juce::ModifierKeys::currentModifiers = mods;
    const auto inPeer = peer->getComponent().getLocalPoint (&target, local);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

struct ModifierReset
{
    ~ModifierReset() { juce::ModifierKeys::currentModifiers = {}; }
};

// Frames of a steady gain reduction, as the effect writes them.
void fillReduction (DisplayChannelDB& channel, float gain)
{
    for (int i = 0; i < channel.getFrameCount() * (channel.samplesPerFrame + 1); ++i)
        channel.push (gain);
}
} // namespace

TEST (SlidersGui, ScreenshotsInEachSchemeAndScale)
{
    guitest::ignoreXErrors();
    ASSERT_TRUE (screenshotFolder().createDirectory());

    guitest::forEachSchemeAndScale ([] (int scheme, float scale, const juce::String& stem)
    {
        Page page (scale);
        CorvellLookAndFeel lnf (page.uiScale.get());
        lnf.setColourScheme (scheme);

        // 12 dB of reduction: the glow at sqrt(12 / 18) of full strength.
        DisplayChannelDB gainChannel (8, 1.0f);
        fillReduction (gainChannel, juce::Decibels::decibelsToGain (-12.0f));

        Showcase showcase (lnf, page, gainChannel, scale);
        ASSERT_TRUE (showInWindow (showcase));

        // The first tick centres the glow on the handle.
        auto& radar = showcase.radar;
        ASSERT_TRUE (pumpUntil ([&] { return radar.glow.point1 == radar.handlePosition; }, 5000));
        EXPECT_NEAR (radar.glow.getColour (0).getAlpha(), 255.0 * std::sqrt (12.0 / 18.0), 1.0);

        showcase.valueKnob.showValue();
        showcase.boundKnob.showValue();

        const auto image = showcase.createComponentSnapshot (showcase.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), showcase.getWidth());

        const auto file = screenshotFolder().getChildFile ("sliders-" + stem + ".png");
        EXPECT_TRUE (guitest::savePng (image, file)) << file.getFullPathName();

        showcase.removeFromDesktop();
    });
}

TEST (SlidersGui, RadarDragsWithPointerEvents)
{
    guitest::ignoreXErrors();
    const ModifierReset resetModifiers;

    Page page (1.0f);
    CorvellLookAndFeel lnf (page.uiScale.get());
    RadarSlider radar (page.gain.get(), page.morph.get(), page.mix.get(), page.context);
    radar.setSize (569, 414);
    radar.setLookAndFeel (&lnf);
    ASSERT_TRUE (showInWindow (radar));

    slidertest::ParameterRecorder gain (*page.gain), morph (*page.morph), mix (*page.mix);
    const auto apex = radar.centre;
    const float r = (float) radar.radius;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // A position drag: straight up to half the gain, then along the right
    // edge of the wedge.
    pointer (radar, apex.translated (0.0f, -0.55f * r), left);
    EXPECT_NEAR (page.gain->getValue(), 0.5f, 0.01f);
    EXPECT_NEAR (page.morph->getValue(), 0.5f, 0.01f);

    const auto edge = apex + juce::Point<float> (std::sin (radar.endAngle), -std::cos (radar.endAngle)) * (0.775f * r);
    pointer (radar, edge, left);
    pointer (radar, edge, {});
    EXPECT_NEAR (page.gain->getValue(), 0.75f, 0.01f);
    EXPECT_NEAR (page.morph->getValue(), 1.0f, 0.01f);

    for (auto* recorder : { &gain, &morph })
    {
        EXPECT_EQ (recorder->begins, 1);
        EXPECT_EQ (recorder->ends, 1);
        EXPECT_FALSE (recorder->writes.empty());
        EXPECT_EQ (recorder->writesOutsideGestures(), 0);
    }

    EXPECT_TRUE (mix.writes.empty());
    gain.clear();
    morph.clear();

    // A Shift press drags the mix, also after Shift is let go mid-drag:
    // half the height up from 0 reaches 1.
    page.mix->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return radar.mixSlider.getValue() == 0.0; }));
    mix.clear();

    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto start = apex.translated (0.0f, -0.3f * r);
    pointer (radar, start, shiftLeft);
    pointer (radar, start.translated (0.0f, -0.25f * (float) radar.getHeight()), left);
    EXPECT_NEAR (page.mix->getValue(), 0.5f, 0.01f);
    pointer (radar, start.translated (0.0f, -0.5f * (float) radar.getHeight()), left);
    pointer (radar, start.translated (0.0f, -0.5f * (float) radar.getHeight()), {});

    EXPECT_FLOAT_EQ (page.mix->getValue(), 1.0f);
    EXPECT_EQ (mix.begins, 1);
    EXPECT_EQ (mix.ends, 1);
    EXPECT_EQ (mix.writesOutsideGestures(), 0);
    EXPECT_TRUE (gain.writes.empty() && morph.writes.empty());
    EXPECT_EQ (gain.begins + morph.begins, 0);

    radar.removeFromDesktop();
    radar.setLookAndFeel (nullptr);
}

TEST (SlidersGui, RightClickLearnWithPointerEvents)
{
    guitest::ignoreXErrors();
    const ModifierReset resetModifiers;

    processortest::TestProcessor processor;
    auto& holder = *processor.midiMappings;
    Page page (1.0f);
    CorvellLookAndFeel lnf (page.uiScale.get());

    LabelKnob knob (processor.gain, &page.timers, page.uiScale.get());
    knob.setMidiLearn (&holder);
    knob.setTooltip ("Drive");
    knob.setSize (80, 80);
    knob.setLookAndFeel (&lnf);
    ASSERT_TRUE (showInWindow (knob));

    const juce::Point<float> middle (40.0f, 40.0f);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    slidertest::ParameterRecorder writes (*processor.gain);

    // An unbound knob stays armed while pressed and for a second after.
    pointer (knob, middle, right);
    EXPECT_EQ (holder.learn.armedParameter.load(), processor.gain);
    EXPECT_TRUE (knob.learnHighlight);

    pointer (knob, middle, {});
    const auto released = juce::Time::getMillisecondCounter();
    EXPECT_EQ (holder.learn.armedParameter.load(), processor.gain);

    // A controller moved meanwhile is bound and shows in the tool tip.
    processortest::sendControllers (processor, { { 74, 10 }, { 74, 90 } });
    ASSERT_TRUE (pumpUntil ([&] { return knob.getTooltip() == "Drive [CC# 74]"; }));
    EXPECT_EQ (processor.gain->midiCC.load(), 74);

    ASSERT_TRUE (pumpUntil ([&] { return holder.learn.armedParameter.load() == nullptr; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - released, (juce::uint32) ParameterSlider::learnTimeoutMs - 50);
    EXPECT_FALSE (knob.learnHighlight);
    EXPECT_EQ (processor.gain->midiCC.load(), 74);
    ASSERT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == nullptr; }))
        << "the learn timer never saw the learn end";

    // On a bound knob a right click without a controller disarms at once
    // and so forgets the binding; a tick later the suffix is gone.
    pointer (knob, middle, right);
    EXPECT_EQ (holder.learn.armedParameter.load(), processor.gain);
    ASSERT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == processor.gain; }))
        << "the learn timer never saw the knob armed";
    pointer (knob, middle, {});
    EXPECT_EQ (holder.learn.armedParameter.load(), nullptr);
    EXPECT_FALSE (knob.learnHighlight);

    ASSERT_TRUE (pumpUntil ([&] { return knob.getTooltip() == "Drive"; }));
    EXPECT_EQ (processor.gain->midiCC.load(), -1);
    EXPECT_TRUE (writes.writes.empty()) << "a right click is not an edit";

    knob.removeFromDesktop();
    knob.setLookAndFeel (nullptr);
}
