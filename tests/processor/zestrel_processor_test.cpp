// The product processor as a host meets it: its parameters and their
// order, buses, MIDI and latency declarations, its product hooks and the
// migration of states written by older versions.

#include "ProcessorTestSupport.h"
#include "ZestrelParameterTable.h"

#include "platform/BoundedJson.h"
#include "platform/ObjectProperties.h"
#include "processor/ProcessorIdentifiers.h"
#include "processor/ZestrelProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

using namespace processortest;

namespace
{
// A parameter without an id is skipped, not reported. The separate check of the parameter count
// below is what would reveal one.
juce::StringArray getParameterIds (juce::AudioProcessor& processor)
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            ids.add (withId->getParameterID());

    return ids;
}

// A state record in the current form holding only the given values.
juce::var makeRecord (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // The record has no "plugin_version" unless the caller passes one, and a record without a
    // version does not count as old. Parameters left out are expected to return to their defaults
    // on restore.
    juce::var record (new juce::DynamicObject());
    setObjectProperty (record, "plugin_id", "zstl");

    for (const auto& [key, value] : values)
        setObjectProperty (record, key, value);

    return record;
}
} // namespace

TEST (ZestrelProcessor, HostSeesCommonParametersThenTheSetThenOversamplingAndClip)
{
    ZestrelProcessor processor;

    // The expected order is built from three parts, because hosts address parameters by index:
    // inserting one in the middle would shift the automation of those behind it. With 6 ids in
    // front and 2 at the end, a total of 39 leaves 31 for the table.
    juce::StringArray expected { "active", "useOGL", "showmeters", "meterbrightness", "colorscheme", "uiscale" };

    for (const auto& row : paramtable::effectParameters())
        expected.add (row.id);

    expected.add ("oversampling");
    expected.add ("clip");

    EXPECT_EQ (getParameterIds (processor), expected);
    EXPECT_EQ (processor.getParameters().size(), 39);

    // Every parameter sits at the index the host knows it by.
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getParameterIndex(), i);

    // The text is looked up from the normalised value, so this also states the default choice: the
    // middle one, index 1.
    EXPECT_EQ (processor.oversamplingParameter->getText (processor.oversamplingParameter->getValue(), 100), "HIGH");
    EXPECT_EQ (processor.oversamplingParameter->getName (100), "Oversampling");
    EXPECT_EQ (processor.clipParameter->getName (100), "Hard Limit");
    EXPECT_LT (processor.clipParameter->getValue(), 0.5f);
    // The parameter already asks for more, yet the factor is still 1: before prepareToPlay nothing
    // is set up, and the choice takes effect there, as the latency test shows.
    EXPECT_EQ (processor.oversampling.getFactor(), 1);
    EXPECT_EQ (processor.oversampling.getNumChannels(), 2);
    EXPECT_FALSE (processor.oversampling.isPrepared());
    EXPECT_TRUE (processor.graph.auxiliaryInput.getOutputPort (0).buffer == nullptr);
    EXPECT_EQ (processor.midiMappings != nullptr, true);
}

TEST (ZestrelProcessor, DeclaresWhatAHostAsksFor)
{
    ZestrelProcessor processor;

    EXPECT_EQ (processor.getName(), "Zestrel");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getAssistant(), nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 1);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool supported;
    };

    // Input and output must match and be mono or stereo. The disabled rows matter because a host
    // may probe with a bus switched off, and two equal but disabled buses must still be refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // The AAX ids follow the input layout alone.
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (Set::stereo(), Set::mono(), false), 0x6a636161 + 1);
    // The last argument selects the base, 0x6a796161 in place of 0x6a636161. The offset still
    // comes from the stereo input, 1, although the output is 5.1.
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (Set::stereo(), Set::create5point1(), true), 0x6a796161 + 1);
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (Set::mono(), Set::stereo(), false), 0x6a636161);
    // Each known input layout has its own offset: mono 0, stereo 1, this one 13. Hosts store these
    // ids in sessions, so the offsets must not move.
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (Set::create7point1SDDS(), Set::stereo(), false), 0x6a636161 + 13);
    // A layout without an entry of its own, such as nine discrete channels, falls back to offset
    // 0, the same id as mono.
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (Set::discreteChannels (9), Set::stereo(), false), 0x6a636161);
}

// A host lines its tracks up by the reported latency, so the figure must not depend on the quality
// setting. Each combination gets a new instance, so nothing prepared earlier can carry over.
TEST (ZestrelProcessor, LatencyIsTheSameAtEveryFactorAndChannelCount)
{
    for (int channels : { 1, 2 })
    {
        for (int index = 0; index < 3; ++index)
        {
            ZestrelProcessor processor;
            // Set before prepareToPlay, which is where the factor is taken over. The index goes
            // through convertTo0to1 because hosts deal in normalised values.
            processor.oversamplingParameter->setValueNotifyingHost (processor.oversamplingParameter->convertTo0to1 ((float) index));
            processor.setPlayConfigDetails (channels, channels, 48000.0, 256);
            processor.prepareToPlay (48000.0, 256);

            EXPECT_EQ (processor.getLatencySamples(), 192);
            // The factor is two to the power of the index: 0 gives 1, 1 gives 2, 2 gives 4.
            EXPECT_EQ (processor.oversampling.getFactor(), 1 << index);
            EXPECT_EQ (processor.oversampling.getNumChannels(), channels);
            EXPECT_EQ (processor.oversampling.getPreparedChannels(), channels);
            EXPECT_EQ (processor.oversampling.getMaximumBlockSize(), 256);

            processor.releaseResources();
            EXPECT_FALSE (processor.oversampling.isPrepared());
        }
    }
}

TEST (ZestrelProcessor, GlobalParametersAreTheInstancesOwn)
{
    ZestrelProcessor processor;

    for (const char* id : { "toneselect", "oversampling", "nomlvl", "active", "useOGL", "showmeters",
                            "meterbrightness", "colorscheme", "uiscale", "meters" })
        EXPECT_TRUE (processor.isGlobalParameter (id)) << id;

    // These pin an exact comparison: "Oversampling" differs in case, "toneselect " has a trailing
    // space, and "nomlvllearn" merely begins with the global id "nomlvl".
    for (const char* id : { "gainDB", "clip", "sctoneon", "nomlvllearn", "Oversampling", "", "toneselect " })
        EXPECT_FALSE (processor.isGlobalParameter (id)) << id;
}

TEST (ZestrelProcessor, GlobalParametersSurviveAnAbSwitchButNotASavedState)
{
    ZestrelProcessor processor;
    // Taken from the untouched instance, so it holds the defaults, among them oversampling at
    // index 1.
    const auto record = processor.getProcessorState();

    setReal (processor, "oversampling", 2.0f);
    setReal (processor, "gainDB", 12.0f);
    // With true as the second argument the record is applied as an A/B switch: oversampling stays
    // at 2 while the gain leaves 12. The same record with false, further down, takes oversampling
    // back to 1.
    processor.setProcessorState (record, true, false);

    EXPECT_FLOAT_EQ (getReal (processor, "oversampling"), 2.0f);
    EXPECT_NE (getReal (processor, "gainDB"), 12.0f);

    setReal (processor, "gainDB", 12.0f);
    processor.setProcessorState (record, false, false);
    EXPECT_FLOAT_EQ (getReal (processor, "oversampling"), 1.0f);
}

TEST (ZestrelProcessor, VersionComparison)
{
    struct Case
    {
        // A var and not a string, because a record may hold the version as a number.
        juce::var version;
        bool older;
    };

    // Parts are compared as numbers from the left, and a missing part counts as 0: "1.1" equals
    // 1.1.0 and is not older, while "1.0.10" is older because 0 is below 1 in the second part,
    // whatever follows. Text that is no number counts as 0, so "abc" is older. The number 1.05 is
    // read as the text "1.05", whose second part is 5, so it is not older.
    const Case cases[] = {
        { "1.0.0", true },   { "1.0.9", true },  { "1.1.0", false }, { "1.5.6", false }, { "0.9", true },
        { "1.1", false },    { "1", true },      { "2", false },     { "abc", true },    { "", true },
        { "1.0.10", true },  { "01.01.00", false }, { "1.2.x", false }, { 1.5, false }, { 1.05, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZestrelProcessor::isStateOlderThan (makeRecord ({ { "plugin_version", c.version } }), 1, 1, 0), c.older)
            << c.version.toString();

    // No version means not old. The migrations tied to a version therefore leave such records
    // alone, and a void record is accepted in the same way.
    EXPECT_FALSE (ZestrelProcessor::isStateOlderThan (makeRecord ({}), 1, 1, 0));
    EXPECT_FALSE (ZestrelProcessor::isStateOlderThan ({}, 1, 1, 0));
}

// Before 1.1.0 the tone stage ran when both switches were on, so an old state is restored with
// each switch set to the two combined: 1 and 0 become 0 and 0. From 1.1.0 on, and without a
// version, the stored values are taken as they are.
TEST (ZestrelProcessor, ToneSwitchesOfOldStatesActAsOne)
{
    struct Case
    {
        juce::var version; // void: no "plugin_version"
        float sidechainStored, inputStored;
        float sidechainExpected, inputExpected;
    };

    const Case cases[] = {
        { "1.0.0", 1.0f, 0.0f, 0.0f, 0.0f },
        { "1.0.0", 0.0f, 1.0f, 0.0f, 0.0f },
        { "1.0.0", 1.0f, 1.0f, 1.0f, 1.0f },
        { "1.1.0", 1.0f, 0.0f, 1.0f, 0.0f },
        { "1.5.6", 0.0f, 1.0f, 0.0f, 1.0f },
        { {}, 1.0f, 0.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ZestrelProcessor processor;
        auto record = makeRecord ({ { "sctoneon", c.sidechainStored }, { "intoneon", c.inputStored } });

        if (! c.version.isVoid())
            setObjectProperty (record, "plugin_version", c.version);

        processor.setProcessorState (record, false, false);

        EXPECT_FLOAT_EQ (getReal (processor, "sctoneon"), c.sidechainExpected) << c.version.toString();
        EXPECT_FLOAT_EQ (getReal (processor, "intoneon"), c.inputExpected) << c.version.toString();
        // The values worked out for a migration are held here during the restore. One left behind
        // could leak into the next restore, so the map must be empty again.
        EXPECT_TRUE (processor.pendingMigratedValues.empty());
    }
}

TEST (ZestrelProcessor, OldStateWithoutSidechainSwitchTakesTheStoredInputSwitch)
{
    // The instance's input switch before the restore must not matter: the
    // sidechain switch follows what the state itself leaves in the input
    // switch, the stored value or, when that is missing too, its default.
    struct Case
    {
        float inputBefore;
        juce::var inputStored; // void: not stored
        float expected;
    };

    // In each row the input switch starts opposite to the expected value, so a migration that read
    // the live parameter instead of the record would give the wrong answer.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f },
        { 0.0f, 1.0f, 1.0f },
        { 0.0f, {}, 1.0f }, // the default of "intoneon" is on
    };

    for (const auto& c : cases)
    {
        ZestrelProcessor processor;
        setReal (processor, "intoneon", c.inputBefore);
        // The sidechain switch starts opposite as well, so a restore that did not touch it cannot
        // pass.
        setReal (processor, "sctoneon", 1.0f - c.expected);

        auto record = makeRecord ({ { "plugin_version", "1.0.5" } });

        if (! c.inputStored.isVoid())
            setObjectProperty (record, "intoneon", c.inputStored);

        processor.setProcessorState (record, false, false);
        EXPECT_FLOAT_EQ (getReal (processor, "sctoneon"), c.expected);
        EXPECT_FLOAT_EQ (getReal (processor, "intoneon"), c.expected);
    }

    // A current state without it goes back to the default as usual.
    ZestrelProcessor processor;
    setReal (processor, "sctoneon", 0.0f);
    // The stored input switch is 0 here. The sidechain switch coming back as 1 shows that it was
    // not copied from the input in a state of this version.
    processor.setProcessorState (makeRecord ({ { "plugin_version", "1.5.6" }, { "intoneon", 0.0f } }), false, false);
    EXPECT_FLOAT_EQ (getReal (processor, "sctoneon"), 1.0f);
}

// This move does not depend on the version: the records carry none. What decides is the stored mix
// and whether the state has sidechain levels of its own.
TEST (ZestrelProcessor, InputBandLevelsMoveToTheSidechainWhenTheOldMixWasUp)
{
    struct Case
    {
        juce::var mix; // void: not stored
        bool moved;
    };

    // The limit is strict: 0.51 moves the levels, 0.5 does not, and a state without a mix counts
    // as not up.
    const Case cases[] = { { 1.0f, true }, { 0.51f, true }, { 0.5f, false }, { 0.0f, false }, { {}, false } };

    for (const auto& c : cases)
    {
        ZestrelProcessor processor;
        const float sidechainDefault = getReal (processor, "sclvlmid");
        // Pushed off its default first, so that in the rows without a move the check for the
        // default proves that the restore reset it.
        setReal (processor, "sclvlmid", sidechainDefault + 1.0f);

        auto record = makeRecord ({ { "inlvllow", -2.0f }, { "inlvlmid", 3.0f }, { "inlvlhigh", 1.5f } });

        if (! c.mix.isVoid())
            setObjectProperty (record, "intonemix", c.mix);

        processor.setProcessorState (record, false, false);

        if (c.moved)
        {
            EXPECT_FLOAT_EQ (getReal (processor, "sclvllow"), -2.0f);
            EXPECT_FLOAT_EQ (getReal (processor, "sclvlmid"), 3.0f);
            EXPECT_FLOAT_EQ (getReal (processor, "sclvlhigh"), 1.5f);
            // The levels are moved, not copied: the input bands end at 0, or the same boost would
            // be applied in both places.
            EXPECT_FLOAT_EQ (getReal (processor, "inlvllow"), 0.0f);
            EXPECT_FLOAT_EQ (getReal (processor, "inlvlmid"), 0.0f);
            EXPECT_FLOAT_EQ (getReal (processor, "inlvlhigh"), 0.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ (getReal (processor, "inlvlmid"), 3.0f);
            EXPECT_FLOAT_EQ (getReal (processor, "sclvlmid"), sidechainDefault);
        }

        EXPECT_TRUE (processor.pendingMigratedValues.empty());
    }

    // A state that has its own sidechain levels keeps both.
    ZestrelProcessor processor;
    // The mix of 1 would call for the move, but the stored sidechain level of -1 wins and must not
    // be overwritten by the input's 3.
    processor.setProcessorState (makeRecord ({ { "inlvlmid", 3.0f }, { "sclvlmid", -1.0f }, { "intonemix", 1.0f } }), false, false);
    EXPECT_FLOAT_EQ (getReal (processor, "inlvlmid"), 3.0f);
    EXPECT_FLOAT_EQ (getReal (processor, "sclvlmid"), -1.0f);
}

TEST (ZestrelProcessor, MigratedValuesReachTheHost)
{
    struct HostListener : public juce::AudioProcessorListener
    {
        // Keeps just the index, since the question is which parameters were announced and not with
        // what value.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<int> changed;
    };

    ZestrelProcessor processor;
    HostListener host;
    processor.addListener (&host);
    // Neither "sclvlmid" nor "sctoneon" is in this record; both get their values from the
    // migration. The host cannot work those out itself, so without the notification its view of
    // the two would be out of date.
    processor.setProcessorState (makeRecord ({ { "inlvlmid", 3.0f }, { "intonemix", 1.0f }, { "plugin_version", "1.0.0" } }), false, false);
    processor.removeListener (&host);

    EXPECT_TRUE (host.changed.contains (processor.findParameter ("sclvlmid")->getParameterIndex()));
    EXPECT_TRUE (host.changed.contains (processor.findParameter ("sctoneon")->getParameterIndex()));
}

TEST (ZestrelProcessor, DeferredRefreshLeavesNothingToUndoAndSkipsADestroyedInstance)
{
    {
        // Destroyed long before its refresh is due.
        ZestrelProcessor shortLived;
    }

    ZestrelProcessor processor;
    setReal (processor, "gainDB", 9.0f);
    pump (50);
    setReal (processor, "gainDB", 10.0f);

    // Long enough for the refresh to have run. It must drop the undo steps of the edits above and
    // still leave the newer value, 10, and not the 9 from before the first pump.
    pump (300);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 10.0f);

    // The tree follows the parameters after the refresh.
    EXPECT_FLOAT_EQ ((float) processor.valueTreeState.copyState().getChildWithProperty ("id", "gainDB").getProperty ("value"), 10.0f);
}

// The refresh copies the tree from the parameters and replaces the tree
// with the copy, which pushes the copy's values back into the parameters. A
// value the host sets on its own thread in between (here from a listener
// that runs right after the copy and before the push) must survive it, and
// the tree must follow it.
TEST (ZestrelProcessor, DeferredRefreshKeepsAValueTheHostSetWhileItRan)
{
    ZestrelProcessor processor;
    auto* gain = processor.findParameter ("gainDB");
    ASSERT_NE (gain, nullptr);
    const float before = gain->getValue();
    const float hostValue = gain->convertTo0to1 (7.0f);
    // If the gain already stood at 7, the test would pass without the host's value having survived
    // anything.
    ASSERT_NE (before, hostValue);

    struct HostSetsAfterTheCopy : juce::ValueTree::Listener
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f;
        bool done = false;

        void valueTreeRedirected (juce::ValueTree&) override
        {
            // The probe acts on the first replacement of the tree and lets later ones pass, so the
            // host's value is set once.
            if (std::exchange (done, true))
                return;

            // Joined inside the callback so that the value is in place before the refresh carries
            // on. The message thread is blocked meanwhile, so a parameter change that waited for
            // that thread would hang here.
            std::thread host ([this] { parameter->setValueNotifyingHost (value); });
            host.join();
        }
    };

    HostSetsAfterTheCopy probe;
    probe.parameter = gain;
    probe.value = hostValue;
    // Listeners belong to this ValueTree object and not to the data it points at, so the
    // registration survives the replacement and can be removed through the same object afterwards.
    processor.valueTreeState.state.addListener (&probe);

    // The copy refers to the same underlying tree, and comparing two ValueTrees compares that
    // identity. The condition below thus turns true when the state is replaced, not when a value
    // inside it changes.
    const auto treeAtConstruction = processor.valueTreeState.state;
    const bool refreshed = pumpUntil ([&] { return processor.valueTreeState.state != treeAtConstruction; }, 5000);
    // Removed ahead of the ASSERT lines, which leave the test at once on failure and would
    // otherwise destroy the probe while it is still registered.
    processor.valueTreeState.state.removeListener (&probe);
    ASSERT_TRUE (refreshed);
    ASSERT_TRUE (probe.done);

    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 7.0f);
    EXPECT_FLOAT_EQ ((float) processor.valueTreeState.copyState().getChildWithProperty ("id", "gainDB").getProperty ("value"), 7.0f);
}

TEST (ZestrelProcessor, HostRestoreLeavesNothingToUndo)
{
    ZestrelProcessor source;
    setReal (source, "gainDB", 4.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    // Past the one-shot refresh, which replaces the tree's state and would
    // clear the undo step below; then until the tree has recorded the step.
    ZestrelProcessor processor;
    const auto treeAtConstruction = processor.valueTreeState.state;
    ASSERT_TRUE (pumpUntil ([&] { return processor.valueTreeState.state != treeAtConstruction; }, 5000));
    setReal (processor, "mix", 50.0f);
    // The undo step appears when the tree has copied the parameter, some time after the edit.
    // Waiting for it makes sure there is something for the restore to clear.
    ASSERT_TRUE (pumpUntil ([&] { return processor.undoManager.canUndo(); }, 5000));

    processor.setStateInformation (block.getData(), (int) block.getSize());
    // Gives the tree time to copy the restored values; that copy must not come out as a new undo
    // step either.
    pump (100);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 4.0f);
}

TEST (ZestrelProcessor, AssistantInterfaces)
{
    ZestrelProcessor processor;

    MessageRecorder recorder;
    processor.addActionListener (&recorder);
    vq::AssistantVisibilityObserver& observer = processor;
    // Called from another thread, through the interface type the assistant sees. The message has
    // to reach the listener by way of the message loop, hence the wait after the join.
    std::thread other ([&observer] { observer.assistantVisibilityChanged(); });
    other.join();
    EXPECT_TRUE (pumpUntil ([&] { return recorder.messages.contains ("assistant_visibility_changed"); }));
    // The recorder was declared after the processor and is destroyed before it, so it must not
    // stay registered.
    processor.removeActionListener (&recorder);

    vq::AssistantDatasetSource& source = processor;
    // The returned string is a temporary that lives to the end of this statement; fromUTF8 copies
    // its text before it goes.
    const auto list = BoundedJson::parse (juce::String::fromUTF8 (source.getPresetList().c_str()));
    ASSERT_TRUE (list.isArray());

    // Ids that name no preset change nothing.
    const auto before = processor.getProcessorState();
    for (const char* id : { "-1", "999999", "abc", "" })
        source.loadPreset (id);

    // A load may be carried out later on the message thread, so the state is compared after the
    // queue has had time to run.
    pump (50);
    EXPECT_EQ (processor.getProcessorState().getDynamicObject()->getProperties().size(),
               before.getDynamicObject()->getProperties().size());
    // Counting the properties would miss a changed value, so the gain is compared as well.
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), (float) before.getProperty ("gainDB", 0.0));
}
