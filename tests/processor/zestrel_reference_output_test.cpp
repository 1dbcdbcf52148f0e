// The sound, held still while the processing is made cheaper: a fresh
// instance at default settings runs the benchmark signal (pink noise at
// -20 dBFS, 48 kHz stereo, blocks of 512) at 1x, 2x and 4x, and its output
// must stay within 1e-5 of full scale (-100 dBFS) of the output kept in
// data/zestrel-reference-output.f32 on every sample. The file was written by
// the processor as it stood before its kernel was rescheduled for speed, so
// the comparison does not move with the code.
//
// The same with "Compensate Gain" off, against
// data/zestrel-reference-output-uncompensated.f32: the processing without
// the gain compensation, which later changes to the compensation must not
// move.
//
// Each file: for factor 1, 2, 4 in turn, the left channel's frames then the
// right channel's, as little-endian 32-bit floats. To write them again (only
// for a change meant to alter the sound), run this test with
// ZESTREL_WRITE_REFERENCE_OUTPUT set to a folder.

#include "ProcessorTestSupport.h"

#include "dsp/SimdDispatch.h"
#include "processor/ZestrelProcessor.h"
#include "tests/processor/BenchmarkSignal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
constexpr int referenceFrames = 16 * benchsignal::blockSize;
constexpr int factors[] = { 1, 2, 4 };
constexpr float tolerance = 1.0e-5f;

// frames x 2 samples, channel by channel, as the signal is laid out.
std::vector<float> processAtFactor (int factor, bool compensate, const std::vector<float>& signal)
{
    ZestrelProcessor processor;
    setReal (processor, "oversampling", factor == 1 ? 0.0f : (factor == 2 ? 1.0f : 2.0f));
    setReal (processor, "autogain", compensate ? 1.0f : 0.0f);
    processor.setPlayConfigDetails (2, 2, benchsignal::sampleRate, benchsignal::blockSize);
    processor.prepareToPlay (benchsignal::sampleRate, benchsignal::blockSize);

    std::vector<float> output (signal.size());
    juce::AudioBuffer<float> buffer (2, benchsignal::blockSize);
    juce::MidiBuffer midi;

    for (int position = 0; position < referenceFrames; position += benchsignal::blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + c * referenceFrames + position, benchsignal::blockSize);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            std::memcpy (output.data() + c * referenceFrames + position, buffer.getReadPointer (c), sizeof (float) * benchsignal::blockSize);
    }

    return output;
}

struct Kept
{
    const char* fileName;
    bool compensate;
};

const Kept keptOutputs[] = {
    { "zestrel-reference-output.f32", true },
    { "zestrel-reference-output-uncompensated.f32", false },
};
void writeOutputs (const juce::File& file, const std::vector<float>& outputs)
{
    juce::FileOutputStream stream { file };
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    stream.setPosition (0);
    stream.truncate();
    for (float v : outputs)
        stream.writeFloat (v); // little-endian
}

void compareWithKept (const juce::File& file, const std::vector<float>& outputs, const std::string& recordName)
{
    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept)) << file.getFullPathName();
    ASSERT_EQ (kept.getSize(), outputs.size() * sizeof (float));

    juce::MemoryInputStream stream (kept, false);
    std::size_t index = 0;

    for (int factor : factors)
    {
        float worst = 0.0f;
        int worstFrame = -1, differing = 0;
        bool audible = false;

        for (int c = 0; c < 2; ++c)
        {
            for (int frame = 0; frame < referenceFrames; ++frame, ++index)
            {
                const float expected = stream.readFloat();
                const float difference = std::abs (outputs[index] - expected);
                audible = audible || std::abs (expected) > 0.01f;
                differing += outputs[index] != expected ? 1 : 0;
                if (! (difference <= worst))
                {
                    worst = difference;
                    worstFrame = frame;
                }
            }
        }

        // A reference of silence would prove nothing.
        EXPECT_TRUE (audible) << factor << "x";
        EXPECT_LE (worst, tolerance) << factor << "x: largest difference at frame " << worstFrame
                                     << " (" << differing << " samples differ at all)";
        // How many samples differ at all, for the record.
        testing::Test::RecordProperty ("differing_" + recordName + "_" + std::to_string (factor) + "x", differing);
    }
}
} // namespace

// The paths the processor may take: where it lacks AVX2 and FMA (or they
// are switched off) the 128-bit path runs, otherwise the 256-bit one, whose
// vector function calls go 512 bits wide where the processor has AVX-512;
// each must stay within the tolerance of the kept output.
enum class Path
{
    narrow,
    wide,
    wide512
};

class ZestrelReferenceOutput : public ::testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        if (GetParam() != Path::narrow && ! crv::simd::wideVectorsSupported())
            GTEST_SKIP() << "this processor has no AVX2 and FMA";
        if (GetParam() == Path::wide512 && ! crv::simd::vectors512Supported())
            GTEST_SKIP() << "this processor has no AVX-512 that the detector takes";
        crv::simd::enableWideVectors (GetParam() != Path::narrow);
        crv::simd::enableVectors512 (GetParam() == Path::wide512);
    }

    void TearDown() override
    {
        crv::simd::enableWideVectors (true);
        crv::simd::enableVectors512 (true);
    }
};

TEST_P (ZestrelReferenceOutput, BenchmarkSignalComesOutAsTheKeptReferenceAtEveryFactor)
{
    const char* const pathName = GetParam() == Path::narrow ? "narrow" : (GetParam() == Path::wide ? "wide" : "wide512");
    const auto signal = benchsignal::pinkNoise (referenceFrames);

    for (const auto& keptOutput : keptOutputs)
    {
        SCOPED_TRACE (keptOutput.fileName);
        std::vector<float> outputs;

        for (int factor : factors)
        {
            const auto output = processAtFactor (factor, keptOutput.compensate, signal);
            outputs.insert (outputs.end(), output.begin(), output.end());
        }

        if (const char* folder = std::getenv ("ZESTREL_WRITE_REFERENCE_OUTPUT"))
            writeOutputs (juce::File (folder).getChildFile (keptOutput.fileName), outputs);
        else
            compareWithKept (juce::File (ZESTREL_REFERENCE_OUTPUT_FOLDER).getChildFile (keptOutput.fileName), outputs,
                             std::string (pathName) + (keptOutput.compensate ? "" : "_uncompensated"));
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, ZestrelReferenceOutput, ::testing::Values (Path::narrow, Path::wide, Path::wide512),
                          [] (const auto& info) {
                              return std::string (info.param == Path::narrow ? "Narrow" : (info.param == Path::wide ? "Wide" : "Wide512"));
                          });
