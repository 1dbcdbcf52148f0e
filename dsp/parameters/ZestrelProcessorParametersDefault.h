#pragma once

#include "dsp/parameters/ZestrelProcessorParameters.h"

#include <array>
#include <memory>

class CorvellParameter;
class CorvellParameterBool;

namespace crv::Zestrel
{
template <int NumChannels, bool Variant>
class ProcessorParametersDefault;

// The effect's 31 parameters: creates them for the processor and turns their
// current values into the DSP record the kernel reads.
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

    enum class Kind
    {
        floatValue,
        boolValue,
        choiceValue
    };

    // One row of the parameter table. Float rows give the range in real
    // units; Bool rows give the default as 0 or 1; the Choice row gives the
    // default index and its texts.
    struct Definition
    {
        const char* id;
        const char* name;
        Kind kind;
        float minimum;
        float maximum;
        float defaultValue;
        float skew;
        const char* label;
        const char* const* choices;
        int numChoices;
    };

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

    static const std::array<Definition, numParameters>& getDefinitions();

    // activeParameter: the processor's common on/off switch, read when the
    // record is filled; it may be null, which counts as on.
    explicit ProcessorParametersDefault (CorvellParameterBool* activeParameter);
    ~ProcessorParametersDefault() override;

    void createParameters (const juce::String& prefix) override;
    void addParameters (ParameterLayout& layout) override;
    void fillDspParameters (DspParameters<2>& record, const SignalInfo& signalInfo, float sampleRate) override;
    std::unique_ptr<juce::Component> createParameterPage (const juce::String& name, DspMeters<2>* meters, const GUIContext& context) override;
    std::unique_ptr<juce::Component> createUIPage (const juce::String& name, DspMeters<2>* meters, const GUIContext& context) override;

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
