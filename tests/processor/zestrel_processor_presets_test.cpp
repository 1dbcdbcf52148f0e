// A new instance with a default preset on disk, and the assistant's view of
// the preset folder. Separate from the other processor tests because the
// files written here change what every later instance finds.

#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "presets/CorvellPresetManager.h"
#include "presets/PresetSha256Hasher.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameter.h"

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
juce::File presetRoot()
{
    return ProductFolders::getPresetRoot ("Zestrel");
}
} // namespace

TEST (ZestrelProcessorPresets, DefaultPresetBecomesTheValuesAndTheDefaults)
{
    {
        ZestrelProcessor author;
        setReal (author, "gainDB", 12.0f);
        setReal (author, "mix", 40.0f);
        setReal (author, "oversampling", 2.0f); // global: still taken from the default preset
        setReal (author, "colorscheme", 2.0f);
        setReal (author, "clip", 1.0f);
        ASSERT_TRUE (author.presetManager->saveDefaultPreset (author.getProcessorState(), author.getMidiMappings()));
    }

    ZestrelProcessor processor;

    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 12.0f);
    EXPECT_FLOAT_EQ (getReal (processor, "mix"), 40.0f);
    EXPECT_FLOAT_EQ (getReal (processor, "oversampling"), 2.0f);
    EXPECT_FLOAT_EQ (getReal (processor, "colorscheme"), 2.0f);

    // The listeners were in place: the requested factor and the meters'
    // clip flag already follow the preset.
    EXPECT_EQ (processor.oversampling.getRequestedFactor(), 4);
    EXPECT_TRUE (processor.effect.getMeters().clip.load());

    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getDefaultValue(), parameter->getValue()) << parameter->getName (100);

    EXPECT_TRUE (processor.presetManager->areSlotsEqual());

    // A reset goes back to the stored value.
    auto* gain = dynamic_cast<CorvellParameter*> (processor.findParameter ("gainDB"));
    setReal (processor, "gainDB", 3.0f);
    gain->setValueWithGesture (gain->getDefaultValue());
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 12.0f);

    EXPECT_NE (processor.presetManager->currentPreset, nullptr);
    EXPECT_FALSE (processor.sessionProperties.containsKey ("last_loaded_preset_author"));

    // A restored state that lacks a parameter gives it the stored value.
    juce::var record (new juce::DynamicObject());
    record.getDynamicObject()->setProperty ("plugin_id", "zstl");
    setReal (processor, "mix", 90.0f);
    processor.setProcessorState (record, false, false);
    EXPECT_FLOAT_EQ (getReal (processor, "mix"), 40.0f);

    pump (300);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Both slots hold the default preset: after a change, B gives it back.
    setReal (processor, "gainDB", 5.0f);
    processor.presetManager->selectSlot (1);
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 12.0f);

    presetRoot().getChildFile (".default").deleteRecursively();
}

TEST (ZestrelProcessorPresets, AssistantListsAndLoadsPresetsOfTheFolder)
{
    // One preset file in the user's folder.
    juce::var state;
    {
        ZestrelProcessor author;
        setReal (author, "gainDB", 21.0f);
        state = author.getProcessorState();
    }

    const auto file = presetRoot().getChildFile ("User").getChildFile ("Punchy.crv");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    Preset::Sha256Hasher hasher;
    auto preset = Preset::create (file, "zstl", "Someone", juce::URL(), "Drums", {}, juce::StringArray { "punch" }, {}, state, hasher, false);
    ASSERT_TRUE (preset->save (state, {}));

    ZestrelProcessor processor;
    vq::AssistantDatasetSource& source = processor;

    juce::var list;
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                list = BoundedJson::parse (juce::String::fromUTF8 (source.getPresetList().c_str()));
                                return list.isArray() && list.getArray()->size() > 0;
                            },
                            5000));

    int index = -1;
    for (int i = 0; i < list.getArray()->size(); ++i)
        if (list[i]["name"].toString() == "Punchy")
            index = i;

    ASSERT_GE (index, 0);
    EXPECT_EQ (list[index]["author"].toString(), "Someone");
    EXPECT_EQ (list[index]["category"].toString(), "Drums");
    EXPECT_TRUE (list[index]["tags"][0].toString().equalsIgnoreCase ("punch"));

    setReal (processor, "gainDB", 0.0f);
    source.loadPreset (list[index]["id"].toString().toStdString());
    EXPECT_TRUE (pumpUntil ([&] { return getReal (processor, "gainDB") == 21.0f; }));

    file.deleteFile();
}
