// The block the host keeps in its project: its layout, what a restore
// brings back, old and damaged blocks, and that a block written, restored
// and written again is the same bytes.

#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "presets/CorvellPresetManager.h"
#include "platform/ObjectProperties.h"
#include "processor/ZestrelProcessor.h"

#include <random>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Passes the block with its full size, zero padding included, so the reader has to cope with the
// bytes behind the text.
void restore (ZestrelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The length counts the UTF-8 bytes without the terminating zero, so the processor gets bare text,
// with neither padding nor terminator inside the stated size.
void restoreText (ZestrelProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

juce::var parse (const juce::MemoryBlock& block)
{
    return BoundedJson::parse (textOf (block));
}

// Every parameter moved away from its default, the same way for a given seed.
void scramble (ZestrelProcessor& processor, unsigned seed)
{
    // The generator's sequence is fixed by the standard but the distribution's arithmetic is not,
    // so a seed repeats its values with one standard library, not across all of them. Nothing here
    // compares against literal scrambled values for that reason.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (0.0f, 1.0f);

    // The draws are normalised positions taken in parameter order, so adding or moving a parameter
    // changes the value of each one behind it for the same seed.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (distribution (generator));
}

// What the preset store broadcasts to itself.
struct StoreMessages : public MessageRecorder
{
    // The recorder keeps a reference and its destructor goes through it, so it must be declared
    // after the processor it watches and thereby be destroyed first.
    explicit StoreMessages (ZestrelProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.presetManager->addActionListener (this);
    }

    ~StoreMessages() override
    {
        // Broadcast messages arrive later from the message loop, so the listener has to be taken
        // off before its memory goes.
        processor.presetManager->removeActionListener (this);
    }

    ZestrelProcessor& processor;
};
} // namespace

TEST (ZestrelSavedState, BlockHoldsTheStatedKeysAndIsPadded)
{
    ZestrelProcessor processor;
    const auto block = save (processor);
    const auto text = textOf (block);

    // The block is at least 1000 bytes. A text of 700 bytes gives 1000, and the loop below then
    // checks 300 zeros; a text of 1200 bytes gives 1200 and leaves the loop nothing to check.
    EXPECT_EQ (block.getSize(), std::max ((size_t) 1000, (size_t) text.getNumBytesAsUTF8()));

    for (size_t i = (size_t) text.getNumBytesAsUTF8(); i < block.getSize(); ++i)
        ASSERT_EQ (static_cast<const char*> (block.getData())[i], 0);

    const auto state = parse (block);
    ASSERT_TRUE (state.isObject());

    juce::StringArray keys;
    for (const auto& property : state.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    // The arrays are compared element by element, so this pins the order of the keys as well as
    // their names. A fresh instance writes no "preset_name"; that key is read further down, from
    // an instance that has restored one.
    EXPECT_EQ (keys, (juce::StringArray { "processor_state", "midi_mappings", "prop", "dawm" }));
    EXPECT_TRUE (state["midi_mappings"].isObject());
    EXPECT_TRUE (state["prop"].isString());
    ASSERT_TRUE (state["dawm"].isArray());
    EXPECT_EQ (state["dawm"].getArray()->size(), 0);
    EXPECT_EQ (state["processor_state"]["plugin_id"].toString(), "zstl");
    EXPECT_EQ (state["processor_state"]["plugin_version"].toString(), "1.5.6");
    EXPECT_TRUE (state["processor_state"].hasProperty ("oversampling"));
    EXPECT_TRUE (state["processor_state"].hasProperty ("clip"));
    // The line endings belong to the layout too: the tests that compare whole blocks would see a
    // change of newline as a different state.
    EXPECT_TRUE (textOf (block).contains ("\r\n"));
}

TEST (ZestrelSavedState, PythonReadsTheBlockAsJson)
{
    ZestrelProcessor processor;
    // The quote, backslash and control characters each need escaping in JSON, and the value sits
    // in the "prop" string, so a mistake in the escaping shows up as a parse error in the other
    // reader.
    processor.sessionProperties.setValue ("note", "quote \" backslash \\ bell \a tab \t line\nend, emoji \xf0\x9f\x98\x80");
    scramble (processor, 1);

    const auto block = save (processor);
    const auto file = testHome().getChildFile ("state.json");
    // The file gets the bytes up to the first zero, because a JSON parser refuses trailing zeros.
    // The block size bounds the search, since a text of 1000 bytes or more carries no terminator.
    ASSERT_TRUE (file.replaceWithData (block.getData(), strnlen ((const char*) block.getData(), block.getSize())));

    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c",
                                                   "import json,sys; s=json.load(open(sys.argv[1],encoding='utf-8')); "
                                                   "print(sorted(s.keys()), s['processor_state']['plugin_id'], len(s['processor_state']))",
                                                   file.getFullPathName() }));
    // Reading to the end of the output comes first, so the child has closed its output before its
    // exit code is asked for. The output also carries a Python traceback into the failure message.
    const auto output = python.readAllProcessOutput();
    EXPECT_EQ (python.getExitCode(), 0u) << output;
    // The 41 entries are the 39 parameters plus "plugin_id" and "plugin_version"; a new parameter
    // changes this number.
    EXPECT_TRUE (output.startsWith ("['dawm', 'midi_mappings', 'processor_state', 'prop'] zstl 41")) << output;
}

TEST (ZestrelSavedState, WrittenRestoredAndWrittenAgainGivesTheSameBytes)
{
    for (unsigned seed : { 1u, 2u, 3u, 4u })
    {
        ZestrelProcessor source;
        scramble (source, seed);

        // Mappings are keyed by the controller number as text, each with a list of parameter ids.
        // Controller 7 drives two parameters here, so the order within a list has to survive as
        // well.
        juce::var mappings (new juce::DynamicObject());
        mappings.getDynamicObject()->setProperty ("7", juce::Array<juce::var> { "gainDB", "mix" });
        mappings.getDynamicObject()->setProperty ("74", juce::Array<juce::var> { "clip" });
        source.setMidiMappings (mappings, false);
        source.sessionProperties.setValue ("last_loaded_preset_author", "Someone");
        source.presetManager->restoredPresetName = "My Sound";

        const auto first = save (source);

        ZestrelProcessor copy;
        restore (copy, first);
        // The restore leaves messages for the preset store in the queue. They must be handled
        // before the second save, or the preset name might not be back in the block yet.
        pump (50);
        const auto second = save (copy);

        // The text is compared first because it prints a readable difference; the comparison of
        // the whole blocks then covers the padding.
        EXPECT_EQ (textOf (second), textOf (first)) << "seed " << seed;
        EXPECT_TRUE (first == second) << "seed " << seed;

        // And again on the same instance.
        restore (source, first);
        pump (50);
        EXPECT_TRUE (save (source) == first);

        // Exact equality is meant here: a value that came back one float step off would still pass
        // EXPECT_FLOAT_EQ.
        for (auto* parameter : source.getParameters())
            EXPECT_EQ (copy.getParameters()[parameter->getParameterIndex()]->getValue(), parameter->getValue())
                << parameter->getName (100);
    }
}

// A state restored into a fresh instance saves bit for bit as it was, on
// the first reload too: with every parameter at its default, and with Gain
// 12 and Morph 1.5, which once brought a skewed parameter that was never
// touched ("rmsrelease") back one float step lower.
TEST (ZestrelSavedState, FirstReloadSavesTheSameValuesBitForBit)
{
    for (bool moved : { false, true })
    {
        ZestrelProcessor source;

        if (moved)
        {
            setReal (source, "gainDB", 12.0f);
            setReal (source, "modemorph", 1.5f);
        }

        const auto first = save (source);
        ZestrelProcessor copy;
        restore (copy, first);
        pump (50);
        const auto second = save (copy);

        EXPECT_EQ (textOf (second), textOf (first)) << (moved ? "moved" : "defaults");

        // Each value written is the parameter's own value exactly.
        const auto state = parse (first)["processor_state"];
        ASSERT_TRUE (state.isObject());
        // JSON numbers are read as doubles, and narrowing gives back the original float provided
        // enough digits were written. "rmsrelease" is set in neither pass, so it must read exactly
        // 12 in both.
        EXPECT_EQ ((float) (double) state["rmsrelease"], 12.0f);
        const auto* gain = dynamic_cast<CorvellParameterFloat*> (source.findParameter ("gainDB"));
        ASSERT_NE (gain, nullptr);
        EXPECT_EQ ((float) (double) state["gainDB"], gain->value.load());
    }
}

TEST (ZestrelSavedState, RestoreBringsBackMappingsNamePropertiesAndFilters)
{
    ZestrelProcessor source;
    setReal (source, "gainDB", 7.5f);
    setReal (source, "oversampling", 2.0f);

    juce::var mappings (new juce::DynamicObject());
    mappings.getDynamicObject()->setProperty ("20", juce::Array<juce::var> { "gainDB" });
    source.setMidiMappings (mappings, false);
    source.presetManager->restoredPresetName = "Glue";
    source.sessionProperties.setValue ("custom", "value");
    // The filters are JSON text inside a property. The subfolder setting is left out on purpose,
    // so the check below can see it come back as true without being stored.
    source.sessionProperties.setValue ("preset_filters", "{\"prefix\": \"\", \"phrase\": \"drum\", \"favorites_only\": true}");

    const auto block = save (source);

    ZestrelProcessor processor;
    // Attached before the restore so that no message it posts is missed.
    StoreMessages messages (processor);
    restore (processor, block);

    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 7.5f);
    EXPECT_FLOAT_EQ (getReal (processor, "oversampling"), 2.0f); // global, but the project holds it
    // Two vars holding objects are equal when they point at the same object, so the contents are
    // compared through their JSON text.
    EXPECT_EQ (juce::JSON::toString (processor.getMidiMappings(), true), juce::JSON::toString (mappings, true));
    EXPECT_EQ (processor.presetManager->getCurrentPresetName(), "Glue");
    EXPECT_EQ (processor.sessionProperties.getValue ("custom"), "value");

    const auto filters = processor.presetManager->getFilters();
    EXPECT_EQ (filters.phrase, "drum");
    EXPECT_TRUE (filters.favoritesOnly);
    EXPECT_TRUE (filters.includeSubfolders);

    EXPECT_TRUE (pumpUntil ([&] { return messages.messages.contains ("reset_slots"); }));
    const int refreshAt = messages.messages.indexOf ("refresh_preset");
    // indexOf gives -1 for a missing message, and -1 would pass the "comes before" check on the
    // next line; this check rules that out.
    EXPECT_GE (refreshAt, 0);
    EXPECT_LT (refreshAt, messages.messages.indexOf ("reset_slots"));

    // Once the store has handled them, the remembered name is written back.
    pump (50);
    EXPECT_EQ (parse (save (processor))["preset_name"].toString(), "Glue");
}

TEST (ZestrelSavedState, LegacyBlockIsReadWithNormalisedValues)
{
    ZestrelProcessor processor;
    auto* gain = processor.findParameter ("gainDB");
    auto* useOpenGl = processor.findParameter ("useOGL");

    // The legacy form is flat, names the product under "pluginID" and stores positions from 0 to
    // 1, so 0.25 is a quarter of the gain range, not 0.25 dB. The mix of 1.7 lies outside that
    // range and is expected to end at 1.
    restoreText (processor, "{\"pluginID\": \"zstl\", \"gainDB\": 0.25, \"meters\": 0.7, \"mix\": 1.7, "
                            "\"midi_mappings\": {\"30\": [\"mix\"]}, \"preset_name\": \"Old One\"}");

    // The position is sent through real units and back because the range may snap it to a step;
    // the parameter then holds the snapped position instead of 0.25 itself.
    EXPECT_FLOAT_EQ (gain->getValue(), gain->convertTo0to1 (gain->convertFrom0to1 (0.25f)));
    EXPECT_GE (useOpenGl->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (processor.findParameter ("mix")->getValue(), 1.0f);
    EXPECT_TRUE (processor.getMidiMappings().hasProperty ("30"));
    EXPECT_EQ (processor.presetManager->getCurrentPresetName(), "Old One");

    // The id is compared exactly.
    ZestrelProcessor other;
    const auto before = save (other);
    StoreMessages messages (other);
    restoreText (other, "{\"pluginID\": \"ZSTL\", \"gainDB\": 0.9}");
    restoreText (other, "{\"gainDB\": 0.9}");
    // Time for a message to arrive if one had been posted; without it the two checks for absence
    // would pass on an undelivered one.
    pump (50);
    EXPECT_TRUE (save (other) == before);
    EXPECT_FALSE (messages.messages.contains ("refresh_preset"));
    EXPECT_FALSE (messages.messages.contains ("reset_slots"));
}

TEST (ZestrelSavedState, DawmContentDoesNotMatter)
{
    ZestrelProcessor source;
    scramble (source, 9);
    const auto state = parse (save (source));

    juce::MemoryBlock results[3];
    const juce::var dawms[] = { juce::Array<juce::var> { "gainDB", "mix" }, juce::Array<juce::var>(), {} };

    for (int i = 0; i < 3; ++i)
    {
        // Copying a var shares its object, so the edits below would reach the common state and the
        // later rounds. The clone keeps each round apart.
        auto copy = state.clone();
        if (dawms[i].isVoid())
            copy.getDynamicObject()->removeProperty ("dawm");
        else
            copy.getDynamicObject()->setProperty ("dawm", dawms[i]);

        ZestrelProcessor processor;
        restoreText (processor, juce::JSON::toString (copy));
        results[i] = save (processor);
    }

    EXPECT_TRUE (results[0] == results[1]);
    EXPECT_TRUE (results[1] == results[2]);
}

TEST (ZestrelSavedState, LongTextIsTheWholeBlock)
{
    ZestrelProcessor processor;

    // The values alone come to 40 times 20, or 800 characters; with the keys, the markup and the
    // parameters the text passes 1000 bytes, so no padding is added.
    for (int i = 0; i < 40; ++i)
        processor.sessionProperties.setValue ("key" + juce::String (i), juce::String::repeatedString ("x", 20));

    const auto block = save (processor);
    EXPECT_GT (block.getSize(), 1000u);
    EXPECT_EQ (block.getSize(), (size_t) textOf (block).getNumBytesAsUTF8());
}

TEST (ZestrelSavedState, GarbageChangesNothingAndLeavesTheProcessorWorking)
{
    ZestrelProcessor processor;
    setReal (processor, "gainDB", 5.0f);
    processor.sessionProperties.setValue ("keep", "me");
    const auto before = save (processor);

    StoreMessages messages (processor);

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();
    blocks.emplace_back (1000, true);
    // The sizes are the exact lengths of the texts: 15, 9 and 17 bytes. The last two are valid
    // JSON, an array and a string, so they test the case where parsing works but yields no object.
    // The block copies the bytes, so the temporary strings may go.
    blocks.emplace_back (juce::String ("not json at all").toRawUTF8(), 15);
    blocks.emplace_back (juce::String ("[1, 2, 3]").toRawUTF8(), 9);
    blocks.emplace_back (juce::String ("\"processor_state\"").toRawUTF8(), 17);

    // A parser that recursed once per bracket without a limit would run out of stack here.
    const auto deep = juce::String::repeatedString ("[", 100000);
    blocks.emplace_back (deep.toRawUTF8(), deep.getNumBytesAsUTF8());

    std::mt19937 generator (5);
    for (int i = 0; i < 20; ++i)
    {
        // Lengths run from 1 to 3000, which gives blocks both below and above the padded minimum.
        juce::MemoryBlock random ((size_t) (1 + generator() % 3000));
        for (size_t b = 0; b < random.getSize(); ++b)
            static_cast<char*> (random.getData())[b] = (char) generator();

        blocks.push_back (random);
    }

    for (const auto& block : blocks)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // Checked after each block and stopping at the first change, because the later comparisons
        // would fail for the same reason and hide which block did it.
        ASSERT_EQ (textOf (save (processor)), textOf (before)) << textOf (block).substring (0, 40);
    }

    // The size claims data that the pointer does not have, so the call must end before a byte is
    // read.
    processor.setStateInformation (nullptr, 100);

    pump (50);
    EXPECT_TRUE (save (processor) == before);
    EXPECT_FALSE (messages.messages.contains ("refresh_preset"));
    EXPECT_FALSE (messages.messages.contains ("reset_slots"));

    // Damaged parts of a real block: a "prop" that is no XML, or nested
    // deeper than any property set, leaves the property set as it was.
    for (const auto& prop : { juce::String ("<<<not xml"), juce::String::repeatedString ("<a>", 200000), juce::String ("42") })
    {
        // Parsed anew in each round because the edit changes the object itself. The rest of the
        // block stays valid, so "prop" is the one damaged part.
        auto state = parse (before);
        state.getDynamicObject()->setProperty ("prop", prop);
        restoreText (processor, juce::JSON::toString (state));
        EXPECT_EQ (processor.sessionProperties.getValue ("keep"), "me");
    }

    // A "processor_state" that is no object counts as empty: everything
    // goes back to its default.
    restoreText (processor, "{\"processor_state\": 12}");
    EXPECT_FLOAT_EQ (processor.findParameter ("gainDB")->getValue(), processor.findParameter ("gainDB")->getDefaultValue());

    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 100; ++i)
    {
        // The sample index runs on across blocks, so the second block starts at 256 and the sine
        // has no jump at the seams.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                buffer.setSample (c, s, 0.3f * std::sin (0.01f * (float) (i * 256 + s)));

        processor.processBlock (buffer, midi);
    }

    for (int s = 0; s < 256; ++s)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, s)));

    // Silence is finite too, so the level is checked as well. After 100 blocks the last one lies
    // far beyond the latency and holds processed signal.
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.01f);
}
