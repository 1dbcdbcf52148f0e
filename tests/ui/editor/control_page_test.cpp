// The product control page over a real processor: what the parameter set
// builds, which widget follows which parameter, the children with their
// texts, stacking and geometry, and what the page's own timer does.

#include "ControlPageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace controlpagetest;
using crv::Zestrel::LoneUIPage;

namespace
{
// The fixture adds nothing to RigTest; it gives these tests a suite name of their own. GoogleTest
// constructs a new fixture object for each test.
class ControlPageTest : public RigTest
{
};

juce::String tooltipOf (juce::Component& component)
{
    // A cast sideways between two unrelated base classes, which works at run time because
    // Component is polymorphic.
    auto* client = dynamic_cast<juce::SettableTooltipClient*> (&component);
    return client != nullptr ? client->getTooltip() : juce::String ("<none>");
}

// The base text a control keeps (the shown tip may carry a MIDI suffix).
juce::String baseTooltipOf (juce::Component& component)
{
    // The controls with a base text are asked first. Sliders and buttons can hold a plain tooltip
    // too, so the fallback at the end would also accept them and return the shown tip instead.
    if (auto* slider = dynamic_cast<ParameterSlider*> (&component))
        return slider->baseTooltip;

    if (auto* toggle = dynamic_cast<ParameterToggleButton*> (&component))
        return toggle->baseTooltip;

    return tooltipOf (component);
}
} // namespace

TEST_F (ControlPageTest, TheParameterSetBuildsBothPagesForTheCaller)
{
    // Each unique_ptr owns its page and destroys it at the end of the test, before the fixture
    // goes away.
    std::unique_ptr<juce::Component> control (rig.processor->parameterSet->createUIPage ("x", &rig.meters(), rig.context));
    std::unique_ptr<juce::Component> compact (rig.processor->parameterSet->createParameterPage ("x", &rig.meters(), rig.context));

    // Both pages arrive as plain components, so the concrete type is what proves that each call
    // built its own kind of page; swapped results would fail both lines.
    EXPECT_NE (dynamic_cast<LoneUIPage*> (control.get()), nullptr);
    EXPECT_NE (dynamic_cast<crv::Zestrel::ParameterPage*> (compact.get()), nullptr);

    // Without a meter record there is nothing to wire the displays to.
    EXPECT_EQ (rig.processor->parameterSet->createUIPage ("x", nullptr, rig.context), nullptr);
}

// Each parameter moved behind the page's back shows in the widget of its
// row after one editor tick.
TEST_F (ControlPageTest, EachWidgetFollowsTheParameterOfItsRow)
{
    // The page is built before any parameter moves, so a matching value later must have come
    // through a tick and not from construction.
    auto page = rig.makeControlPage();
    page->setBounds (0, 0, 757, 864);

    using Reader = std::function<double (LoneUIPage&)>;
    // Takes a pointer to member, so a table row can name a knob without having a page. The page is
    // supplied when the reader is called, and the value comes from the inner knob that the macro
    // knob holds.
    const auto macro = [] (MacroPatchKnob LoneUIPage::* member) -> Reader
    { return [member] (LoneUIPage& p) { return (p.*member).knob->getValue(); }; };
    // The same idea for one slider of a band display. The index runs from 0 for low to 2 for high,
    // in step with the endings of the parameter ids.
    const auto band = [] (LRFilterBankSlider<3, false> LoneUIPage::* member, size_t index) -> Reader
    { return [member, index] (LoneUIPage& p) { return (p.*member).bandSliders[index]->getValue(); }; };

    // Widgets that read normalised values; the crossovers are checked below.
    const std::vector<std::pair<const char*, Reader>> rows {
        { "inputlevel", [] (LoneUIPage& p) { return p.inputGainKnob.getValue(); } },
        { "outputlevel", [] (LoneUIPage& p) { return p.outputGainKnob.getValue(); } },
        { "gainDB", [] (LoneUIPage& p) { return p.radar.gainSlider.getValue(); } },
        { "modemorph", [] (LoneUIPage& p) { return p.radar.morphSlider.getValue(); } },
        { "mix", [] (LoneUIPage& p) { return p.radar.mixSlider.getValue(); } },
        { "mix", macro (&LoneUIPage::mixKnob) },
        { "autogain", [] (LoneUIPage& p) { return p.compensateButton.getToggleState() ? 1.0 : 0.0; } },
        { "nomlvl", [] (LoneUIPage& p) { return p.nominalLevelKnob.getValue(); } },
        { "nomlvllearn", [] (LoneUIPage& p) { return p.learnButton.getToggleState() ? 1.0 : 0.0; } },
        { "killdry", [] (LoneUIPage& p) { return p.muteDryButton.getToggleState() ? 1.0 : 0.0; } },
        { "rmsattack", macro (&LoneUIPage::attackKnob) },
        { "rmsrelease", macro (&LoneUIPage::releaseKnob) },
        { "shape", macro (&LoneUIPage::shapeKnob) },
        { "gate", macro (&LoneUIPage::gateKnob) },
        { "scfilter", macro (&LoneUIPage::antiPumpKnob) },
        { "link", macro (&LoneUIPage::linkKnob) },
        { "squash", macro (&LoneUIPage::squashKnob) },
        { "sctoneon", [] (LoneUIPage& p) { return p.sensitivitySwitch.getToggleState() ? 1.0 : 0.0; } },
        { "intoneon", [] (LoneUIPage& p) { return p.exciterSwitch.getToggleState() ? 1.0 : 0.0; } },
        { "outtoneon", [] (LoneUIPage& p) { return p.toneSwitch.getToggleState() ? 1.0 : 0.0; } },
        { "sclvllow", band (&LoneUIPage::sensitivityBands, 0) },
        { "sclvlmid", band (&LoneUIPage::sensitivityBands, 1) },
        { "sclvlhigh", band (&LoneUIPage::sensitivityBands, 2) },
        { "inlvllow", band (&LoneUIPage::exciterBands, 0) },
        { "inlvlmid", band (&LoneUIPage::exciterBands, 1) },
        { "inlvlhigh", band (&LoneUIPage::exciterBands, 2) },
        { "outlvllow", band (&LoneUIPage::toneBands, 0) },
        { "outlvlmid", band (&LoneUIPage::toneBands, 1) },
        { "outlvlhigh", band (&LoneUIPage::toneBands, 2) },
    };

    // One tick before the first write lets the page settle, so the loop below starts from a page
    // that has already run its timers.
    rig.timers.tick();

    for (const auto& [id, read] : rows)
    {
        auto& parameter = rig.parameter (id);
        // A switch has two states only, so the targets 0.25 and 0.75 say nothing useful about it
        // and it is flipped instead.
        const bool isSwitch = dynamic_cast<CorvellParameterBool*> (&parameter) != nullptr;

        // Two different targets, so a widget that happened to sit at the
        // first one still has to move.
        for (const float target : { 0.25f, 0.75f })
        {
            // A switch ignores the target and takes the opposite of its current state: from 0 it
            // goes to 1 in the first pass and back to 0 in the second. Both passes therefore move
            // it, and it ends where it began. "mix" has two rows; the first leaves it at 0.75, so
            // the second starts with a real move to 0.25.
            const float normalised = isSwitch ? (parameter.getValue() >= 0.5f ? 0.0f : 1.0f) : target;
            parameter.setValue (normalised);
            rig.timers.tick();

            // Compared with the value read back from the parameter, not with the one written, so
            // any rounding the parameter applies to its value is on both sides.
            EXPECT_NEAR (read (*page), parameter.getValue(), 1.0e-4) << id << " at " << normalised;
        }
    }

    // The crossovers are shared by all three band displays.
    rig.setReal ("outxflow", 300.0f);
    rig.setReal ("outxfhigh", 6000.0f);
    rig.timers.tick();

    for (auto* bands : { &page->sensitivityBands, &page->exciterBands, &page->toneBands })
    {
        // The cached crossovers are in the parameter's real units, low at index 0 and high at 1.
        // The second tolerance is wider because the value is larger: 0.5 in 6000 is about 0.008
        // percent, and 0.01 in 300 about 0.003 percent.
        EXPECT_NEAR (bands->cachedValues[0], 300.0f, 0.01f);
        EXPECT_NEAR (bands->cachedValues[1], 6000.0f, 0.5f);
    }

    // The selectors light by "toneselect".
    for (int index = 0; index < 3; ++index)
    {
        rig.setReal ("toneselect", (float) index);
        rig.timers.tick();

        // All three states are checked on every pass, so a selector that stays lit after the
        // choice moves on is caught as well as one that fails to light.
        EXPECT_EQ (page->sensitivitySelector.getToggleState(), index == 0);
        EXPECT_EQ (page->exciterSelector.getToggleState(), index == 1);
        EXPECT_EQ (page->toneSelector.getToggleState(), index == 2);
    }
}

TEST_F (ControlPageTest, ChildrenCarryTheirTextsAndTooltips)
{
    auto page = rig.makeControlPage();

    struct Row
    {
        // Points into the page and owns nothing, so the rows are valid only while the page lives.
        juce::Component* child;
        // Left empty where the row makes no claim about the text; the loop then skips that
        // comparison.
        juce::String text;
        // Compared in every row, so an empty entry means that the control must have an empty
        // tooltip, not that it goes unchecked.
        juce::String tooltip;
    };

    LoneUIPage& p = *page;

    // Macro knobs are listed by their inner knob, because that is the object holding the name and
    // the tooltip. The name of the anti-pump knob contains a line break, while its caption further
    // down is a single line.
    const std::vector<Row> rows {
        { &p.inputGainKnob, {}, "Overall Input Gain" },
        { &p.outputGainKnob, {}, "Overall Output Gain" },
        { &p.inputTitle, "INPUT", {} },
        { &p.outputTitle, "OUTPUT", {} },
        { &p.levelDetectorTitle, "LEVEL DETECTOR",
          "These parameters are for the level detector and effect the compression and limting only." },
        { &p.curveTitle, "CURVE",
          "This same curve is applied to all \"modes\", COMPRESS, LIMIT, and OVERDRIVE, so these control effect the "
          "output no matter what." },
        { &p.compensateButton, "COMPENSATE GAIN",
          "Adjusts the level of the WET signal to maintain the nominal level. This gives a consistent output and MIX. "
          "The nominal level can be set by NOM LVL, or learned by the LEARN button." },
        { &p.nominalLevelKnob, "NOM LVL",
          "Sets the expected nominal RMS level of the input audio. Setting this correctly will help the COMPENSATE "
          "GAIN button work as intended. Use the LEARN button to set this automatically." },
        { &p.learnButton, "LEARN",
          "Learns the nominal level of your input and sets the NOM LVL knob. Engage and play the loudest section of "
          "your audio. When the NOM LVL knob has settled press again to lock in the setting." },
        { &p.muteDryButton, "MUTE DRY",
          "Mute the dry input to the mix control so that you can hear the effected signal at the \"MIX\" volume. "
          "This allows you to hear only the effect that you're adding." },
        { p.attackKnob.knob.get(), "Attack",
          "Shorter times squish the transients, longer times let more transient attack through." },
        { p.releaseKnob.knob.get(), "Release",
          "Shorter times give a pumping and breathing effect, longer times give smoother compression." },
        { p.antiPumpKnob.knob.get(), "ANTI\n PUMP",
          "Filter in the sidechain of the compressor, steers bass away from the compression into the distortion to "
          "reduce pumping artifacts." },
        { p.linkKnob.knob.get(), "LINK", "Link the left and right channels of the compression by the percentage set." },
        { p.shapeKnob.knob.get(), "SHAPE",
          "Changes the curve shape, more SHAPE gives it a harder knee and adds more \"snap\" or \"bite.\"" },
        { p.gateKnob.knob.get(), "GATE",
          "Center clips the curve giving a gate-like effect. On the COMPRESS side this will sound quite like a gate "
          "or an expander, closer to the OVERDRIVE side it will have a familiar fuzz sound." },
        { p.squashKnob.knob.get(), "SQUASH",
          "Puts downward pressure on the flat part of the curve leading to an audibly \"overcompressed\" sound on "
          "either the COMPRESS side or the OVERDRIVE side." },
        { p.mixKnob.knob.get(), "MIX",
          "Mixes the input with the effected signal. If this were a compressor this would be the RATIO control." },
        { &p.sensitivitySelector, "SENSITIVITY",
          "Tone controls for the DYNAMICS PROCESSOR's sidechain input. Boosting makes the dynamics processor more "
          "sensitive, cutting less sensitive. You can set frequency and level." },
        { &p.exciterSelector, "INPUT EXCITER",
          "Tone controls for the WET INPUT only, so you can overdrive the DYNAMICS PROCESSOR. You can set frequency "
          "and level." },
        { &p.toneSelector, "OUTPUT TONE",
          "Tone controls for the WET output only allowing you to change the EQ of the sound. You can set frequency "
          "and level." },
        { &p.dynamicsLabel, "DYNAMICS PROCESSOR", {} },
        { &p.sensitivityTitle, "SENSITIVITY", {} },
        { &p.sensitivitySwitch, {}, "Turn the sidechain SENSITIVITY controls on or off." },
        { &p.exciterTitle, "INPUT EXCITER", {} },
        { &p.exciterSwitch, {}, "Turn the INPUT EXCITER EQ on or off." },
        { &p.toneTitle, "OUTPUT TONE", {} },
        { &p.toneSwitch, {}, "Turn the OUTPUT TONE on or off." },
    };

    for (const auto& row : rows)
    {
        // Stays empty when the child is none of the three kinds below, so a row that expects a
        // text fails instead of passing unnoticed.
        juce::String shown;

        if (auto* label = dynamic_cast<juce::Label*> (row.child))
            shown = label->getText();
        else if (auto* knob = dynamic_cast<LabelKnob*> (row.child))
            shown = knob->nameLabel.getText();
        else if (auto* button = dynamic_cast<juce::Button*> (row.child))
            shown = button->getButtonText();

        if (row.text.isNotEmpty())
            EXPECT_EQ (shown, row.text) << row.text;

        EXPECT_EQ (baseTooltipOf (*row.child), row.tooltip) << row.text;
    }

    // Captions: the knobs' second name, shown while the value shows.
    const std::vector<std::pair<MacroPatchKnob*, juce::String>> captions {
        { &p.attackKnob, "Attack" }, { &p.releaseKnob, "Release" }, { &p.antiPumpKnob, "ANTI PUMP" },
        { &p.linkKnob, "LINK" }, { &p.shapeKnob, "SHAPE" }, { &p.gateKnob, "GATE" }, { &p.squashKnob, "SQUASH" },
        { &p.mixKnob, "MIX" },
    };

    // The caption is a separate label from the name, which is why it needs its own table and can
    // differ from it, as in "ANTI PUMP" without the line break.
    for (const auto& [knob, caption] : captions)
        EXPECT_EQ (knob->knob->extraLabel.getText(), caption);

    // Value decimals and name sizes the page sets.
    EXPECT_EQ (p.inputGainKnob.decimals, 1);
    EXPECT_EQ (p.outputGainKnob.decimals, 1);
    EXPECT_EQ (p.nominalLevelKnob.decimals, 1);
    EXPECT_EQ (p.attackKnob.knob->decimals, 1);
    EXPECT_EQ (p.releaseKnob.knob->decimals, 1);

    for (auto* knob : { &p.antiPumpKnob, &p.linkKnob, &p.shapeKnob, &p.gateKnob, &p.squashKnob, &p.mixKnob })
        EXPECT_EQ (knob->knob->decimals, 0);

    // NOM LVL shows its value without the caption; the macro knobs with it.
    p.nominalLevelKnob.showValue();
    // isVisible reports the component's own flag and does not look at its parents, so this works
    // although the page is never put on screen.
    EXPECT_TRUE (p.nominalLevelKnob.valueLabel.isVisible());
    EXPECT_FALSE (p.nominalLevelKnob.extraLabel.isVisible());
    p.linkKnob.knob->showValue();
    EXPECT_TRUE (p.linkKnob.knob->extraLabel.isVisible());

    EXPECT_FLOAT_EQ (p.mixKnob.knob->nameLabel.baseFontHeight, 60.0f);
    EXPECT_FLOAT_EQ (p.nominalLevelKnob.nameLabel.baseFontHeight, 12.0f);

    // The Radar's own labels.
    EXPECT_EQ (p.radar.compressLabel.getText(), "COMPRESS");
    EXPECT_EQ (p.radar.limitLabel.getText(), "LIMIT");
    EXPECT_EQ (p.radar.overdriveLabel.getText(), "OVERDRIVE");

    // Section titles are bold and let the pointer through.
    for (auto* title : { &p.inputTitle, &p.outputTitle, &p.levelDetectorTitle, &p.curveTitle })
    {
        EXPECT_EQ (title->getFont().getTypefaceStyle(), "Bold") << title->getText();
        // Both start as true and the call overwrites them through references, so the expectation
        // below holds only if the title really gave up clicks for itself and its children.
        bool self = true, children = true;
        title->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << title->getText();
        EXPECT_FALSE (title->getWantsKeyboardFocus());
    }

    for (auto* title : { &p.sensitivityTitle, &p.exciterTitle, &p.toneTitle })
        EXPECT_EQ (title->getFont().getTypefaceStyle(), "Bold");

    // The contrast to the headings: it shows that bold is set on chosen labels and is not simply
    // the style of every label on the page.
    EXPECT_NE (p.dynamicsLabel.getFont().getTypefaceStyle(), "Bold");

    // Only the three filled switches learn MIDI.
    for (auto* button : { &p.compensateButton, &p.learnButton, &p.muteDryButton })
        EXPECT_EQ (button->midiLearn, rig.context.midiLearn);

    for (auto* button : { &p.sensitivitySwitch, &p.exciterSwitch, &p.toneSwitch })
        EXPECT_EQ (button->midiLearn, nullptr);

    for (auto* knob : { &p.attackKnob, &p.mixKnob, &p.gateKnob })
        EXPECT_EQ (knob->knob->midiLearn, rig.context.midiLearn);
}

TEST_F (ControlPageTest, DisplaysLieBehindTheirKnobsAndTheRadarOnTop)
{
    auto page = rig.makeControlPage();
    page->setBounds (0, 0, 757, 864);
    // A JUCE component starts out invisible, and getComponentAt returns null for an invisible one.
    // Without this line every hit test below would fail.
    page->setVisible (true);

    // Child order is stacking order: index 0 is painted first and lies at the back, the last index
    // is in front and is asked first for a mouse press.
    EXPECT_EQ (page->getIndexOfChildComponent (&page->curveDisplay), 0);
    EXPECT_EQ (page->getIndexOfChildComponent (&page->radar), page->getNumChildComponents() - 1);

    // The press at a knob's centre over a display goes to the knob.
    for (auto* knob : { &page->attackKnob, &page->releaseKnob, &page->antiPumpKnob, &page->linkKnob, &page->shapeKnob,
                        &page->gateKnob, &page->squashKnob })
    {
        // The inner knob's bounds are relative to its macro knob, so the macro knob's position is
        // added to get page coordinates. With a macro knob at (81, 444) and an inner centre of
        // (40, 53) the point is (121, 497), inside a waveform display that spans 81 to 243 across
        // and 444 to 656 down.
        const auto centre = knob->knob->getBounds().getCentre() + knob->getPosition();
        // Confirms that the point really lies over a display. Without the overlap the hit test
        // would pass whatever the stacking order was.
        const bool overDisplay = page->waveformDisplay.getBounds().contains (centre)
                                 || page->curveDisplay.getBounds().contains (centre);
        EXPECT_TRUE (overDisplay) << knob->knob->getName();

        auto* hit = page->getComponentAt (centre);
        // The topmost component may be a part of the knob, such as one of its labels, so any
        // descendant counts. A null hit or the surrounding macro knob does not.
        EXPECT_TRUE (hit == knob->knob.get() || knob->knob->isParentOf (hit)) << knob->knob->getName();
    }

    // The tone page that construction leaves: OUTPUT TONE.
    EXPECT_EQ (page->tonePage, 2);
    for (auto* shown : std::initializer_list<juce::Component*> { &page->toneBands, &page->toneTitle, &page->toneSwitch,
                                                                 &page->toneBracket, &page->flowBottomBracket })
        EXPECT_TRUE (shown->isVisible());

    for (auto* hidden : std::initializer_list<juce::Component*> {
             &page->sensitivityBands, &page->sensitivityTitle, &page->sensitivitySwitch, &page->sensitivityBracket,
             &page->exciterBands, &page->exciterTitle, &page->exciterSwitch, &page->exciterBracket })
        EXPECT_FALSE (hidden->isVisible());
}

TEST_F (ControlPageTest, MeterColumnsFollowTheProcessorsChannels)
{
    // Stereo: two input columns; reduction, left and right on the output.
    {
        // The inner scope destroys this page before the channel layout is changed below.
        auto page = rig.makeControlPage();
        EXPECT_EQ (page->inputMeter.columnCount, 2);
        // Two sources for each channel, a peak and an average: 2 x 2 = 4. The output adds one for
        // the reduction, 2 x 2 + 1 = 5, and in mono the counts become 2 and 3.
        EXPECT_EQ (page->inputMeter.sourceCount, 4);
        EXPECT_EQ (page->outputMeter.columnCount, 3);
        // An assertion and not an expectation, because the lines below index into the sources and
        // take the last channel, which is only valid with the full set present.
        ASSERT_EQ (page->outputMeter.sourceCount, 5);

        auto& meters = rig.meters();
        const auto& last = *page->outputMeter.channels.getLast();
        // The reduction is the last source added but stands in column 0, so the first audio
        // channel starts at column 1. The order of the sources is not the order on screen.
        EXPECT_EQ (page->outputMeter.sources.back(), &meters.outputReduction);
        EXPECT_EQ (last.column, 0);
        EXPECT_EQ (last.kind, 1);
        EXPECT_EQ (last.style, 3);
        EXPECT_EQ (page->outputMeter.sources[0], &meters.outputPeak[0]);
        EXPECT_EQ (page->outputMeter.channels[0]->column, 1);
        // Within a channel the peak comes first and the average second.
        EXPECT_EQ (page->outputMeter.sources[1], &meters.outputRms[0]);
        EXPECT_EQ (page->outputMeter.channels[1]->isAverage, 1);

        ASSERT_EQ (page->radar.sources.size(), 1u);
        // Addresses are compared, not values: each display must read the very fields of the
        // processor's meter record. The reduction shown here is a different field from the one in
        // the output meter.
        EXPECT_EQ (page->radar.sources[0], &meters.reduction);
        ASSERT_EQ (page->curveDisplay.sources.size(), 4u);
        EXPECT_EQ (page->curveDisplay.sources[0], &meters.curveDrive);
        EXPECT_EQ (page->curveDisplay.sources[3], &meters.curveGateThreshold);
        ASSERT_EQ (page->waveformDisplay.sources.size(), 1u);
        EXPECT_EQ (page->waveformDisplay.sources[0], &meters.waveform);
        EXPECT_EQ (page->waveformDisplay.fillStyles[0], 4);
        EXPECT_FLOAT_EQ (page->waveformDisplay.rangeMinimum, -80.0f);
        EXPECT_FLOAT_EQ (page->waveformDisplay.rangeMaximum, 6.0f);
    }

    // Mono: one column each side beside the reduction.
    auto layout = rig.processor->getBusesLayout();
    // The layout is a copy, so these edits do nothing to the processor until setBusesLayout
    // receives them.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // Stops the test if the processor refuses mono, since the counts below would then describe a
    // stereo page.
    ASSERT_TRUE (rig.processor->setBusesLayout (layout));

    // A new page, built after the change. The test does not ask a page that is already open to
    // alter its columns.
    auto page = rig.makeControlPage();
    EXPECT_EQ (page->inputMeter.columnCount, 1);
    EXPECT_EQ (page->inputMeter.sourceCount, 2);
    EXPECT_EQ (page->outputMeter.columnCount, 2);
    EXPECT_EQ (page->outputMeter.sourceCount, 3);
}

TEST_F (ControlPageTest, TheFirstTickShowsTheToneSectionToneSelectNames)
{
    struct Case
    {
        int toneSelect;
        // Index into the groups table below: 0 sensitivity, 1 exciter, 2 output tone.
        int shownGroup;
    };

    for (const Case c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        // Set before the page exists. Construction leaves tone page 2, so the cases 0 and 1 need
        // the tick to switch sections, while case 2 checks that the tick leaves the right one in
        // place.
        rig.setReal ("toneselect", (float) c.toneSelect);
        auto page = rig.makeControlPage();
        page->setBounds (0, 0, 757, 864);

        // Calls the page's own callback directly, so nothing but the page's timer work runs here;
        // the other timers of the rig stay out of it.
        page->timerCallback();
        EXPECT_EQ (page->tonePage, c.toneSelect);

        const std::array<std::array<juce::Component*, 4>, 3> groups { {
            { &page->sensitivityTitle, &page->sensitivitySwitch, &page->sensitivityBands, &page->sensitivityBracket },
            { &page->exciterTitle, &page->exciterSwitch, &page->exciterBands, &page->exciterBracket },
            { &page->toneTitle, &page->toneSwitch, &page->toneBands, &page->toneBracket },
        } };

        // Every member of every group is checked in each case, so a section that fails to hide is
        // found as well as one that fails to appear.
        for (int group = 0; group < 3; ++group)
            for (auto* member : groups[(size_t) group])
                EXPECT_EQ (member->isVisible(), group == c.shownGroup) << c.toneSelect << " " << member->getName();

        // The rest of the row stays on every page.
        for (auto* always : std::initializer_list<juce::Component*> {
                 &page->sensitivitySelector, &page->exciterSelector, &page->toneSelector, &page->sensitivityPath,
                 &page->exciterPath, &page->tonePath, &page->flowBottomBracket, &page->dynamicsLabel })
            EXPECT_TRUE (always->isVisible());
    }
}

TEST_F (ControlPageTest, ASectionSwitchShowsItsBypassOverlayWithinOneTick)
{
    auto page = rig.makeControlPage();
    page->setBounds (0, 0, 757, 864);
    page->timerCallback();

    const std::vector<std::pair<const char*, LRFilterBankSlider<3, false>*>> sections {
        { "sctoneon", &page->sensitivityBands }, { "intoneon", &page->exciterBands }, { "outtoneon", &page->toneBands }
    };

    // Whichever tone page shows, every section's overlay follows its switch.
    for (int shownPage = 0; shownPage < 3; ++shownPage)
    {
        // Takes effect only at the next callback, which the loop below makes after its first
        // switch write. The new tone page and the first changed switch therefore reach the page in
        // the same tick.
        rig.setReal ("toneselect", (float) shownPage);

        for (const auto& [id, bands] : sections)
        {
            // Off and then on, so each section is left on and the next one is tested with the
            // others in a known state. The overlay and the display's own flag must change together
            // each time.
            rig.setReal (id, 0.0f);
            page->timerCallback();
            EXPECT_TRUE (bands->bypassOverlay.isVisible()) << id << " page " << shownPage;
            EXPECT_FALSE (bands->sectionOn);

            rig.setReal (id, 1.0f);
            page->timerCallback();
            EXPECT_FALSE (bands->bypassOverlay.isVisible()) << id << " page " << shownPage;
            EXPECT_TRUE (bands->sectionOn);
        }
    }
}

TEST_F (ControlPageTest, LearningDrivesNominalLevelAndLocksItsKnob)
{
    auto page = rig.makeControlPage();
    page->setBounds (0, 0, 757, 864);
    page->timerCallback();

    // The host hears nothing of what learning writes.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        // Counts announced changes only. JUCE calls this when a value is set with notification; a
        // plain setValue moves the parameter without calling its listeners.
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    } counter;

    // The counter listens to this parameter alone, so switching learning on and off does not add
    // to the count.
    auto& nominal = rig.parameter ("nomlvl");
    nominal.addListener (&counter);

    // The test plays the processor's part by storing levels in the field that the page reads on
    // its tick.
    auto& learned = rig.meters().learnedNominalLevelDb;
    rig.setReal ("nomlvllearn", 1.0f);

    // Not truncated to whole decibels: the value goes through the range.
    for (const float level : { -17.5f, -22.25f, -9.75f })
    {
        // The levels go down and then up, so the parameter has to follow in both directions; a
        // value that only ever rose or fell would miss one of the steps.
        learned.store (level);
        page->timerCallback();
        EXPECT_NEAR (rig.real ("nomlvl"), level, 1.0e-3f);
        // While learning runs the knob is locked in three ways: marked inactive, closed to clicks
        // for itself and its children, and with its name at half opacity.
        EXPECT_FALSE (page->nominalLevelKnob.active);

        bool self = true, children = true;
        page->nominalLevelKnob.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        // A JUCE colour keeps its alpha in eight bits, so half of it is not exact: half of 255 is
        // stored as 127 or 128, about 0.498 or 0.502. The tolerance of 0.01 covers that step.
        EXPECT_NEAR (page->nominalLevelKnob.nameLabel.findColour (juce::Label::textColourId).getFloatAlpha(),
                     page->nominalLevelKnob.getLookAndFeel().findColour (juce::Label::textColourId).getFloatAlpha() * 0.5f,
                     0.01f);
    }

    // Three learned levels have been written by now, each confirmed by reading the parameter, and
    // none was announced.
    EXPECT_EQ (counter.changes, 0);

    // Stopping keeps the last learned value and frees the knob.
    rig.setReal ("nomlvllearn", 0.0f);
    // A new level arrives after learning has stopped. It must be ignored, so the parameter stays
    // at -9.75, the last level of the loop.
    learned.store (-12.0f);
    page->timerCallback();
    EXPECT_NEAR (rig.real ("nomlvl"), -9.75f, 1.0e-3f);
    EXPECT_TRUE (page->nominalLevelKnob.active);

    // Start as false this time, the reverse of the locked check, so that the call has to set both
    // to true.
    bool self = false, children = false;
    page->nominalLevelKnob.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);

    // The counter is a local object and the parameter outlives it, so the parameter must not keep
    // a pointer to it after the test.
    nominal.removeListener (&counter);
}

TEST_F (ControlPageTest, ASchemeChangeRecoloursTheWaveformAndLearnsTick)
{
    // Declared before the parent and the page, so it is destroyed after both of them.
    CorvellLookAndFeel lookAndFeel (rig.context.uiScale);
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);

    auto page = rig.makeControlPage();
    parent.setBounds (0, 0, 757, 864);
    page->setBounds (parent.getLocalBounds());
    // As a child without a look-and-feel of its own, the page takes its colours from the parent,
    // which is how the scheme reaches it.
    parent.addAndMakeVisible (*page);

    for (int scheme = 0; scheme < CorvellLookAndFeel::numSchemes; ++scheme)
    {
        lookAndFeel.setColourScheme (scheme);
        // Setting the scheme changes the colour table only. This call goes down through the
        // children and gives those that store colours, as the waveform display does in its list,
        // the occasion to fetch them again.
        parent.sendLookAndFeelChange();

        const auto curve = lookAndFeel.findColour (CorvellLookAndFeel::curveColour1Id);
        // Guards the index in the next line, which has no meaning for an empty list.
        ASSERT_FALSE (page->waveformDisplay.colours.empty());
        EXPECT_EQ (page->waveformDisplay.colours[0], curve) << scheme;
        EXPECT_EQ (page->learnButton.findColour (juce::ToggleButton::tickColourId),
                   lookAndFeel.findColour (CorvellLookAndFeel::secondaryAccentColourId)) << scheme;

        // The page's own background is the scheme's.
        const auto image = uitest::paintComponent (*page);
        // The comparison is exact, so the corner pixel must show the plain background. The input
        // title's bounds begin at the same corner, so anything drawn there by the title would
        // change the result.
        EXPECT_EQ (image.getPixelAt (0, 0), lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId)) << scheme;
    }

    parent.removeChildComponent (page.get());
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, so the
    // parent lets go of it here.
    parent.setLookAndFeel (nullptr);
}
