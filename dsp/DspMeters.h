#pragma once

#include "dsp/DisplayChannel.h"
#include "dsp/DisplayChannelDB.h"

#include <atomic>
#include <vector>

namespace crv::Zestrel
{
// Every meter of the effect, written by the algorithm on the audio thread
// and read by the editor's displays on the message thread (and the OpenGL
// render thread). It lives in the effect node for the processor's whole
// life, so it outlives every editor. Nothing here takes a lock: the
// channels are single-writer rings (see DisplayChannelMutableBase), and the
// two plain values that cross threads are atomics:
//  - clip is set from the "clip" parameter's thread and read by the kernel;
//  - learnedNominalLevelDb is written by the kernel and read by the main
//    page's timer.
template <int NumChannels>
struct DspMeters
{
    static constexpr int numChannels = NumChannels;
    static constexpr int waveformFrames = 1024;

    DspMeters()
    {
        inputPeak.reserve (NumChannels);
        inputRms.reserve (NumChannels);
        outputPeak.reserve (NumChannels);
        outputRms.reserve (NumChannels);

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            const DisplayChannelDB level (1, 0.0f);
            inputPeak.push_back (level);
            inputRms.push_back (level);
            outputPeak.push_back (level);
            outputRms.push_back (level);
        }
    }

    DspMeters (const DspMeters&) = delete;
    DspMeters& operator= (const DspMeters&) = delete;

    std::vector<DisplayChannelDB> inputPeak;    // one per audio channel
    std::vector<DisplayChannelDB> inputRms;
    DisplayChannelDB reduction { 1, 1.0f };      // held total reduction, as a gain
    DisplayChannelDB outputReduction { 1, 1.0f };
    std::atomic<bool> clip { false };
    std::vector<DisplayChannelDB> outputPeak;
    std::vector<DisplayChannelDB> outputRms;
    DisplayChannel curveDrive { 1, 0.0f };         // dB
    DisplayChannel curveShape { 1, 0.0f };         // percent
    DisplayChannel curveOrder { 1, 0.0f };
    DisplayChannel curveGateThreshold { 1, 0.0f }; // dB
    DisplayChannelDB waveform { waveformFrames, 0.0f };
    std::atomic<float> learnedNominalLevelDb { -20.0f };
};
} // namespace crv::Zestrel
