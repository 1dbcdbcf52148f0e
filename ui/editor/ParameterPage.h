#pragma once

#include "dsp/DspMeters.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/LabelKnob.h"
#include "ui/displays/MiniTickMeter.h"
#include "ui/editor/MacroPatchKnob.h"
#include "ui/editor/Shadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;
class GUIContext;

namespace crv::Zestrel
{
// A compact, self-contained view of the effect: one row of the main
// parameters between two small meters, over a soft shadow, tinted by the
// accent colour. Its knobs and meters follow the editor's timer source; the
// page itself has no timer. The meter record and the context must outlive it.
class ParameterPage : public juce::Component
{
public:
    ParameterPage (CorvellParameterFloat* gainDB, CorvellParameterFloat* modeMorph, CorvellParameterFloat* rmsAttack,
                   CorvellParameterFloat* rmsRelease, CorvellParameterFloat* shape, CorvellParameterFloat* scFilter,
                   CorvellParameterFloat* mix, DspMeters<2>* meters, const GUIContext& context);
    ~ParameterPage() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    Shadow shadow;
    CorvellLabel title;
    MacroPatchKnob gainKnob;
    MacroPatchKnob morphKnob;
    LabelKnob attackKnob;
    LabelKnob releaseKnob;
    MacroPatchKnob shapeKnob;
    MacroPatchKnob scFilterKnob;
    MacroPatchKnob mixKnob;
    MiniTickMeter inputMeter;
    MiniTickMeter outputMeter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPage)
};
} // namespace crv::Zestrel
