// The factory content as the build stages it, met by a fresh user: a new
// instance against the staged folder finds every factory preset in the
// "Factory" bank, the user guide where the settings page looks for it and
// a version stamp; a second start syncs nothing.

#include "platform/ProductFolders.h"
#include "presets/CorvellPresetManager.h"
#include "presets/FactorySync.h"
#include "processor/ZestrelProcessor.h"
#include "tests/presets/PresetStoreFixture.h"
#include "tests/presets/TemporaryHome.h"

#include <juce_data_structures/juce_data_structures.h>

#include <set>

#include <gtest/gtest.h>

namespace
{
const juce::File staged (ZESTREL_FACTORY_STAGING);

// The staged presets' names, read from the folder itself rather than from
// the generator's table, so a preset the build lost or added shows.
std::set<juce::String> stagedPresetNames()
{
    std::set<juce::String> names;

    for (const auto& file : staged.getChildFile ("Presets/Factory").findChildFiles (juce::File::findFiles, true, "*.crv"))
        names.insert (file.getFileNameWithoutExtension());

    return names;
}

std::set<juce::String> factoryBankNames (CorvellPresetManager& manager, const juce::File& root)
{
    std::set<juce::String> names;
    const auto bank = root.getChildFile ("Factory");

    for (const auto& preset : manager.allPresets)
        if (preset != nullptr && preset->file.isAChildOf (bank))
            names.insert (preset->file.getFileNameWithoutExtension());

    return names;
}
} // namespace

TEST (FactoryStaging, StagedFolderHoldsPayloadPresetsAndGuide)
{
    const auto payload = juce::JSON::parse (staged.getChildFile ("payload.json"));
    ASSERT_TRUE (payload.isObject());
    EXPECT_EQ (payload["folder_name"].toString(), "Zestrel");
    EXPECT_EQ (payload["payload_version"].toString(), ZESTREL_FACTORY_PAYLOAD_VERSION);

    const auto guide = staged.getChildFile (payload["user_guide"].toString());
    ASSERT_TRUE (guide.existsAsFile()) << guide.getFullPathName();

    juce::MemoryBlock head;
    guide.loadFileAsData (head);
    EXPECT_TRUE (head.toString().startsWith ("%PDF-"));

    EXPECT_GE (stagedPresetNames().size(), 20u);
}

TEST (FactoryStaging, FreshHomeSyncsTheBankAndGuideOnceAndTheSecondStartSyncsNothing)
{
    presettest::TemporaryHome home;
    const auto stagingFolder = ProductFolders::getFactoryContentFolder ("Zestrel");
    ASSERT_TRUE (stagingFolder.createDirectory());
    ASSERT_TRUE (staged.copyDirectoryTo (stagingFolder));

    const auto root = ProductFolders::getPresetRoot ("Zestrel");
    const auto expected = stagedPresetNames();

    {
        ZestrelProcessor processor;
        auto& manager = *processor.presetManager;
        ASSERT_TRUE (presettest::pumpUntil ([&manager] { return ! manager.isScanning(); }, 30000));

        {
            const std::lock_guard<std::mutex> guard (manager.syncResultMutex);
            EXPECT_EQ (manager.syncResult.state, FactorySyncResult::synced) << manager.syncResult.detail;
            EXPECT_EQ (manager.syncResult.payloadVersion, ZESTREL_FACTORY_PAYLOAD_VERSION);
        }

        const juce::ScopedLock lock (processor.getStateLock());
        EXPECT_EQ (factoryBankNames (manager, root), expected);

        bool factoryBankListed = false;
        for (const auto& bank : manager.banks)
            if (bank != nullptr && bank->name == "Factory")
                factoryBankListed = (bank->presetCount == (int) expected.size());
        EXPECT_TRUE (factoryBankListed);

        // Every factory preset carries its creator fields.
        for (const auto& preset : manager.allPresets)
        {
            if (preset == nullptr || ! preset->file.isAChildOf (root.getChildFile ("Factory")))
                continue;

            EXPECT_EQ (preset->author, "Corvell Audio") << preset->file.getFullPathName();
            EXPECT_TRUE (preset->description.isNotEmpty()) << preset->file.getFullPathName();
            EXPECT_FALSE (preset->tags.isEmpty()) << preset->file.getFullPathName();
            EXPECT_TRUE (preset->category.isNotEmpty()) << preset->file.getFullPathName();
        }

        // The settings page opens what this names.
        EXPECT_TRUE (processor.getUserGuideFile().existsAsFile()) << processor.getUserGuideFile().getFullPathName();
    }

    const auto stamp = getSyncStampFile (FactorySyncContext::forProduct (root, "Zestrel"));
    ASSERT_TRUE (stamp.existsAsFile());
    EXPECT_EQ (stamp.loadFileAsString().trim(), ZESTREL_FACTORY_PAYLOAD_VERSION);

    // A second start of another process: the stamp names the payload, so
    // nothing is copied, touched or reported.
    const auto guide = ProductFolders::getProductFolder ("Zestrel").getChildFile ("Zestrel User Guide.pdf");
    const auto guideTime = guide.getLastModificationTime();
    auto context = FactorySyncContext::forProduct (root, "Zestrel");
    const std::atomic<bool> stop { false };
    const auto second = runFactorySync (context, stop);
    EXPECT_EQ (second.state, FactorySyncResult::upToDate);
    EXPECT_FALSE (second.changed);
    EXPECT_TRUE (second.logFile.isEmpty());
    EXPECT_EQ (guide.getLastModificationTime(), guideTime);
}
