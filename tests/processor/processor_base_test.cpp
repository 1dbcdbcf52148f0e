/*
 * Checks what a newly built processor offers before any state is restored: its common parameters,
 * broadcasts, settings, folders, lookups and fixed answers. The processor tests build their own
 * TestProcessor, but the settings object, the files under testHome() and the Music folder override
 * outlive a single instance, so tests that change these tidy up before or after themselves.
 * Broadcasts, the delayed settings save and the version check finish some time after the call that
 * starts them, which is why those tests wait with pump or pumpUntil. Values given to
 * setValueNotifyingHost are normalised from 0 to 1, while value and index hold real units.
 */
#include "ProcessorTestSupport.h"

#include "presets/CorvellPresetManager.h"
#include "processor/SharedSettings.h"
#include "support/AllocationCounter.h"

#include <thread>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Spelled out step by step rather than taken from ProductFolders, so that the tests compare the
// product's own path code with an independent answer.
juce::File productFolder()
{
    return testHome().getChildFile ("Music").getChildFile ("Corvell Audio").getChildFile ("Zestrel");
}

TEST (ProcessorBase, FreshInstanceHasTheCommonParametersAtTheirDefaults)
{
    TestProcessor processor;

    // Host order: the six common parameters first, in this order.
    const char* expectedOrder[] = { "active", "useOGL", "showmeters", "meterbrightness", "colorscheme", "uiscale" };
    const auto& parameters = processor.getParameters();
    // Stops the test here if there are too few parameters, because the loop below dereferences
    // what it finds at indices 0 to 5.
    ASSERT_GE (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i])->getParameterID(), expectedOrder[i]);

    EXPECT_FLOAT_EQ (processor.activeParameter->value.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.useOpenGLParameter->value.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.showMetersParameter->value.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.meterBrightnessParameter->value.load(), 100.0f);
    // Index 1 is the second of the three choices, hence "MODERN" on the next line.
    EXPECT_FLOAT_EQ (processor.colourSchemeParameter->index.load(), 1.0f);
    EXPECT_EQ (processor.colourSchemeParameter->getCurrentValueAsText(), "MODERN");
    EXPECT_FLOAT_EQ (processor.uiScaleParameter->value.load(), 1.0f);

    EXPECT_EQ (processor.meterBrightnessParameter->getName (100), "Animation Brightness");
    EXPECT_EQ (processor.meterBrightnessParameter->getLabel(), "%");
    EXPECT_EQ (processor.uiScaleParameter->getLabel(), "");
    EXPECT_EQ (processor.colourSchemeParameter->choices, (juce::StringArray { "CORVELL", "MODERN", "TANDEM GLOW" }));
    EXPECT_EQ (processor.uiScaleParameter->range.start, 0.5f);
    EXPECT_EQ (processor.uiScaleParameter->range.end, 4.0f);

    EXPECT_EQ (processor.productName, "Zestrel");
    EXPECT_EQ (processor.renderer, nullptr);
    EXPECT_NE (processor.presetManager, nullptr);
    EXPECT_EQ (processor.getAssistant(), nullptr);
    EXPECT_FALSE (processor.restoringSession);
}

TEST (ProcessorBase, OpenGlFollowsTheUseOglParameter)
{
    TestProcessor processor;
    EXPECT_FALSE (processor.isOpenGLEnabled());

    processor.useOpenGLParameter->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.isOpenGLEnabled());

    // Just under one half still reads as off; the switch need not hold exactly 0 or 1.
    processor.useOpenGLParameter->setValueNotifyingHost (0.49f);
    EXPECT_FALSE (processor.isOpenGLEnabled());
}

// Sends one change at a time and compares the complete list of messages, so an extra broadcast
// fails the test just as a lost one does.
TEST (ProcessorBase, BroadcastsOnlyForColourSchemeAndUiScale)
{
    TestProcessor processor;
    MessageRecorder recorder;
    processor.addActionListener (&recorder);
    // Delivers whatever construction may have queued, so that clearing the list afterwards leaves
    // a quiet start for the cases.
    pump (50);
    recorder.messages.clear();

    struct Case
    {
        juce::AudioProcessorParameter* parameter;
        float value;
        juce::StringArray expected;
    };

    // The values are normalised: 1.0 for the colour scheme picks index 2, away from its default
    // index 1, and 0.2 for the brightness leaves its default of 100.
    const Case cases[] = {
        { processor.colourSchemeParameter, 1.0f, { "color_scheme_changed" } },
        { processor.uiScaleParameter, 0.8f, { "ui_scale_changed" } },
        { processor.gain, 0.3f, {} },
        { processor.meterBrightnessParameter, 0.2f, {} },
        { processor.useOpenGLParameter, 1.0f, {} },
        { processor.plain, 0.9f, {} },
    };

    for (const auto& c : cases)
    {
        recorder.messages.clear();
        c.parameter->setValueNotifyingHost (c.value);
        // Broadcasts arrive through the message queue, late on a busy machine:
        // wait for the expected ones, then a while longer for any stray.
        pumpUntil ([&] { return recorder.messages.size() >= c.expected.size(); }, 10000);
        // For the cases that expect nothing, the wait above ends at once (0 >= 0), so this fixed
        // time is the only chance for a wrong message to show up.
        pump (120);
        EXPECT_EQ (recorder.messages, c.expected) << c.parameter->getName (100);
    }

    // The recorder is declared after the processor and so is destroyed first; it must leave the
    // listener list before that.
    processor.removeActionListener (&recorder);
}

// Calls the listener callback directly from a second thread, without changing the parameter, and
// checks that the message is delivered only once this thread runs its queue.
TEST (ProcessorBase, ParameterCallbackOnAnotherThreadPostsNothingThereAndAllocatesNothing)
{
    TestProcessor processor;
    MessageRecorder recorder;
    processor.addActionListener (&recorder);
    pump (50);
    recorder.messages.clear();

    const int schemeIndex = processor.colourSchemeParameter->getParameterIndex();
    // Starts at a failing value, so the check for 0 passes only if the thread has really stored
    // its count.
    std::size_t allocations = 1;

    // As a host's audio thread would call it.
    std::thread audioThread ([&]
    {
        // Built after the thread has started and read straight after the call, so only the
        // callback lies between the two.
        testsupport::AllocationCounter counter;
        processor.audioProcessorParameterChanged (&processor, schemeIndex, 0.0f);
        allocations = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    // Nothing has pumped the queue since the call, so a message here would mean that the callback
    // delivered it directly.
    EXPECT_TRUE (recorder.messages.isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return recorder.messages.size() == 1; }));
    EXPECT_EQ (recorder.messages[0], "color_scheme_changed");

    processor.removeActionListener (&recorder);
}

TEST (ProcessorBase, SettingsFileAppearsAfterTheSaveDelay)
{
    const auto settingsFile = productFolder().getChildFile (".properties");
    // Removes what earlier tests or runs may have left, as the checks below depend on the moment
    // the file appears.
    settingsFile.deleteFile();

    TestProcessor processor;
    EXPECT_FALSE (settingsFile.exists());

    processor.settings.setValue ("hasSeenZestrelTutorial", true);
    // Together with the wait below this brackets the delay: no file after 1.5 seconds, but one
    // within about 4 more.
    pump (1500);
    EXPECT_FALSE (settingsFile.exists()) << "written before the delay";

    EXPECT_TRUE (pumpUntil ([&] { return settingsFile.existsAsFile(); }, 4000));

    const auto xml = juce::parseXML (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute ("name", "hasSeenZestrelTutorial");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getTagName(), "VALUE");
    // The boolean true is stored as the text "1".
    EXPECT_EQ (value->getStringAttribute ("val"), "1");
}

TEST (ProcessorBase, InstancesShareOneSettingsObject)
{
    TestProcessor first;
    TestProcessor second;

    // Compares addresses, not contents: two separate objects with equal values would fail.
    EXPECT_EQ (&first.settings, &second.settings);

    first.settings.setValue ("zestrel_curve_loglog", true);
    EXPECT_TRUE (second.settings.getBoolValue ("zestrel_curve_loglog"));

    // Takes the key out again so that it does not linger in settings which other instances share.
    first.settings.removeValue ("zestrel_curve_loglog");
}

// The counterpart of the shared settings: a key set in one instance must not show in another, and
// a key in different case is a different key.
TEST (ProcessorBase, PropertySetsAreSeparatePerInstanceAndCaseSensitive)
{
    TestProcessor first;
    TestProcessor second;

    first.sessionProperties.setValue ("preset_saving_folder", "Bank");
    EXPECT_FALSE (second.sessionProperties.containsKey ("preset_saving_folder"));
    EXPECT_FALSE (first.sessionProperties.containsKey ("PRESET_SAVING_FOLDER"));

    first.transientProperties.setValue ("shouldRunTutorial", true);
    EXPECT_FALSE (first.transientProperties.containsKey ("shouldruntutorial"));
}

TEST (ProcessorBase, UserGuideFile)
{
    TestProcessor processor;
    const auto folder = productFolder();
    folder.createDirectory();
    const auto named = folder.getChildFile ("Zestrel User Guide.pdf");
    const auto other = folder.getChildFile ("Old Zestrel User Guide.pdf");
    // Both paths are cleared first because the first case needs a folder without any guide.
    named.deleteFile();
    other.deleteFile();

    // Neither: the named path, which does not exist.
    EXPECT_EQ (processor.getUserGuideFile(), named);
    EXPECT_FALSE (processor.getUserGuideFile().exists());

    // Only another guide.
    ASSERT_TRUE (other.replaceWithText ("pdf"));
    EXPECT_EQ (processor.getUserGuideFile(), other);

    // The named one wins.
    ASSERT_TRUE (named.replaceWithText ("pdf"));
    EXPECT_EQ (processor.getUserGuideFile(), named);

    // A folder under the guide's name does not count.
    named.deleteFile();
    other.deleteFile();
    // With no other guide left, the answer is again the named path, the same as when nothing is
    // there.
    ASSERT_TRUE (named.createDirectory());
    EXPECT_EQ (processor.getUserGuideFile(), named);
    // The directory would otherwise stay in the way of the next run, which expects to find no
    // guide at the start.
    named.deleteRecursively();
}

// Compares two lookups with opposite rules: findParameter matches case exactly and accepts a
// parameter of any type, while findCorvellParameter ignores case and passes over parameters that
// are not Corvell ones.
TEST (ProcessorBase, FindParameterIsExactAndSkipsNothingRanged)
{
    TestProcessor processor;

    EXPECT_EQ (processor.findParameter ("uiscale"), processor.uiScaleParameter);
    EXPECT_EQ (processor.findParameter ("UIScale"), nullptr);
    EXPECT_EQ (processor.findParameter ("plain"), processor.plain);
    EXPECT_EQ (processor.findParameter ("nothing"), nullptr);

    // The MIDI lookup ignores case but answers only our own parameters.
    EXPECT_EQ (CorvellAudioProcessor::findCorvellParameter (processor.getParameters(), "GAINdb"), processor.gain);
    // Null because of the parameter's type, not its case: "GAINdb" above was found in spite of its
    // case.
    EXPECT_EQ (CorvellAudioProcessor::findCorvellParameter (processor.getParameters(), "PLAIN"), nullptr);
    EXPECT_EQ (CorvellAudioProcessor::findCorvellParameter (processor.getParameters(), "nothing"), nullptr);
}

TEST (ProcessorBase, SingleFixedProgramAndDefaults)
{
    TestProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // There is one program, so index 3 is out of range; the call is accepted and changes nothing.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getProgramName (0), "");

    EXPECT_FALSE (processor.supportsSchnState());
    EXPECT_FALSE (processor.getSchnState());
    EXPECT_TRUE (processor.shouldRestoreMidiMappings (true));
    EXPECT_TRUE (processor.shouldRestoreMidiMappings (false));
    EXPECT_FALSE (processor.isSessionOnlyParameter ("gainDB"));
    EXPECT_FALSE (processor.isExcludedFromState ("gainDB"));
    EXPECT_FALSE (processor.randomisesToDefault ("gainDB"));

    // Tracking is asked for by parameter index, and adding mix must not mark its neighbour gain.
    processor.addTrackedParameter (processor.mix);
    EXPECT_TRUE (processor.isTrackedParameter (processor.mix->getParameterIndex()));
    EXPECT_FALSE (processor.isTrackedParameter (processor.gain->getParameterIndex()));
}

// "meters" counts as global although it is only a key of older records. The rejected IDs cover
// wrong case, the empty text and a longer ID that merely begins with a global one.
TEST (ProcessorBase, GlobalParametersAreExactIds)
{
    TestProcessor processor;

    for (const char* id : { "active", "useOGL", "showmeters", "meters", "colorscheme", "uiscale", "meterbrightness" })
        EXPECT_TRUE (processor.isGlobalParameter (id)) << id;

    for (const char* id : { "Active", "useogl", "gainDB", "", "meters2", "oversampling" })
        EXPECT_FALSE (processor.isGlobalParameter (id)) << id;
}

TEST (ProcessorBase, DefaultPresetStoreUsesTheProductFolder)
{
    TestProcessor processor;
    EXPECT_EQ (processor.presetManager->presetRoot, productFolder().getChildFile ("Presets"));
    // Construction alone is enough for the folder to exist on disk; the test saves no preset.
    EXPECT_TRUE (productFolder().getChildFile ("Presets").isDirectory());
}

// The test never starts a check itself, so leaving the checking state shows that the constructor
// did.
TEST (ProcessorBase, VersionCheckRunsFromConstruction)
{
    TestProcessor processor;

    // No update host is configured in tests, so the check ends as failed
    // without sending anything.
    EXPECT_TRUE (pumpUntil ([&] { return processor.versionChecker.getState() != CorvellVersionChecker::checking; }, 5000));
    EXPECT_EQ (processor.versionChecker.getState(), CorvellVersionChecker::failed);
}

TEST (ProductFolders, AllComputedFromTheMusicFolder)
{
    const auto music = testHome().getChildFile ("Music");
    EXPECT_EQ (getCompanyFolder(), music.getChildFile ("Corvell Audio"));
    EXPECT_EQ (ProductFolders::getProductFolder ("Zestrel"), music.getChildFile ("Corvell Audio/Zestrel"));
    EXPECT_EQ (ProductFolders::getSettingsFile ("Zestrel"), music.getChildFile ("Corvell Audio/Zestrel/.properties"));
    EXPECT_EQ (ProductFolders::getPresetRoot ("Zestrel"), music.getChildFile ("Corvell Audio/Zestrel/Presets"));
    // Factory content lies outside the Music folder, so the override does not move it.
    EXPECT_EQ (ProductFolders::getFactoryContentFolder ("Zestrel"), testHome().getChildFile ("share/Corvell Audio/Zestrel"));

    // Without the replacement: the user's Music folder under HOME.
    ProductFolders::setMusicFolderOverride ({});
    EXPECT_TRUE (getCompanyFolder().isAChildOf (testHome())) << getCompanyFolder().getFullPathName();
    // The override is static and would stay removed for later tests. The check above is an EXPECT,
    // so this line runs even when it fails.
    ProductFolders::setMusicFolderOverride (music);
}
} // namespace
