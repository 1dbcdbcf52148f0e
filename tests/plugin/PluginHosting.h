#pragma once

// Loading the built plug-in the way a host does: the VST3 bundle and the LV2
// bundle through JUCE's own hosting classes; and finding the plug-in's own
// state inside the state such a host saves.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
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

inline const juce::String lv2StateKey ("<urn:corvell-audio:zestrel:StateString> \"");

// Where the host's state block carries the plug-in's own bytes, as JUCE's
// base64 text: the "IComponent" element of the VST3 host's XML, the state
// string of the LV2 host's Turtle.
inline juce::MemoryBlock pluginBytesOf (Format format, const juce::MemoryBlock& hostState)
{
    juce::String encoded;

    if (format == Format::vst3)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                encoded = component->getAllSubText();
    }
    else
    {
        const auto text = hostState.toString();
        const auto start = text.indexOf (lv2StateKey) + lv2StateKey.length();
        encoded = text.substring (start, text.indexOf (start, "\""));
    }

    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (encoded);
    return bytes;
}

// The processor's JSON text at the head of the plug-in's bytes.
inline juce::String jsonTextOf (const juce::MemoryBlock& pluginBytes)
{
    const auto* data = static_cast<const char*> (pluginBytes.getData());
    return juce::String::fromUTF8 (data, (int) strnlen (data, pluginBytes.getSize()));
}
} // namespace plugintest
