#include "libvq/dataset/DatasetBuilder.h"

namespace vq
{
DatasetBuilder::DatasetBuilder (DatasetServerSide serverSide,
                                std::function<juce::var()> settingsReader,
                                std::function<juce::var()> presetListReader,
                                std::function<void (const juce::String&)> presetLoader)
    : server (std::move (serverSide)),
      getSettings (std::move (settingsReader)),
      getPresetList (std::move (presetListReader)),
      loadPreset (std::move (presetLoader))
{
}

DatasetBuilder::~DatasetBuilder() = default;
} // namespace vq
