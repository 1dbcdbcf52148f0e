/*
 * Holds the effect's parameter table and turns the current parameter values into the plain record
 * of gains, times and weights that the kernel works from. The parameters are first created from
 * the table, which leaves a raw pointer to each for reading and parks ownership until the layout
 * collects it. From then on each fill of the record reads the values through those pointers and
 * does the decibel, percent and band-weight arithmetic. The editor's pages are built through
 * function pointers installed from outside, and without them or without created parameters there
 * is no page.
 */
#include "processor/ZestrelProcessorParametersDefault.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/ParameterLayout.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace crv::Zestrel
{
namespace
{
using Parameters = ProcessorParametersDefault<2, false>;

// The labels of "toneselect". fillDspParameters never reads that choice, so changing it alters
// nothing in the record.
constexpr const char* toneSelectChoices[] = { "SENSITIVITY", "EXCITER", "TONE" };

constexpr auto floatRow = ParameterDefinition::floatParameter;
constexpr auto boolRow = ParameterDefinition::boolParameter;

// The effect's parameters, in the order of Index: the order in which they
// are created and join the processor's parameter list.
constexpr std::array<ParameterDefinition, Parameters::numParameters> definitions {
    floatRow ("gainDB", "Gain", 0.0f, 36.0f, 6.0f, 0.6f, " dB"),
    floatRow ("modemorph", "Morph", 0.0f, 2.0f, 1.0f, 1.0f, ""),
    floatRow ("mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
    boolRow ("autogain", "Compensate Gain", true),
    floatRow ("nomlvl", "Nom. Level", -30.0f, -8.0f, -12.0f, 1.0f, " dB"),
    boolRow ("nomlvllearn", "Lvl Learn", false),
    boolRow ("killdry", "Mute Dry", false),
    floatRow ("rmsattack", "Attack", 0.01f, 50.0f, 25.0f, 0.5f, " ms"),
    floatRow ("rmsrelease", "Release", 0.0f, 105.0f, 12.0f, 0.5f, " ms"),
    floatRow ("scfilter", "Anti Pump", 0.0f, 200.0f, 120.0f, 0.9f, " Hz"),
    floatRow ("link", "Link", 0.0f, 100.0f, 0.0f, 1.0f, "%"),
    floatRow ("shape", "Shape", 0.0f, 100.0f, 100.0f, 1.0f, " %"),
    floatRow ("gate", "Gate", -100.0f, 0.0f, -100.0f, 1.0f, " dB"),
    floatRow ("squash", "Squash", 1.0f, 10.0f, 5.0f, 1.0f, ""),
    floatRow ("outxflow", "Tone Freq Low", 20.0f, 1000.0f, 120.0f, 1.0f, " Hz"),
    floatRow ("outxfhigh", "Tone Freq High", 1000.0f, 20000.0f, 4000.0f, 1.0f, " Hz"),
    boolRow ("sctoneon", "Sensitivity On", true),
    floatRow ("sclvllow", "Sensitivity Low", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("sclvlmid", "Sensitivity Mid", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("sclvlhigh", "Sensitivity High", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    boolRow ("intoneon", "Exciter On", true),
    floatRow ("inlvllow", "Exciter Low", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("inlvlmid", "Exciter Mid", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("inlvlhigh", "Exciter High", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    boolRow ("outtoneon", "Tone On", true),
    floatRow ("outlvllow", "Tone Low", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("outlvlmid", "Tone Mid", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    floatRow ("outlvlhigh", "Tone High", -100.0f, 12.0f, 0.0f, 5.0f, " dB"),
    ParameterDefinition::choiceParameter ("toneselect", "Tone Page Selector", toneSelectChoices, 2),
    floatRow ("inputlevel", "Input Level", -24.0f, 24.0f, 0.0f, 1.0f, " dB"),
    floatRow ("outputlevel", "Output Level", -24.0f, 24.0f, 0.0f, 1.0f, " dB"),
};

// Two ids near the end of the table stand in for all of it: a row inserted or lost further up
// shifts them and stops the build. Two earlier rows swapped with each other would still compile,
// so their order has to be matched to Index by hand.
static_assert (std::string_view (definitions[Parameters::toneselect].id) == "toneselect"
               && std::string_view (definitions[Parameters::outputlevel].id) == "outputlevel",
               "the table follows Index");

// The kernel was tuned with these exact single-precision constants, so they
// are written as their bit patterns rather than as decimals that a compiler
// might round differently.
const float log2Of10Over20 = std::bit_cast<float> (0x3E2A152Du); // 0.1660964: dB to log2 of gain
const float warpConstant = std::bit_cast<float> (0x40DFCED8u);   // 6.994
const float inverse440 = std::bit_cast<float> (0x3B14F209u);     // 1/440
// The halves in this offset and the next come from the geometric mean: the log2 of sqrt(a b) is
// half the sum of the two logs, and the outer edge's half never changes.
const float lowBandOffset = std::bit_cast<float> (0xC00EB3AAu);  // 0.5 log2(20/440)
const float highBandOffset = std::bit_cast<float> (0x4030340Cu); // 0.5 log2(20000/440)
const float scaleTo1k = std::bit_cast<float> (0x3EE147AFu);      // 440/1000
// Joins two steps in one factor: the exponent -1/2 of the weight and the change from log10 to log2
// that exp2 needs.
const float minusHalfLog2Of10 = std::bit_cast<float> (0xBFD49A78u); // -log2(10)/2

// 10^(dB/20), evaluated as the kernel expects it.
inline float decibelsToGain (float decibels) noexcept
{
    // For example, 6 dB gives exp2(0.9966), about 1.995, and -100 dB gives 0.00001, so the bottom
    // of a level control is very quiet but not zero.
    return std::exp2 (decibels * log2Of10Over20);
}

// p is a band's representative frequency divided by 440; the weight is
// (1000 / (440 p))^0.5, a tilt of -3 dB per octave around 1 kHz.
inline float bandWeight (float p) noexcept
{
    // At 4000 Hz, p times the scale is 4, its log10 is 0.602, the product is -1 and the weight
    // 0.5; at 1000 Hz the weight is 1.
    return std::exp2 (std::log10 (p * scaleTo1k) * minusHalfLog2Of10);
}
} // namespace

ProcessorParametersDefault<2, false>::ProcessorParametersDefault (CorvellParameterBool* activeParameter)
    : active (activeParameter)
{
}

ProcessorParametersDefault<2, false>::~ProcessorParametersDefault() = default;

// Has to run before addParameters, which hands over what is made here, and before anything reads a
// value.
void ProcessorParametersDefault<2, false>::createParameters (const juce::String& prefix)
{
    for (size_t i = 0; i < definitions.size(); ++i)
    {
        auto created = definitions[i].create (prefix);
        // The raw pointer is taken before the move below empties the local owner.
        parameters[i] = created.get();
        notYetHandedOver[i] = std::move (created);
    }
}

// Passes ownership on to the layout; the pointers used for reading stay behind and are good only
// while the parameters live.
void ProcessorParametersDefault<2, false>::addParameters (ParameterLayout& layout)
{
    for (auto& parameter : notYetHandedOver)
        if (parameter != nullptr)
            layout.parameters.add (std::move (parameter));
}

float ProcessorParametersDefault<2, false>::realValue (Index index) const noexcept
{
    // Each value is read atomically but on its own, so a record filled during a change can mix old
    // and new values. The pointer is not checked here; callers make sure the parameters exist.
    return parameters[(size_t) index]->value.load (std::memory_order_relaxed);
}

bool ProcessorParametersDefault<2, false>::isOn (Index index) const noexcept
{
    return realValue (index) >= 0.5f;
}

void ProcessorParametersDefault<2, false>::fillDspParameters (DspParameters<2>& record, const SignalInfo&, float)
{
    // Creation fills every slot in one pass, so the first stands for all. Before that the record
    // is left untouched.
    if (parameters[0] == nullptr)
        return;

    // Without an active parameter the effect counts as switched on.
    record.active = active == nullptr || active->value.load (std::memory_order_relaxed) >= 0.5f;
    record.driveDb = realValue (gainDB);
    record.modeMorph = realValue (modemorph);
    record.dryGain = isOn (killdry) ? 0.0f : 1.0f;
    record.warp = warpConstant;
    record.rmsAttackMs = realValue (rmsattack);
    record.rmsReleaseMs = realValue (rmsrelease);
    record.linkPercent = realValue (link);
    record.shapePercent = realValue (shape);
    record.gateDb = realValue (gate);
    // The cast drops the fraction: 5.9 becomes 5, and 10 is reached only at the very top of the
    // range.
    record.squashOrder = static_cast<std::int32_t> (realValue (squash));
    record.antiPumpHz = realValue (scfilter);
    // The mix goes from percent to 0..1 here, whereas link and shape are passed on in percent.
    record.mix = realValue (mix) * 0.01f;
    record.autoGain = isOn (autogain);
    record.nominalLevel = decibelsToGain (realValue (nomlvl));
    record.nominalLevelLearn = isOn (nomlvllearn);
    record.inputGain = decibelsToGain (realValue (inputlevel));
    record.outputGain = decibelsToGain (realValue (outputlevel));

    // Each band is weighted at a representative frequency: the geometric
    // mean of its edges, with 20 Hz and 20 kHz closing the outer bands.
    const float lowCrossover = realValue (outxflow);
    // The two ranges meet at 1000 Hz, so the low crossover can't exceed the high one.
    const float highCrossover = realValue (outxfhigh);
    const float d = std::log2 (lowCrossover * inverse440);
    const float e = std::log2 (highCrossover * inverse440);
    // With crossovers at 120 and 4000 Hz the bands stand at about 49, 693 and 8944 Hz, which gives
    // weights of about 4.52, 1.20 and 0.33.
    record.lowBandWeight = bandWeight (std::exp2 (0.5f * d + lowBandOffset));
    record.midBandWeight = bandWeight (std::exp2 (0.5f * (d + e)));
    record.highBandWeight = bandWeight (std::exp2 (0.5f * e + highBandOffset));
    record.lowCrossoverHz = lowCrossover;
    record.highCrossoverHz = highCrossover;

    const bool sensitivityOn = isOn (sctoneon);
    const bool exciterOn = isOn (intoneon);
    // One flag serves both sets of band gains, so when only one is switched on the other's gains
    // are set to 1 to have no effect.
    record.bandEqEnable = (sensitivityOn || exciterOn) ? 1.0f : 0.0f;
    record.sensitivityLowGain = sensitivityOn ? decibelsToGain (realValue (sclvllow)) : 1.0f;
    record.sensitivityMidGain = sensitivityOn ? decibelsToGain (realValue (sclvlmid)) : 1.0f;
    record.sensitivityHighGain = sensitivityOn ? decibelsToGain (realValue (sclvlhigh)) : 1.0f;
    record.exciterLowGain = exciterOn ? decibelsToGain (realValue (inlvllow)) : 1.0f;
    record.exciterMidGain = exciterOn ? decibelsToGain (realValue (inlvlmid)) : 1.0f;
    record.exciterHighGain = exciterOn ? decibelsToGain (realValue (inlvlhigh)) : 1.0f;

    // Here the flag alone carries the switch: the three gains follow their controls even when it
    // is off.
    record.toneEnable = isOn (outtoneon) ? 1.0f : 0.0f;
    record.toneLowGain = decibelsToGain (realValue (outlvllow));
    record.toneMidGain = decibelsToGain (realValue (outlvlmid));
    record.toneHighGain = decibelsToGain (realValue (outlvlhigh));
}

namespace
{
// Installed once by the editor, read on the message thread.
std::atomic<Parameters::PageBuilder> controlPageBuilder { nullptr };
std::atomic<Parameters::PageBuilder> parameterPageBuilder { nullptr };
} // namespace

void ProcessorParametersDefault<2, false>::setPageBuilders (PageBuilder controlPage, PageBuilder parameterPage)
{
    // The release stores pair with the acquire loads in the page functions, so whatever was
    // written before installing a builder is visible to the thread that calls it.
    controlPageBuilder.store (controlPage, std::memory_order_release);
    parameterPageBuilder.store (parameterPage, std::memory_order_release);
}

juce::Component* ProcessorParametersDefault<2, false>::createParameterPage (const juce::String&, DspMeters<2>* meters,
                                                                           const GUIContext& context)
{
    const auto build = parameterPageBuilder.load (std::memory_order_acquire);
    // The builder was loaded once into a local, so the pointer tested is the one called. The
    // result is null until a builder is installed and the parameters are created, or when no
    // meters are given.
    return build != nullptr && meters != nullptr && parameters[0] != nullptr ? build (*this, meters, context) : nullptr;
}

juce::Component* ProcessorParametersDefault<2, false>::createUIPage (const juce::String&, DspMeters<2>* meters,
                                                                    const GUIContext& context)
{
    const auto build = controlPageBuilder.load (std::memory_order_acquire);
    return build != nullptr && meters != nullptr && parameters[0] != nullptr ? build (*this, meters, context) : nullptr;
}
} // namespace crv::Zestrel
