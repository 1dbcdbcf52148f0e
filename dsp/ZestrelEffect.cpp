#include "dsp/ZestrelEffect.h"

#include "dsp/ZestrelAlgorithm.h"

#include <thread>

namespace crv::Zestrel
{
Effect<2>::Effect (const juce::String& nodeName, std::shared_ptr<ProcessorParameters> parameterSet)
    : Base (nodeName, std::move (parameterSet))
{
}

Effect<2>::~Effect()
{
    exchangeAlgorithm (nullptr);
}

juce::String Effect<2>::getName() const
{
    return name.isEmpty() ? juce::String ("Zestrel") : name;
}

void Effect<2>::prepareNode (const std::vector<float>&, int, bool, float sampleRate)
{
    // The kernel's first calibration runs on the values the parameters hold
    // now, as the first block will, not on a record left from before a
    // release (or on the defaults): a new instance and one prepared again
    // start alike.
    if (parameters != nullptr)
        parameters->fillDspParameters (dspParameters, signalInfo, sampleRate);

    // Built before the swap: construction runs a full calibration, and a
    // tick should not be kept waiting for it.
    auto created = std::make_unique<Kernel> (sampleRate, dspParameters, meters);
    exchangeAlgorithm (std::move (created));
}

void Effect<2>::releaseNode()
{
    Base::releaseNode();
    exchangeAlgorithm (nullptr);
}

void Effect<2>::tickNode()
{
    bool expected = false;
    if (! algorithmInUse.compare_exchange_strong (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
        return;

    if (algorithm != nullptr)
        algorithm->setParameters (dspParametersForTick(), meters);

    algorithmInUse.store (false, std::memory_order_release);
}

Effect<2>::Base::Algorithm* Effect<2>::currentAlgorithm (float sampleRate)
{
    if (algorithm == nullptr)
        return nullptr;

    // The processor brings the kernel to a new rate (tryChangeRate) before
    // the graph runs at it, so this finds it there. Driven any other way,
    // the change is asked for here without waiting, and the kernel runs at
    // its old rate until it is complete.
    algorithm->trySetSampleRate (sampleRate);
    return algorithm.get();
}

void Effect<2>::setKernelSampleRate (float sampleRate)
{
    if (algorithm != nullptr)
        algorithm->setSampleRate (sampleRate, false);
}

void Effect<2>::grantCalibrationWork (int frames, double sampleRate) noexcept
{
    if (algorithm != nullptr)
        algorithm->grantCalibrationWork (Kernel::calibrationWorkFor (frames, sampleRate));
}

bool Effect<2>::tryChangeRate (float sampleRate) noexcept
{
    return algorithm == nullptr || algorithm->trySetSampleRate (sampleRate);
}

void Effect<2>::startAfresh() noexcept
{
    startFromSilence();

    // The tick only works on the calibration, which the kernel's reset at
    // the next chunk starts again; what startAfresh touches is the audio
    // side's alone.
    if (algorithm != nullptr)
        algorithm->startAfresh();
}

std::unique_ptr<Effect<2>::Kernel> Effect<2>::exchangeAlgorithm (std::unique_ptr<Kernel> replacement)
{
    bool expected = false;
    while (! algorithmInUse.compare_exchange_weak (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
    {
        expected = false;
        std::this_thread::yield();
    }

    algorithm.swap (replacement);
    algorithmInUse.store (false, std::memory_order_release);
    return replacement;
}
} // namespace crv::Zestrel
