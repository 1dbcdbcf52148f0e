/*
 * Assembles one page of controls, meters and curve displays on the parameters and display channels
 * handed in, then keeps the parts that depend on parameters in step. The constructor connects and
 * stacks the children, by default each in front of those before it. From then on a timer polls: it
 * switches the bypass overlays of the tone sections, has showTonePage swap the visible section,
 * and during learning writes the measured level into the nominal level parameter and locks its
 * knob. The tick reads through raw pointers, so what they point at must outlive the page.
 */
#include "ui/editor/LoneUIPage.h"

#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/displays/ParameterRealValue.h"

#include <array>
#include <cmath>
#include <utility>

namespace crv::Zestrel
{
namespace
{
// Section titles: fixed, centred, bold text that the pointer goes through.
void giveTitleTreatment (CorvellLabel& label)
{
    // With no border the text is centred in the label's full area.
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setEditable (false, false, false);
    label.setWantsKeyboardFocus (false);
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);
    // withTypefaceStyle returns a changed copy, so the font has to be set back on the label; its
    // height stays as it was.
    label.setFont (label.getFont().withTypefaceStyle ("Bold"));
}

// For titles that change only their weight: borders, justification and mouse handling stay as the
// label set them, unlike in giveTitleTreatment.
void makeBold (CorvellLabel& label)
{
    label.setFont (label.getFont().withTypefaceStyle ("Bold"));
}

void nameKnob (MacroPatchKnob& macro, const juce::String& labelText, const juce::String& caption,
               const juce::String& tooltip)
{
    macro.setNames (labelText, caption);
    // JUCE asks the component under the pointer for its tooltip, so the text goes on the inner
    // knob and not on the component around it.
    macro.knob->setTooltip (tooltip);
}

// One meter column per channel the processor runs, never more than the
// meter record holds.
int channelCount (int processorChannels, const std::vector<DisplayChannelDB>& channels)
{
    // With a record of two channels, a processor running six gets 2 columns and a mono one gets 1.
    // The result never exceeds the size of the vector passed in, so it can bound an index into it.
    return juce::jlimit (0, (int) channels.size(), processorChannels);
}

// Reads a switch parameter, which must not be null, as on from 0.5 upwards. Relaxed order is
// enough because the value is used by itself and no other data is read on the strength of it.
bool isOn (const CorvellParameter* parameter)
{
    return parameter->value.load (std::memory_order_relaxed) >= 0.5f;
}
} // namespace

LoneUIPage::LoneUIPage (CorvellParameterFloat* inputLevel, CorvellParameterFloat* outputLevel, CorvellParameterFloat* gainDB,
                        CorvellParameterFloat* modeMorph, CorvellParameterFloat* mix, CorvellParameterBool* autoGain,
                        CorvellParameterFloat* nomLvl, CorvellParameterBool* nomLvlLearn, CorvellParameterBool* killDry,
                        CorvellParameterFloat* rmsAttack, CorvellParameterFloat* rmsRelease, CorvellParameterFloat* shape,
                        CorvellParameterFloat* gate, CorvellParameterFloat* scFilter, CorvellParameterFloat* link,
                        CorvellParameterFloat* squash, CorvellParameterChoice* toneSelectParameter,
                        CorvellParameterBool* scToneOn, CorvellParameterBool* inToneOn, CorvellParameterBool* outToneOn,
                        CorvellParameterFloat* scLvlLow, CorvellParameterFloat* scLvlMid, CorvellParameterFloat* scLvlHigh,
                        CorvellParameterFloat* inLvlLow, CorvellParameterFloat* inLvlMid, CorvellParameterFloat* inLvlHigh,
                        CorvellParameterFloat* outLvlLow, CorvellParameterFloat* outLvlMid, CorvellParameterFloat* outLvlHigh,
                        CorvellParameterFloat* outXfLow, CorvellParameterFloat* outXfHigh,
                        std::vector<DisplayChannelDB>* inputPeak, std::vector<DisplayChannelDB>* inputRms,
                        DisplayChannelDB* gainReduction, DisplayChannelDB* mixedGainReduction,
                        std::vector<DisplayChannelDB>* outputPeak, std::vector<DisplayChannelDB>* outputRms,
                        DisplayChannel* curveChannel1, DisplayChannel* curveChannel2, DisplayChannel* curveChannel3,
                        DisplayChannel* curveChannel4, DisplayChannelDB* waveformLevel,
                        std::atomic<float>* learnedLevelDb, const GUIContext& context)
    : nominalLevel (nomLvl),
      nominalLevelLearn (nomLvlLearn),
      toneSelect (toneSelectParameter),
      sensitivityOn (scToneOn),
      exciterOn (inToneOn),
      toneOn (outToneOn),
      learnedLevel (learnedLevelDb),
      uiScale (context.uiScale),
      inputMeter (0, context.timerSource, context.uiScale),
      outputMeter (1, context.timerSource, context.uiScale),
      inputGainKnob (inputLevel, context.timerSource, context.uiScale),
      outputGainKnob (outputLevel, context.timerSource, context.uiScale),
      inputTitle ("INPUT", "INPUT", context.uiScale),
      outputTitle ("OUTPUT", "OUTPUT", context.uiScale),
      levelDetectorTitle ("LEVEL DETECTOR", "LEVEL DETECTOR", context.uiScale),
      curveTitle ("CURVE", "CURVE", context.uiScale),
      radar (gainDB, modeMorph, mix, context),
      compensateButton (autoGain, context.timerSource, context.uiScale),
      nominalLevelKnob (nomLvl, context, "NOM LVL"),
      learnButton (nomLvlLearn, context.timerSource, context.uiScale),
      muteDryButton (killDry, context.timerSource, context.uiScale),
      attackKnob (rmsAttack, context.timerSource, context.uiScale, context.page, context.midiLearn, 1),
      releaseKnob (rmsRelease, context.timerSource, context.uiScale, context.page, context.midiLearn, 1),
      antiPumpKnob (scFilter, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      linkKnob (link, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      shapeKnob (shape, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      gateKnob (gate, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      squashKnob (squash, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      mixKnob (mix, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      sensitivitySelector (toneSelectParameter, 0, toneSelectParameter->getNumSteps(), context.timerSource, context.uiScale),
      exciterSelector (toneSelectParameter, 1, toneSelectParameter->getNumSteps(), context.timerSource, context.uiScale),
      dynamicsLabel ("DYNAMICS PROCESSOR", "DYNAMICS PROCESSOR", context.uiScale),
      toneSelector (toneSelectParameter, 2, toneSelectParameter->getNumSteps(), context.timerSource, context.uiScale),
      sensitivityTitle ("SENSITIVITY", "SENSITIVITY", context.uiScale),
      sensitivitySwitch (scToneOn, context.timerSource),
      exciterTitle ("INPUT EXCITER", "INPUT EXCITER", context.uiScale),
      exciterSwitch (inToneOn, context.timerSource),
      toneTitle ("OUTPUT TONE", "OUTPUT TONE", context.uiScale),
      toneSwitch (outToneOn, context.timerSource),
      sensitivityBands (outXfLow, outXfHigh, context, scLvlLow, scLvlMid, scLvlHigh),
      exciterBands (outXfLow, outXfHigh, context, inLvlLow, inLvlMid, inLvlHigh),
      toneBands (outXfLow, outXfHigh, context, outLvlLow, outLvlMid, outLvlHigh),
      sensitivityPath (&sensitivityBands, context),
      exciterPath (&exciterBands, context),
      tonePath (&toneBands, context),
      waveformDisplay (context),
      curveDisplay (context)
{
    for (auto* line : { &inputDivider, &outputDivider, &detectorDivider, &curveDivider, &compensateLine })
        line->fade = 0.5f;

    learnLine.fade = 0.5f;
    selectorDivider.fade = 0.25f;

    compensateBracket.style = Bracket::openBottom;
    compensateBracket.fade = 0.5f;

    // Only one of the sensitivity, exciter and tone brackets shows at a time, but all are styled
    // here, so a change of tone page has nothing but visibility to switch.
    const std::pair<Bracket*, int> flowBrackets[] = { { &flowTopBracket, Bracket::openTop },
                                                      { &flowStemBracket, Bracket::stepDown },
                                                      { &sensitivityBracket, Bracket::stepDown },
                                                      { &exciterBracket, Bracket::stepDown },
                                                      { &toneBracket, Bracket::stepUp },
                                                      { &flowBottomBracket, Bracket::openBottom } };

    for (const auto& [bracket, style] : flowBrackets)
    {
        bracket->style = style;
        bracket->fade = 0.25f;
    }

    arrowIn.direction = ArrowComponent::right;
    arrowOut.direction = ArrowComponent::right;

    // The knobs receive MIDI learn through their constructors, while these buttons take it as a
    // field. A button missing from this list would still build, but would keep the field's
    // default.
    compensateButton.midiLearn = context.midiLearn;
    learnButton.midiLearn = context.midiLearn;
    muteDryButton.midiLearn = context.midiLearn;

    // Without a processor two channels each way are assumed. The counts are read once, so a
    // channel layout that changes later does not add or remove meter columns on an existing page.
    const int inputChannels = context.processor != nullptr ? context.processor->getTotalNumInputChannels() : 2;
    const int outputChannels = context.processor != nullptr ? context.processor->getTotalNumOutputChannels() : 2;

    // Input column.
    addAndMakeVisible (inputDivider);
    addAndMakeVisible (inputMeter);

    // Peak and RMS of a channel share column i and are told apart by the third argument, 0 or 1.
    // The count is checked against the peak vector only, so the RMS vector must be at least as
    // long. The meter receives addresses of vector elements, so neither vector may be resized
    // while the meter uses them.
    for (int i = 0; i < channelCount (inputChannels, *inputPeak); ++i)
    {
        inputMeter.addChannel (&(*inputPeak)[(size_t) i], i, 0, 0, 0);
        inputMeter.addChannel (&(*inputRms)[(size_t) i], i, 1, 0, 0);
    }

    addAndMakeVisible (inputTitle);
    giveTitleTreatment (inputTitle);
    addAndMakeVisible (inputGainKnob);
    inputGainKnob.decimals = 1;
    inputGainKnob.setTooltip ("Overall Input Gain");

    // Output column: the reduction as heard after the mix left of the
    // channels.
    addAndMakeVisible (outputDivider);
    addAndMakeVisible (outputMeter);

    // The columns are shifted by one to keep column 0 free for the gain reduction added after the
    // loop: a stereo output uses columns 1 and 2.
    for (int i = 0; i < channelCount (outputChannels, *outputPeak); ++i)
    {
        outputMeter.addChannel (&(*outputPeak)[(size_t) i], i + 1, 0, 0, 0);
        outputMeter.addChannel (&(*outputRms)[(size_t) i], i + 1, 1, 0, 0);
    }

    outputMeter.addChannel (mixedGainReduction, 0, 0, 1, 3);

    addAndMakeVisible (outputTitle);
    giveTitleTreatment (outputTitle);
    addAndMakeVisible (outputGainKnob);
    outputGainKnob.decimals = 1;
    outputGainKnob.setTooltip ("Overall Output Gain");

    // Level detector over its waveform.
    addAndMakeVisible (levelDetectorTitle);
    giveTitleTreatment (levelDetectorTitle);
    levelDetectorTitle.setTooltip ("These parameters are for the level detector and effect the compression and limting only.");

    addAndMakeVisible (detectorDivider);
    addAndMakeVisible (waveformDisplay);
    // The source has to be added before its fill style is set, because setFillStyle does nothing
    // for an index that is not in the list yet. The colour is handed over as a value, which is why
    // lookAndFeelChanged sets it again.
    waveformDisplay.addSourceLocked (waveformLevel, getLookAndFeel().findColour (CorvellLookAndFeel::curveColour1Id));
    // Quieter values are drawn at the bottom edge, so a signal that stays below -80 leaves the
    // picture unchanged and causes no repaint. The 6 leaves headroom above 0.
    waveformDisplay.setRange (-80.0f, 6.0f);
    // Style 4 is the gradient area with the line on its top edge.
    waveformDisplay.setFillStyle (0, 4);

    addAndMakeVisible (attackKnob);
    nameKnob (attackKnob, {}, {}, "Shorter times squish the transients, longer times let more transient attack through.");
    addAndMakeVisible (releaseKnob);
    nameKnob (releaseKnob, {}, {}, "Shorter times give a pumping and breathing effect, longer times give smoother compression.");
    addAndMakeVisible (antiPumpKnob);
    nameKnob (antiPumpKnob, "ANTI\n PUMP", "ANTI PUMP",
              "Filter in the sidechain of the compressor, steers bass away from the compression into the distortion "
              "to reduce pumping artifacts.");
    addAndMakeVisible (linkKnob);
    nameKnob (linkKnob, "LINK", "LINK", "Link the left and right channels of the compression by the percentage set.");
    addAndMakeVisible (mixKnob);
    // The Radar was given the same mix parameter, so the two controls work on one value.
    nameKnob (mixKnob, "MIX", "MIX",
              "Mixes the input with the effected signal. If this were a compressor this would be the RATIO control.");
    mixKnob.knob->nameLabel.setFontHeight (60.0f);

    // Mix column.
    addAndMakeVisible (compensateLine);
    addAndMakeVisible (compensateBracket);
    addAndMakeVisible (learnLine);
    addAndMakeVisible (compensateButton);
    compensateButton.setButtonText ("COMPENSATE GAIN");
    compensateButton.setTooltip ("Adjusts the level of the WET signal to maintain the nominal level. This gives a "
                                 "consistent output and MIX. The nominal level can be set by NOM LVL, or learned by "
                                 "the LEARN button.");

    addAndMakeVisible (nominalLevelKnob);
    nominalLevelKnob.captionShownWithValue = false;
    nominalLevelKnob.nameLabel.setFontHeight (12.0f);
    nominalLevelKnob.decimals = 1;
    // The knob already has a text from its construction, and assigning the fields above does not
    // rebuild it, so it is refreshed once they are set.
    nominalLevelKnob.updateValueText();
    nominalLevelKnob.setTooltip ("Sets the expected nominal RMS level of the input audio. Setting this correctly will "
                                 "help the COMPENSATE GAIN button work as intended. Use the LEARN button to set this "
                                 "automatically.");

    addAndMakeVisible (learnButton);
    learnButton.setButtonText ("LEARN");
    learnButton.setTooltip ("Learns the nominal level of your input and sets the NOM LVL knob. Engage and play the "
                            "loudest section of your audio. When the NOM LVL knob has settled press again to lock in "
                            "the setting.");
    addAndMakeVisible (muteDryButton);
    muteDryButton.setButtonText ("MUTE DRY");
    muteDryButton.setTooltip ("Mute the dry input to the mix control so that you can hear the effected signal at the "
                              "\"MIX\" volume. This allows you to hear only the effect that you're adding.");

    // Curve section over its transfer curve, which lies behind everything.
    addAndMakeVisible (curveTitle);
    giveTitleTreatment (curveTitle);
    curveTitle.setTooltip ("This same curve is applied to all \"modes\", COMPRESS, LIMIT, and OVERDRIVE, so these "
                           "control effect the output no matter what.");

    addAndMakeVisible (curveDivider);
    // Index 0 inserts the display behind every child added so far. Later children are added
    // without an index and go to the front, so it stays at the back and the knobs over it get the
    // mouse first.
    addAndMakeVisible (curveDisplay, 0);

    for (auto* channel : { curveChannel1, curveChannel2, curveChannel3, curveChannel4 })
        curveDisplay.addSourceLocked (channel);

    curveDisplay.setRange (0.0f, 1.0f);

    addAndMakeVisible (shapeKnob);
    nameKnob (shapeKnob, "SHAPE", "SHAPE",
              "Changes the curve shape, more SHAPE gives it a harder knee and adds more \"snap\" or \"bite.\"");
    addAndMakeVisible (gateKnob);
    nameKnob (gateKnob, "GATE", "GATE",
              "Center clips the curve giving a gate-like effect. On the COMPRESS side this will sound quite like a "
              "gate or an expander, closer to the OVERDRIVE side it will have a familiar fuzz sound.");
    addAndMakeVisible (squashKnob);
    nameKnob (squashKnob, "SQUASH", "SQUASH",
              "Puts downward pressure on the flat part of the curve leading to an audibly \"overcompressed\" sound on "
              "either the COMPRESS side or the OVERDRIVE side.");

    // Signal-flow row.
    addAndMakeVisible (flowTopBracket);
    addAndMakeVisible (flowStemBracket);
    // All three selectors work on the one toneSelect parameter, with the values 0, 1 and 2 given
    // in the initialisers. The same numbers index the groups in showTonePage, so the two orders
    // must stay matched.
    addAndMakeVisible (sensitivitySelector);
    sensitivitySelector.setButtonText ("SENSITIVITY");
    sensitivitySelector.setTooltip ("Tone controls for the DYNAMICS PROCESSOR's sidechain input. Boosting makes the "
                                    "dynamics processor more sensitive, cutting less sensitive. You can set frequency "
                                    "and level.");
    addAndMakeVisible (selectorDivider);
    addAndMakeVisible (exciterSelector);
    exciterSelector.setButtonText ("INPUT EXCITER");
    exciterSelector.setTooltip ("Tone controls for the WET INPUT only, so you can overdrive the DYNAMICS PROCESSOR. "
                                "You can set frequency and level.");
    addAndMakeVisible (arrowIn);
    addAndMakeVisible (dynamicsLabel);
    addAndMakeVisible (arrowOut);
    addAndMakeVisible (toneSelector);
    toneSelector.setButtonText ("OUTPUT TONE");
    toneSelector.setTooltip ("Tone controls for the WET output only allowing you to change the EQ of the sound. You "
                             "can set frequency and level.");

    // addChildComponent adds a component without showing it. Of the three tone brackets only the
    // output one starts visible, in agreement with the titles, switches and bands below.
    addChildComponent (sensitivityBracket);
    addChildComponent (exciterBracket);
    addAndMakeVisible (toneBracket);
    addAndMakeVisible (flowBottomBracket);

    // Tone sections: construction leaves the output tone showing; the first
    // tick follows "toneselect".
    addChildComponent (sensitivityTitle);
    makeBold (sensitivityTitle);
    addChildComponent (sensitivitySwitch);
    sensitivitySwitch.setTooltip ("Turn the sidechain SENSITIVITY controls on or off.");
    addChildComponent (exciterTitle);
    makeBold (exciterTitle);
    addChildComponent (exciterSwitch);
    exciterSwitch.setTooltip ("Turn the INPUT EXCITER EQ on or off.");
    addAndMakeVisible (toneTitle);
    makeBold (toneTitle);
    addAndMakeVisible (toneSwitch);
    toneSwitch.setTooltip ("Turn the OUTPUT TONE on or off.");

    addChildComponent (sensitivityBands);
    addChildComponent (exciterBands);
    addAndMakeVisible (toneBands);
    // The three paths are not among the groups of showTonePage, so they stay visible whichever
    // tone page is selected.
    addAndMakeVisible (sensitivityPath);
    addAndMakeVisible (exciterPath);
    addAndMakeVisible (tonePath);

    // The Radar last, on top of everything.
    addAndMakeVisible (radar);
    // This is the plain reduction; the output meter was given mixedGainReduction, so the two can
    // show different amounts.
    radar.addSource (gainReduction);

    // This gives about twenty ticks a second, started once all children exist. JUCE runs the
    // callback on the message thread, where components may be changed.
    startTimer (50);
}

LoneUIPage::~LoneUIPage()
{
    // Stops the ticks before the members that the callback uses are destroyed.
    stopTimer();
}

// Makes the four parts of one tone section visible and hides those of the other two. A page
// outside 0 to 2 matches no group and hides all of them. Storing the page keeps the timer from
// calling again until the parameter moves.
void LoneUIPage::showTonePage (int page)
{
    tonePage = page;

    // A row's index is its page number: page 1 shows the four exciter parts and hides the other
    // eight. A part of a section that is missing here would keep its visibility across page
    // changes.
    const std::array<std::array<juce::Component*, 4>, 3> groups { {
        { &sensitivityBracket, &sensitivityBands, &sensitivitySwitch, &sensitivityTitle },
        { &exciterBracket, &exciterBands, &exciterSwitch, &exciterTitle },
        { &toneBracket, &toneBands, &toneSwitch, &toneTitle },
    } };

    for (size_t group = 0; group < groups.size(); ++group)
        for (auto* member : groups[group])
            member->setVisible ((int) group == page);
}

// Polling lets a parameter be changed on any thread, by host automation for example, while the
// components are touched only here on the message thread. Each step compares with the state
// applied last, so an idle tick changes nothing; only learning writes on every tick.
void LoneUIPage::timerCallback()
{
    // Each band display draws its bypass overlay while its section is off,
    // whether or not its tone page shows.
    const std::pair<CorvellParameterBool*, LRFilterBankSlider<3, false>*> sections[] = {
        { exciterOn, &exciterBands }, { toneOn, &toneBands }, { sensitivityOn, &sensitivityBands }
    };

    for (const auto& [parameter, bands] : sections)
    {
        const bool on = isOn (parameter);

        // The overlay is touched only when sectionOn changes, so the two have to start out as
        // opposites.
        if (on != bands->sectionOn)
        {
            bands->sectionOn = on;
            bands->bypassOverlay.setVisible (! on);
        }
    }

    // Rounding instead of truncating keeps a value such as 1.9999 on page 2; a plain cast would
    // give page 1.
    const int page = (int) std::nearbyint (toneSelect->value.load (std::memory_order_relaxed));

    // A page equal to tonePage is skipped, so the stored number must agree with the section that
    // is actually visible, also at the start.
    if (page != tonePage)
        showTonePage (page);

    // While learning, the measured level drives the knob's parameter; the
    // host is not told, as the value is a measurement, not an edit.
    const bool learning = isOn (nominalLevelLearn);

    // When learning ends nothing puts the earlier value back, so the parameter keeps the last
    // level written here.
    if (learning)
        setParameterRealValue (nominalLevel, false, learnedLevel->load (std::memory_order_relaxed));

    // True when the knob is active during learning or inactive outside it. While learning, both
    // mouse flags go off, so neither the knob nor its children take a drag that the next tick
    // would overwrite.
    if (nominalLevelKnob.active != ! learning)
    {
        nominalLevelKnob.setActive (! learning);
        nominalLevelKnob.setInterceptsMouseClicks (! learning, ! learning);
    }
}

void LoneUIPage::lookAndFeelChanged()
{
    // Changes the first source only, which is the one source this page adds.
    waveformDisplay.setColour (getLookAndFeel().findColour (CorvellLookAndFeel::curveColour1Id));
    // The tick colour is set nowhere else on the page, so it takes effect with the first
    // look-and-feel change the page receives.
    learnButton.setColour (juce::ToggleButton::tickColourId, findColour (CorvellLookAndFeel::secondaryAccentColourId));
}

void LoneUIPage::paint (juce::Graphics& g)
{
    // JUCE paints children after their parent, so this fill lies even behind the curve display.
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}
} // namespace crv::Zestrel
