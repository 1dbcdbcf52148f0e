#pragma once

// A preset tree of the real plug-in for the dataset builder's runs: presets
// written with the plug-in's own record, each with its own output gain, so
// an example shows whose settings it holds. No GoogleTest here: the
// benchmark uses it too.

#include "presets/Preset.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/ZestrelProcessor.h"
#include "platform/ProductFolders.h"

#include <juce_events/juce_events.h>

namespace datasettest
{
// The gain each preset is written with: distinct for the first 240.
inline float presetGainDb (int index)
{
    return 0.125f * (float) (index % 240);
}

inline juce::String presetName (int index)
{
    return "Preset " + juce::String (index);
}

// Writes `count` presets into the plug-in's preset folder (category by
// parity, tags on every third, none on the rest). False when one could not
// be written.
inline bool writePresetTree (int count)
{
    ZestrelProcessor author;
    auto* gain = author.findParameter ("gainDB");

    if (gain == nullptr)
        return false;

    const auto root = ProductFolders::getPresetRoot ("Zestrel").getChildFile ("User");

    if (! root.createDirectory())
        return false;

    Preset::Sha256Hasher hasher;

    for (int i = 0; i < count; ++i)
    {
        gain->setValueNotifyingHost (gain->convertTo0to1 (presetGainDb (i)));
        const auto state = author.getProcessorState();

        const auto tags = i % 3 == 0 ? juce::StringArray { "punch", "tag" + juce::String (i) } : juce::StringArray();
        auto preset = Preset::create (root.getChildFile (presetName (i) + ".crv"), "zstl", "Author " + juce::String (i % 7), juce::URL(),
                                      i % 2 == 0 ? "Drums" : "Mix", {}, tags, {}, state, hasher, false);

        if (preset == nullptr || ! preset->save (state, {}))
            return false;
    }

    return true;
}

// Runs the message loop until the processor's store lists `count` presets.
inline bool waitForPresets (ZestrelProcessor& processor, int count, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::JSON::parse (juce::String::fromUTF8 (processor.getPresetList().c_str())).size() < count)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}
} // namespace datasettest
