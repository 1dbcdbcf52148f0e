#include "processor/CorvellAudioProcessor.h"
#include "processor/ZestrelProcessorIdentity.h"

#include "presets/CorvellPresetManager.h"

// The common processor's transitional constructor for shells that name only
// their product: the rest of the identity is Zestrel's, the only product of
// this build.
CorvellAudioProcessor::CorvellAudioProcessor (const juce::String& name,
                                              const BusesProperties& buses,
                                              std::unique_ptr<CorvellPresetManager> givenPresetManager)
    : CorvellAudioProcessor (ProductIdentity { name.toRawUTF8(), zestrelIdentity.pluginCode, zestrelIdentity.version },
                             buses,
                             std::move (givenPresetManager))
{
}
