#pragma once

#include "dsp/AudioEffect.h"
#include "dsp/DspMeters.h"
#include "dsp/DspParameters.h"

#include <atomic>
#include <memory>

namespace crv::Zestrel
{
template <int NumChannels>
class Algorithm;

template <int NumChannels>
class Effect;

// The product's effect node: owns exactly one kernel, made when the graph
// is prepared (for the rate it is prepared at) and destroyed when the graph
// is released, and hands it the newest parameters on every graph tick.
//
// Threads: prepare and release run on the host's thread, the tick on the
// message thread (or the audio thread while rendering offline), processing
// on the audio thread. Processing never overlaps prepare or release (the
// host guarantees it), but a tick may: the tick therefore borrows the
// kernel through an atomic flag. The tick only tries the flag and skips
// when it is taken, so the offline tick on the audio thread never waits;
// prepare and release wait for a running tick to finish before they swap
// the kernel, so a tick never works on a destroyed one. The audio thread
// reaches the kernel's reset and rate change only through their
// non-waiting forms (see crv::Zestrel::Algorithm).
template <>
class Effect<2> final : public AudioEffect<float, DspParameters<2>, DspMeters<2>, 2, 1>
{
public:
    using Base = AudioEffect<float, DspParameters<2>, DspMeters<2>, 2, 1>;
    // The product's kernel (the inherited name Algorithm is its interface).
    using Kernel = crv::Zestrel::Algorithm<2>;

    Effect (const juce::String& name, std::shared_ptr<ProcessorParameters> parameterSet);
    ~Effect() override;

    juce::String getName() const override;
    void prepareNode (const std::vector<float>& candidateRates, int blockSize, bool nonRealtime, float sampleRate) override;
    void releaseNode() override;
    void tickNode() override;
    Base::Algorithm* currentAlgorithm (float sampleRate) override;

    // The owned kernel, or nothing while the node is not prepared. For the
    // thread that prepares and releases.
    Kernel* getAlgorithm() const noexcept { return algorithm.get(); }

    // For the host's preparing thread: a graph prepared again for the same
    // rates keeps this node and its kernel, which then only needs the rate
    // of the factor picked (nothing happens when it runs at that rate
    // already). May wait for a running tick.
    void setKernelSampleRate (float sampleRate);

    // Audio thread, once per host block: the share of calibration work the
    // kernel may spend on a reset or rate change during a block of this
    // many frames at this rate.
    void grantCalibrationWork (int frames, double sampleRate) noexcept;

    // Audio thread, between blocks: moves the kernel towards the rate
    // without waiting; true once it runs at it. Until then the caller keeps
    // the output silent and asks again on the next block.
    bool tryChangeRate (float sampleRate) noexcept;

    // Between blocks, from any thread: the effect and its kernel start
    // again as they were when prepared, so that the same input gives the
    // same output again. Allocates nothing and waits for nothing.
    void startAfresh() noexcept;

private:
    // Swaps in replacement while no tick is using the kernel, and returns
    // the one it replaced (destroyed by the caller, outside the flag).
    std::unique_ptr<Kernel> exchangeAlgorithm (std::unique_ptr<Kernel> replacement);

    std::unique_ptr<Kernel> algorithm;
    std::atomic<bool> algorithmInUse { false };
};
} // namespace crv::Zestrel
