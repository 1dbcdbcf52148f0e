#pragma once

#include "dsp/ZestrelProcessorParameters.h"
#include "processor/parameters/ParameterDefinition.h"

#include <array>
#include <memory>

class CorvellParameter;
class CorvellParameterBool;

namespace crv::Zestrel
{
template <int NumChannels, bool Variant>
class ProcessorParametersDefault;

// The effect's 31 parameters: creates them for the processor and turns their
// current values into the DSP record the kernel reads, so the signal
// processing never sees a parameter object.
//
// The parameter objects are created here and owned here only until
// addParameters moves them into the processor's layout; from then on the
// processor owns them and the set keeps plain pointers, valid for the
// processor's life.
template <>
class ProcessorParametersDefault<2, false> final : public ProcessorParameters<2>
{
public:
    static constexpr int numParameters = 31;

    // Positions in the table, which is also the order of creation, of the
    // processor's parameter list and of getParameters.
    enum Index
    {
        gainDB,
        modemorph,
        mix,
        autogain,
        nomlvl,
        nomlvllearn,
        killdry,
        rmsattack,
        rmsrelease,
        scfilter,
        link,
        shape,
        gate,
        squash,
        outxflow,
        outxfhigh,
        sctoneon,
        sclvllow,
        sclvlmid,
        sclvlhigh,
        intoneon,
        inlvllow,
        inlvlmid,
        inlvlhigh,
        outtoneon,
        outlvllow,
        outlvlmid,
        outlvlhigh,
        toneselect,
        inputlevel,
        outputlevel
    };

    // activeParameter: the processor's common on/off switch, read when the
    // record is filled; it may be null, which counts as on.
    explicit ProcessorParametersDefault (CorvellParameterBool* activeParameter);
    ~ProcessorParametersDefault() override;

    void createParameters (const juce::String& prefix) override;
    void addParameters (ParameterLayout& layout) override;
    void fillDspParameters (DspParameters<2>& record, const SignalInfo& signalInfo, float sampleRate) override;
    juce::Component* createParameterPage (const juce::String& name, DspMeters<2>* meters, const GUIContext& context) override;
    juce::Component* createUIPage (const juce::String& name, DspMeters<2>* meters, const GUIContext& context) override;

    // The pages are the editor's, a layer above this one, so the editor
    // installs their builders before it asks for a page; until then both
    // page factories answer null. The caller owns what a builder returns.
    using PageBuilder = juce::Component* (*) (ProcessorParametersDefault& set, DspMeters<2>* meters,
                                               const GUIContext& context);
    static void setPageBuilders (PageBuilder controlPage, PageBuilder parameterPage);

    // The created parameters in table order (null before createParameters).
    const std::array<CorvellParameter*, numParameters>& getParameters() const noexcept { return parameters; }
    CorvellParameter* getParameter (Index index) const noexcept { return parameters[(size_t) index]; }

private:
    float realValue (Index index) const noexcept;
    bool isOn (Index index) const noexcept;

    CorvellParameterBool* active = nullptr;
    std::array<CorvellParameter*, numParameters> parameters {};
    std::array<std::unique_ptr<CorvellParameter>, numParameters> notYetHandedOver;
};
} // namespace crv::Zestrel
