#pragma once

// The level displays as the control and parameter pages wire them, on one
// component: the input and output tick meters (the output with its
// reduction column), mini meters in both orientations and the waveform,
// all reading one meter record.

#include "dsp/DspMeters.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/displays/MiniTickMeter.h"
#include "ui/displays/TickMeter.h"
#include "ui/displays/WaveformDisplayOGL.h"

namespace metertest
{
class MeterHarness : public juce::Component
{
public:
    // The displays tick on the context's timer source and follow its
    // "uiscale".
    MeterHarness (crv::Zestrel::DspMeters<2>& meters, const GUIContext& context)
        : scale (context.uiScale->value.load()),
          input (0, context.timerSource, context.uiScale),
          output (1, context.timerSource, context.uiScale),
          miniInput (context.timerSource, context.uiScale),
          miniOutput (context.timerSource, context.uiScale),
          miniAcross (context.timerSource, context.uiScale),
          miniReductionAcross (context.timerSource, context.uiScale),
          waveform (context)
    {
        setOpaque (true);

        for (int c = 0; c < 2; ++c)
        {
            input.addChannel (&meters.inputPeak[(size_t) c], c, 0, 0, 0);
            input.addChannel (&meters.inputRms[(size_t) c], c, 1, 0, 0);
            output.addChannel (&meters.outputPeak[(size_t) c], c + 1, 0, 0, 0);
            output.addChannel (&meters.outputRms[(size_t) c], c + 1, 1, 0, 0);
        }

        output.addChannel (&meters.outputReduction, 0, 0, 1, 3);

        miniInput.addChannel (&meters.inputPeak[0], 0, 0, 0);
        miniInput.addChannel (&meters.inputPeak[1], 1, 0, 0);
        miniOutput.addChannel (&meters.reduction, 0, 1, 3);
        miniOutput.addChannel (&meters.outputPeak[0], 1, 0, 0);
        miniOutput.addChannel (&meters.outputPeak[1], 2, 0, 0);
        miniAcross.addChannel (&meters.inputPeak[0], 0, 3, 0);
        miniAcross.addChannel (&meters.inputPeak[1], 1, 3, 0);
        miniReductionAcross.addChannel (&meters.reduction, 0, 2, 3);
        miniReductionAcross.addChannel (&meters.outputPeak[0], 1, 0, 0);

        waveform.addSourceLocked (&meters.waveform, juce::Colours::white);
        waveform.setRange (-80.0f, 6.0f);
        waveform.setFillStyle (0, 4);

        // The waveform lies behind the level displays, as on the page.
        addAndMakeVisible (waveform);

        for (juce::Component* meter : { (juce::Component*) &input, (juce::Component*) &output, (juce::Component*) &miniInput,
                                        (juce::Component*) &miniOutput, (juce::Component*) &miniAcross,
                                        (juce::Component*) &miniReductionAcross })
            addAndMakeVisible (meter);

        // The tick meters and the waveform follow the UI scale, the mini
        // meters keep their pixel sizes.
        input.setBounds (r (10), r (10), r (80), r (400));
        output.setBounds (r (100), r (10), r (110), r (400));
        waveform.setBounds (r (220), r (10), r (400), r (120));
        miniInput.setBounds (r (230), r (150), 60, 212);
        miniOutput.setBounds (r (230) + 70, r (150), 80, 212);
        miniAcross.setBounds (r (400), r (150), 240, 52);
        miniReductionAcross.setBounds (r (400), r (150) + 62, 240, 52);

        setSize (r (640), r (420));
    }

    void lookAndFeelChanged() override { waveform.setColour (findColour (CorvellLookAndFeel::curveColour1Id)); }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }

    const float scale;
    TickMeter input;
    TickMeter output;
    MiniTickMeter miniInput;
    MiniTickMeter miniOutput;
    MiniTickMeter miniAcross;
    MiniTickMeter miniReductionAcross;
    WaveformDisplayOGL waveform;

private:
    int r (int v) const { return (int) ((float) v * scale); }
};
} // namespace metertest
