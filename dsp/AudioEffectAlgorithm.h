#pragma once

namespace crv
{
// What an effect node needs of the algorithm it hosts. The node owns the
// parameter and meter records and hands them in on every call, so one node
// can cross-fade from one algorithm object to another without either of
// them knowing about the exchange.
//
// Buffers: inputs and outputs hold one pointer per port of the node; each
// points at numFrames interleaved frames (one sample per channel, side by
// side). context is passed down the graph unchanged and may be ignored.
// snap is true when the node's output is silent at the start of this call,
// so the algorithm may jump its smoothed controls to their targets.
template <typename Sample, typename Params, typename Meters>
class AudioEffectAlgorithm
{
public:
    virtual ~AudioEffectAlgorithm() = default;

    // Returns the signal state to rest (filters, followers, detectors).
    virtual void reset() = 0;

    // Audio thread: the same without ever waiting, for the node's exchange
    // of algorithms. An algorithm whose reset may wait (for a lock another
    // thread holds) or costs more than one block should bear does part of
    // it and returns false; the node stays silent and asks again on its
    // next chunk, until true says the reset is complete.
    virtual bool tryReset()
    {
        reset();
        return true;
    }

    // Audio thread only: must not allocate, lock or wait.
    virtual void process (const Params& params,
                          Meters& meters,
                          int numFrames,
                          const Sample* const* inputs,
                          Sample* const* outputs,
                          void* context,
                          bool snap) = 0;

    // Called on every graph tick (message thread, or the audio thread while
    // rendering offline) with the node's current records.
    virtual void setParameters (const Params& params, Meters& meters) = 0;
};
} // namespace crv
