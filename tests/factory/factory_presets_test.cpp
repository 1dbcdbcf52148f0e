// Every factory preset does what its description says. Each is loaded into
// the processor as a user would load it and fed two test signals at
// -18 dBFS RMS: pink noise, and a drum-like pattern (kick, snare and hats,
// with the crest factor of a real kit). Its gain reduction, output level
// and peak must stay within the range written beside it below; its output
// is finite everywhere and, with Hard Limit on, never above full scale.
//
// The ranges describe the preset's intent ("gentle glue": 1 to 3 dB of
// reduction, "smash": more than 10 dB), with room for both signals.

#include "presets/Preset.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/ZestrelProcessor.h"
#include "tests/presets/TemporaryHome.h"

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace
{
const bool homeReady = (presettest::processHome ("/tmp/zestrel-factory-presets-test-XXXXXX"), true);

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleSamples = 48000;  // what the detector needs to settle
constexpr int measuredSamples = 96000;
constexpr float targetRms = 0.12589254f; // -18 dBFS

struct Range
{
    float low, high;
    bool holds (float value) const { return value >= low && value <= high; }
};

// Reduction is the compressor's own, before the mix (dB, positive; each
// block weighted by the energy it brought in), the output level the RMS of
// both channels (dBFS), the peak the largest sample (dBFS).
struct Expectation
{
    Range reduction;
    Range outputLevel;
    float peakAtMost;
};

constexpr float any = 1000.0f;

const std::map<juce::String, Expectation>& expectations()
{
    // name                      reduction     output level   peak at most
    static const std::map<juce::String, Expectation> table {
        // Mix bus: gentle to moderate, the level kept.
        { "Gentle Glue",          { { 1, 3 },     { -19, -11 }, 1.5f } },
        { "Mix Bus Glue",         { { 2, 5 },     { -20, -12 }, 1.5f } },
        { "Punchy Mix",           { { 1, 4 },     { -20, -12 }, 1.5f } },
        { "Transparent Level",    { { 0.3f, 2 },  { -18, -10 }, 1.5f } },
        // Drums: from firm to smashed.
        { "Drum Bus Punch",       { { 2, 6 },     { -21, -13 }, 1.5f } },
        { "Drum Smash",           { { 10, any },  { -16, -6 },  0 } },
        { "Room Crush",           { { 15, any },  { -16, -3 },  0 } },
        { "Tight Kit",            { { 2, 12 },    { -21, -13 }, 1.5f } },
        // Bass: even, driven, limited.
        { "Bass Control",         { { 3, 8 },     { -21, -12 }, 1.5f } },
        { "Bass Growl",           { { 3, 8 },     { -20, -12 }, 1.5f } },
        { "Tight Low End",        { { 3, 8 },     { -22, -12 }, 1.5f } },
        // Vocals.
        { "Vocal Leveler",        { { 2, 6 },     { -19, -11 }, 1.5f } },
        { "Vocal Upfront",        { { 3, 8 },     { -20, -11 }, 1.5f } },
        { "Gentle Vocal",         { { 0.5f, 2.5f }, { -19, -11 }, 1.5f } },
        // Mastering: glue of one to three decibels, limiters below full scale.
        { "Master Glue",          { { 1, 3 },     { -19, -11 }, 1.5f } },
        { "Master Limit",         { { 3, 8 },     { -19, -11 }, 0 } },
        { "Loud Master",          { { 8, any },   { -16, -9 },  0 } },
        // Parallel: heavy compression underneath, the level kept.
        { "Parallel Punch",       { { 6, 14 },    { -19, -11 }, 1.5f } },
        { "New York Drums",       { { 15, any },  { -19, -11 }, 1.5f } },
        { "Parallel Thickener",   { { 4, 10 },    { -21, -13 }, 1.5f } },
        // Distortion: driven, from warm to broken.
        { "Tape Warmth",          { { 1, 5 },     { -20, -12 }, 1.5f } },
        { "Overdrive Grit",       { { 4, 10 },    { -21, -12 }, 1.5f } },
        { "Fuzz Bus",             { { 12, any },  { -21, -10 }, 0 } },
        { "Lo-Fi Crunch",         { { 6, 14 },    { -25, -13 }, 1.5f } },
    };
    return table;
}

using Signal = std::vector<std::vector<float>>;

void normalise (Signal& signal)
{
    double sum = 0;
    size_t count = 0;
    for (const auto& channel : signal)
        for (float sample : channel)
            sum += (double) sample * sample, ++count;

    const auto gain = (float) (targetRms / std::sqrt (sum / (double) count));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample *= gain;
}

// Pink noise by Paul Kellet's economy filter, independent on each side.
Signal pinkNoise (int length)
{
    Signal signal (2, std::vector<float> ((size_t) length));

    for (int c = 0; c < 2; ++c)
    {
        std::mt19937 generator (1234u + (unsigned) c);
        std::normal_distribution<float> white (0.0f, 1.0f);
        float b0 = 0, b1 = 0, b2 = 0;

        for (auto& sample : signal[(size_t) c])
        {
            const float w = white (generator);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            sample = b0 + b1 + b2 + w * 0.1848f;
        }
    }

    normalise (signal);
    return signal;
}

// 120 bpm: a kick on beats 1 and 3, a snare on 2 and 4, closed hats on
// every eighth.
Signal drums (int length)
{
    std::vector<float> mono ((size_t) length);
    std::mt19937 generator (99u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int beat = (int) (sampleRate / 2.0);
    const int eighth = beat / 2;
    float highPassState = 0;

    for (int i = 0; i < length; ++i)
    {
        const int inBeat = i % beat;
        const int beatIndex = (i / beat) % 4;
        const double t = inBeat / sampleRate;
        float sample = 0;

        if (beatIndex == 0 || beatIndex == 2)
        {
            // Kick: a falling sine, 110 to 45 Hz, with a fast decay.
            const double phase = 2.0 * juce::MathConstants<double>::pi * (45.0 * t + 65.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
            sample += (float) (std::sin (phase) * std::exp (-t / 0.12));
        }
        else
        {
            // Snare: a noise burst over a short 190 Hz body.
            sample += (float) (0.6 * noise (generator) * std::exp (-t / 0.07)
                               + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t) * std::exp (-t / 0.05));
        }

        // Hats: high-passed noise, very short.
        const double th = (i % eighth) / sampleRate;
        const float n = noise (generator);
        const float high = n - highPassState;
        highPassState = n;
        sample += (float) (0.25 * high * std::exp (-th / 0.015));

        mono[(size_t) i] = sample;
    }

    Signal signal { mono, mono };
    normalise (signal);
    return signal;
}

struct Measured
{
    float reductionDb = 0;
    float outputDb = 0;
    float peakDb = 0;
    bool finite = true;
    float peak = 0;
};

float toDb (double gain)
{
    return (float) (20.0 * std::log10 (std::max (gain, 1.0e-9)));
}

Measured run (ZestrelProcessor& processor, const Signal& input)
{
    auto& meters = processor.effect.getMeters();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Measured result;
    double sumSquares = 0, reductionSum = 0, reductionWeight = 0;
    const int length = (int) input[0].size();

    for (int position = 0; position < length; position += blockSize)
    {
        const int n = std::min (blockSize, length - position);
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(size_t) c].data() + position, n, buffer.getWritePointer (c));

        processor.processBlock (buffer, midi);

        if (position < settleSamples)
            continue;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
            {
                const float sample = buffer.getSample (c, i);
                result.finite = result.finite && std::isfinite (sample);
                sumSquares += (double) sample * sample;
                result.peak = std::max (result.peak, std::abs (sample));
            }
        }

        // The reduction channel holds dB of the compressor's gain. Each
        // block counts by the energy it brought in, so a drum pattern's
        // figure is the reduction on its hits rather than on the decays
        // between them; for steady noise it is the plain average.
        double blockEnergy = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                blockEnergy += (double) input[(size_t) c][(size_t) (position + i)] * input[(size_t) c][(size_t) (position + i)];

        reductionSum += -meters.reduction.getFrameLow (0) * blockEnergy;
        reductionWeight += blockEnergy;
    }

    result.outputDb = toDb (std::sqrt (sumSquares / (2.0 * measuredSamples)));
    result.peakDb = toDb (result.peak);
    result.reductionDb = (float) (reductionWeight > 0 ? reductionSum / reductionWeight : 0.0);
    return result;
}

juce::Array<juce::File> factoryPresetFiles()
{
    auto files = juce::File (ZESTREL_FACTORY_STAGING).getChildFile ("Presets/Factory").findChildFiles (juce::File::findFiles, true, "*.crv");
    files.sort();
    return files;
}
} // namespace

TEST (FactoryPresets, EveryStagedPresetHasAnExpectationAndEveryExpectationAPreset)
{
    std::set<juce::String> staged;
    for (const auto& file : factoryPresetFiles())
        staged.insert (file.getFileNameWithoutExtension());

    std::set<juce::String> described;
    for (const auto& [name, expectation] : expectations())
        described.insert (name);

    EXPECT_EQ (staged, described);
}

TEST (FactoryPresets, EachPresetStaysWithinItsDescribedRangeOnNoiseAndDrums)
{
    juce::ignoreUnused (homeReady);
    const Signal signals[] = { pinkNoise (settleSamples + measuredSamples), drums (settleSamples + measuredSamples) };
    const char* signalNames[] = { "pink noise", "drums" };
    const Preset::Sha256Hasher hasher;

    for (const auto& file : factoryPresetFiles())
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto found = expectations().find (name);

        for (int s = 0; s < 2; ++s)
        {
            ZestrelProcessor processor;
            processor.findParameter ("oversampling")->setValueNotifyingHost (0.0f);
            processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            const auto preset = Preset::loadFromFile (file, hasher, nullptr, false);
            ASSERT_NE (preset, nullptr);
            preset->apply (processor, true);

            const auto clip = processor.findParameter ("clip")->getValue() > 0.5f;
            const auto measured = run (processor, signals[s]);

            std::cout << name << " / " << signalNames[s] << ": reduction " << measured.reductionDb << " dB, output "
                      << measured.outputDb << " dBFS, peak " << measured.peakDb << " dBFS" << (clip ? " (hard limit)" : "") << "\n";

            EXPECT_TRUE (measured.finite) << name << " / " << signalNames[s];

            if (clip)
            {
                EXPECT_LE (measured.peak, 1.0f) << name << " / " << signalNames[s];
            }

            if (found == expectations().end())
                continue;

            const auto& expected = found->second;
            EXPECT_TRUE (expected.reduction.holds (measured.reductionDb))
                << name << " / " << signalNames[s] << ": " << measured.reductionDb << " dB of reduction";
            EXPECT_TRUE (expected.outputLevel.holds (measured.outputDb))
                << name << " / " << signalNames[s] << ": output at " << measured.outputDb << " dBFS";
            EXPECT_LE (measured.peakDb, expected.peakAtMost)
                << name << " / " << signalNames[s] << ": peak at " << measured.peakDb << " dBFS";
        }
    }
}
