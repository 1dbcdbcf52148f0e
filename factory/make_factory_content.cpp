// Builds the product's factory content into a staging folder, the layout
// the factory-content sync reads: "payload.json", the factory bank under
// "Presets/Factory/<category>/" and the user guide beside them (the PDF is
// made by the build, not here).
//
//     zestrel_factory_content <staging folder> <payload version> <guide file name>
//
// Each preset is the processor's own state for the settings in
// FactoryPresets.h, written by the preset store's own writer, so the files
// are exactly what a user saving those settings would get.

#include "factory/FactoryPresets.h"

#include "platform/JsonWriter.h"
#include "platform/ProductFolders.h"
#include "presets/Preset.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr const char* author = "Corvell Audio";

// The processor reads and writes its settings and default preset in the
// user's folders; the generator gives it a throw-away home instead, so a
// build never touches the builder's own. Its system folders lie in an
// empty root there too: what a builder has installed (an older factory
// bank, a libvq) must not reach the content the build writes.
juce::File makePrivateHome()
{
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("zestrel-factory-home", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ProductFolders::setMusicFolderOverride (home.getChildFile ("Music"));
    ProductFolders::setSystemSupportFolderOverride (home.getChildFile ("share"));
    ProductFolders::setSystemRootOverride (home.getChildFile ("root"));
    return home;
}

// Values in real units go in exactly as written in the table (through the
// normalised form 2 dB would be saved as 1.9999998 dB).
void setRealValue (juce::RangedAudioParameter& parameter, float value)
{
    if (auto* floatParameter = dynamic_cast<CorvellParameterFloat*> (&parameter))
        floatParameter->setRealValueWithGesture (value);
    else
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void resetToDefaults (ZestrelProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || processor.isGlobalParameter (ranged->paramID))
            continue;

        if (auto* floatParameter = dynamic_cast<CorvellParameterFloat*> (ranged))
            floatParameter->setRealValueWithGesture (floatParameter->defaultValue.load());
        else
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }
}

bool writePreset (ZestrelProcessor& processor, const factory::FactoryPreset& entry, const juce::File& bankFolder)
{
    resetToDefaults (processor);

    for (const auto& [id, value] : entry.values)
    {
        auto* parameter = processor.findParameter (id);

        if (parameter == nullptr)
        {
            std::cerr << "preset \"" << entry.name << "\": no parameter " << id << "\n";
            return false;
        }

        setRealValue (*parameter, value);
    }

    juce::StringArray tags;
    for (const auto* tag : entry.tags)
        tags.add (tag);

    const auto file = bankFolder.getChildFile (entry.category).getChildFile (juce::String (entry.name) + ".crv");

    if (! file.getParentDirectory().createDirectory())
        return false;

    const Preset::Sha256Hasher hasher;
    const auto state = processor.getProcessorState();
    auto preset = Preset::create (file, ZestrelProcessor::identity.pluginCode, author, juce::URL(), entry.category, {},
                                  tags, entry.description, state, hasher, false);
    return preset->save (state, juce::var (juce::Array<juce::var>()));
}

bool writePayload (const juce::File& staging, const juce::String& version, const juce::String& guideName)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("folder_name", ZestrelProcessor::identity.name);
    payload->setProperty ("payload_version", version);

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("path", "Presets/Factory");
    entry->setProperty ("policy", "always");
    payload->setProperty ("payload", juce::Array<juce::var> { juce::var (entry) });
    payload->setProperty ("user_guide", guideName);

    return staging.getChildFile ("payload.json").replaceWithText (JsonWriter::toText (juce::var (payload), false) + "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: zestrel_factory_content <staging folder> <payload version> <guide file name>\n";
        return 2;
    }

    const juce::File staging (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String version (argv[2]);
    const juce::String guideName (argv[3]);

    const auto home = makePrivateHome();
    int status = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        // A preset removed from the table must not linger in the bank.
        const auto bank = staging.getChildFile ("Presets").getChildFile ("Factory");
        bank.deleteRecursively();

        {
            ZestrelProcessor processor;

            for (const auto& entry : factory::factoryPresets())
            {
                if (! writePreset (processor, entry, bank))
                {
                    std::cerr << "could not write the preset \"" << entry.name << "\"\n";
                    status = 1;
                    break;
                }
            }
        }

        if (status == 0 && ! writePayload (staging, version, guideName))
        {
            std::cerr << "could not write payload.json\n";
            status = 1;
        }
    }

    home.deleteRecursively();
    return status;
}
