/*
 * Connects the parameter set, which knows no user interface, with the pages that show it.
 * installZestrelPageBuilders registers two functions with the set's class; when called, they look
 * up parameters by index, check their kinds and pass them with the meters and the context to a new
 * page. The caller owns the page that comes back.
 */
#include "ui/editor/ZestrelPageBuilders.h"

#include "processor/ZestrelProcessorParametersDefault.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/editor/LoneUIPage.h"
#include "ui/editor/ParameterPage.h"

namespace
{
using Set = crv::Zestrel::ProcessorParametersDefault<2, false>;

// The set declares each parameter's kind in its table; a mismatch here is
// a programming error, caught in debug builds.
template <typename Kind>
Kind* parameterOf (const Set& set, Set::Index index)
{
    // The kind is checked at run time: asking for a float parameter at an index that holds a bool
    // gives null, not a pointer of the wrong type.
    auto* parameter = dynamic_cast<Kind*> (set.getParameter (index));
    jassert (parameter != nullptr);
    return parameter;
}

// The meters must not be null, since the addresses of their members are taken below.
juce::Component* buildControlPage (Set& set, crv::Zestrel::DspMeters<2>* meters, const GUIContext& context)
{
    const auto real = [&set] (Set::Index index) { return parameterOf<CorvellParameterFloat> (set, index); };
    const auto onOff = [&set] (Set::Index index) { return parameterOf<CorvellParameterBool> (set, index); };

    // The arguments count by position and most share one type, so two swapped floats, say gainDB
    // and modemorph, would still compile and put the wrong parameter on a control. Keep the order
    // in step with the page's constructor.
    return new crv::Zestrel::LoneUIPage (
        real (Set::inputlevel), real (Set::outputlevel), real (Set::gainDB), real (Set::modemorph), real (Set::mix),
        onOff (Set::autogain), real (Set::nomlvl), onOff (Set::nomlvllearn), onOff (Set::killdry),
        real (Set::rmsattack), real (Set::rmsrelease), real (Set::shape), real (Set::gate), real (Set::scfilter),
        real (Set::link), real (Set::squash), parameterOf<CorvellParameterChoice> (set, Set::toneselect),
        onOff (Set::sctoneon), onOff (Set::intoneon), onOff (Set::outtoneon), real (Set::sclvllow),
        real (Set::sclvlmid), real (Set::sclvlhigh), real (Set::inlvllow), real (Set::inlvlmid), real (Set::inlvlhigh),
        real (Set::outlvllow), real (Set::outlvlmid), real (Set::outlvlhigh), real (Set::outxflow),
        real (Set::outxfhigh),
        &meters->inputPeak, &meters->inputRms, &meters->reduction, &meters->outputReduction, &meters->outputPeak,
        &meters->outputRms, &meters->curveDrive, &meters->curveShape, &meters->curveOrder,
        &meters->curveGateThreshold, &meters->waveform, &meters->learnedNominalLevelDb, context);
}

juce::Component* buildParameterPage (Set& set, crv::Zestrel::DspMeters<2>* meters, const GUIContext& context)
{
    const auto real = [&set] (Set::Index index) { return parameterOf<CorvellParameterFloat> (set, index); };

    // Unlike the control page, this one takes the meters as a whole.
    return new crv::Zestrel::ParameterPage (real (Set::gainDB), real (Set::modemorph), real (Set::rmsattack),
                                            real (Set::rmsrelease), real (Set::shape), real (Set::scfilter),
                                            real (Set::mix), meters, context);
}
} // namespace

void installZestrelPageBuilders()
{
    // Both functions have the same signature, so the compiler won't notice if they are swapped:
    // the control page's builder goes first.
    Set::setPageBuilders (&buildControlPage, &buildParameterPage);
}
