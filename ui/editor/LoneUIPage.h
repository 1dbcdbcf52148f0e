#pragma once

#include "dsp/DisplayChannel.h"
#include "dsp/DisplayChannelDB.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/FilledRadioButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/HorizontalLine.h"
#include "ui/controls/LabelKnob.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/ParameterToggleButton.h"
#include "ui/controls/VerticalLine.h"
#include "ui/displays/Bracket.h"
#include "ui/displays/DistortionCurveOGL.h"
#include "ui/displays/LRFilterBankSlider.h"
#include "ui/displays/RadarSlider.h"
#include "ui/displays/TickMeter.h"
#include "ui/displays/WaveformDisplayOGL.h"
#include "ui/editor/ArrowComponent.h"
#include "ui/editor/MacroPatchKnob.h"
#include "ui/editor/PathDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

class CorvellParameterBool;
class CorvellParameterChoice;
class CorvellParameterFloat;
class GUIContext;

namespace crv::Zestrel
{
// The panel with every control and display of the effect: the Radar, the
// input and output meters with their gain knobs, the level detector over
// its waveform, the mix column with nominal-level learning, the curve
// section over its transfer curve, the signal-flow row and the three tone
// sections, one shown at a time.
//
// Its own 50 ms timer follows what the children cannot: which tone section
// "toneselect" shows, the sections' on/off switches (the bands' bypass
// overlays), and, while learning, the measured level into "nomlvl".
//
// The context and the meter record must outlive the page; the page never
// adds or removes children after construction, it only shows and hides them.
class LoneUIPage : public juce::Component,
                   public juce::Timer
{
public:
    LoneUIPage (CorvellParameterFloat* inputLevel, CorvellParameterFloat* outputLevel, CorvellParameterFloat* gainDB,
                CorvellParameterFloat* modeMorph, CorvellParameterFloat* mix, CorvellParameterBool* autoGain,
                CorvellParameterFloat* nomLvl, CorvellParameterBool* nomLvlLearn, CorvellParameterBool* killDry,
                CorvellParameterFloat* rmsAttack, CorvellParameterFloat* rmsRelease, CorvellParameterFloat* shape,
                CorvellParameterFloat* gate, CorvellParameterFloat* scFilter, CorvellParameterFloat* link,
                CorvellParameterFloat* squash, CorvellParameterChoice* toneSelect, CorvellParameterBool* scToneOn,
                CorvellParameterBool* inToneOn, CorvellParameterBool* outToneOn, CorvellParameterFloat* scLvlLow,
                CorvellParameterFloat* scLvlMid, CorvellParameterFloat* scLvlHigh, CorvellParameterFloat* inLvlLow,
                CorvellParameterFloat* inLvlMid, CorvellParameterFloat* inLvlHigh, CorvellParameterFloat* outLvlLow,
                CorvellParameterFloat* outLvlMid, CorvellParameterFloat* outLvlHigh, CorvellParameterFloat* outXfLow,
                CorvellParameterFloat* outXfHigh,
                std::vector<DisplayChannelDB>* inputPeak, std::vector<DisplayChannelDB>* inputRms,
                DisplayChannelDB* gainReduction, DisplayChannelDB* mixedGainReduction,
                std::vector<DisplayChannelDB>* outputPeak, std::vector<DisplayChannelDB>* outputRms,
                DisplayChannel* curveChannel1, DisplayChannel* curveChannel2, DisplayChannel* curveChannel3,
                DisplayChannel* curveChannel4, DisplayChannelDB* waveformLevel, std::atomic<float>* learnedLevel,
                const GUIContext& context);
    ~LoneUIPage() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    CorvellParameterFloat* const nominalLevel;
    CorvellParameterBool* const nominalLevelLearn;
    CorvellParameterChoice* const toneSelect;
    CorvellParameterBool* const sensitivityOn;
    CorvellParameterBool* const exciterOn;
    CorvellParameterBool* const toneOn;
    // Written by the audio thread, loaded on each tick.
    std::atomic<float>* const learnedLevel;
    CorvellParameterFloat* const uiScale;

    VerticalLine inputDivider;
    VerticalLine outputDivider;
    TickMeter inputMeter;
    TickMeter outputMeter;
    MiniLabelKnob inputGainKnob;
    MiniLabelKnob outputGainKnob;
    CorvellLabel inputTitle;
    CorvellLabel outputTitle;
    CorvellLabel levelDetectorTitle;
    CorvellLabel curveTitle;
    VerticalLine detectorDivider;
    VerticalLine curveDivider;
    RadarSlider radar;
    FilledToggleButton compensateButton;
    VerticalLine compensateLine;
    Bracket compensateBracket;
    LabelKnob nominalLevelKnob;
    HorizontalLine learnLine;
    FilledToggleButton learnButton;
    FilledToggleButton muteDryButton;
    MacroPatchKnob attackKnob;
    MacroPatchKnob releaseKnob;
    MacroPatchKnob antiPumpKnob;
    MacroPatchKnob linkKnob;
    MacroPatchKnob shapeKnob;
    MacroPatchKnob gateKnob;
    MacroPatchKnob squashKnob;
    MacroPatchKnob mixKnob;
    Bracket flowTopBracket;
    Bracket flowStemBracket;
    FilledRadioButton sensitivitySelector;
    VerticalLine selectorDivider;
    FilledRadioButton exciterSelector;
    ArrowComponent arrowIn;
    CorvellLabel dynamicsLabel;
    ArrowComponent arrowOut;
    FilledRadioButton toneSelector;
    Bracket sensitivityBracket;
    Bracket exciterBracket;
    Bracket toneBracket;
    Bracket flowBottomBracket;
    // 0 sensitivity, 1 exciter, 2 tone.
    int tonePage = 2;
    CorvellLabel sensitivityTitle;
    ParameterToggleButton sensitivitySwitch;
    CorvellLabel exciterTitle;
    ParameterToggleButton exciterSwitch;
    CorvellLabel toneTitle;
    ParameterToggleButton toneSwitch;
    LRFilterBankSlider<3, false> sensitivityBands;
    LRFilterBankSlider<3, false> exciterBands;
    LRFilterBankSlider<3, false> toneBands;
    PathDisplay sensitivityPath;
    PathDisplay exciterPath;
    PathDisplay tonePath;
    WaveformDisplayOGL waveformDisplay;
    DistortionCurveOGL curveDisplay;

    // The smallest width or height the last layout asked of any child.
    // Every length is clamped to what remains, so it never drops below 0
    // (the framework would quietly turn a negative size into 0 and hide
    // the mistake).
    int smallestRequestedSize = 0;

private:
    void showTonePage (int page);
    void place (juce::Component&, int x, int y, int width, int height);
    void place (juce::Component&, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoneUIPage)
};
} // namespace crv::Zestrel
