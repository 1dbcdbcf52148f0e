#pragma once

// Loading the built plug-in the way a host does: the VST3 bundle and the LV2
// bundle through JUCE's own hosting classes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace plugintest
{
enum class Format
{
    vst3,
    lv2
};

inline std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;

    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        const auto bundle = juce::File (ZESTREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        pluginFormat->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        const auto bundle = juce::File (ZESTREL_LV2_BUNDLE_DIR);
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        pluginFormat->findAllTypesForFile (found, "urn:corvell-audio:zestrel");
    }

    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = pluginFormat->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace plugintest
