// Saved states a host may hand over that are built to hurt: crafted "prop"
// texts that froze or crashed JUCE's XML reader, blocks and values far
// larger than any state of ours, and numbers that overflow JUCE's readers.
// Each restores what it can at once and leaves the rest as it was.

#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "platform/ObjectProperties.h"
#include "processor/ZestrelProcessor.h"
#include "support/ThreadCpuTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Restores the text on another thread and answers the processor time that
// took. A restore that has not ended after `limitMs` on the clock is stuck
// for ever: the test executable then ends at once as failed, rather than
// hang.
double restoreTimed (ZestrelProcessor& processor, const juce::String& text, int limitMs = 10000)
{
    auto block = std::make_shared<juce::MemoryBlock> (text.toRawUTF8(), text.getNumBytesAsUTF8());
    auto done = std::make_shared<std::promise<double>>();
    auto result = done->get_future();

    std::thread ([&processor, block, done]
                 {
                     const auto start = testsupport::threadCpuMs();
                     processor.setStateInformation (block->getData(), (int) block->getSize());
                     done->set_value (testsupport::threadCpuMs() - start);
                 })
        .detach();

    if (result.wait_for (std::chrono::milliseconds (limitMs)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the restore never returned: " << text.substring (0, 100);
        std::fflush (stdout);
        std::_Exit (1);
    }

    return result.get();
}

// A block of ours with "gainDB" at `gain` and "prop" replaced by `prop`.
juce::String blockWithProp (ZestrelProcessor& processor, float gain, const juce::String& prop)
{
    auto state = BoundedJson::parse (textOf (save (processor)));
    auto record = state["processor_state"];
    setObjectProperty (record, "gainDB", gain);
    setObjectProperty (state, "prop", prop);
    return JsonWriter::toText (state, true);
}
} // namespace

// JUCE 7.0.5's XML reader loops for ever on some texts (with the state lock
// held, so the message thread blocks behind it) and recurses without limit
// on others. "prop" is read by a strict reader instead: a crafted text is
// no property set, and the rest of the state restores at once.
TEST (ZestrelHostileState, CraftedPropTextsRestoreAtOnceWithoutAPropertySet)
{
    ZestrelProcessor processor;
    processor.sessionProperties.setValue ("keep", "me");

    // The state that froze hosts: 934 bytes in all.
    auto frozen = blockWithProp (processor, 7.0f, "<properties>><?pi?>&#0;<!-- x -->text<!DOCTYPE x>&#x110000;");
    const auto padding = 934 - (int) frozen.getNumBytesAsUTF8();
    ASSERT_GT (padding, 0);
    frozen = blockWithProp (processor, 7.0f, "<properties>><?pi?>&#0;<!-- x -->text<!DOCTYPE x>&#x110000;" + juce::String::repeatedString ("x", padding));
    ASSERT_EQ (frozen.getNumBytesAsUTF8(), 934u);

    EXPECT_LT (restoreTimed (processor, frozen), 100.0);
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 7.0f);
    EXPECT_EQ (processor.sessionProperties.getValue ("keep"), "me");

    // Known ways past the old nesting check, and the endless loop in 63
    // bytes.
    const juce::String others[] = {
        "<properties><x \"" + juce::String::repeatedString ("<a>", 100000),
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>",
        "<a><?x?>b</a>",
        "<properties><VALUE name=\"keep\" val=\"&a;\"/></properties>",
    };

    float gain = 1.0f;

    for (const auto& prop : others)
    {
        gain += 1.0f;
        restoreTimed (processor, blockWithProp (processor, gain, prop));
        EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), gain);
        EXPECT_EQ (processor.sessionProperties.getValue ("keep"), "me");
    }

    // A property set of ours still comes back whole.
    restoreTimed (processor, blockWithProp (processor, 3.0f, R"(<?xml version="1.0" encoding="UTF-8"?>
<properties>
  <VALUE name="restored" val="a &amp; b"/>
</properties>)"));
    EXPECT_EQ (processor.sessionProperties.getAllProperties().size(), 1);
    EXPECT_EQ (processor.sessionProperties.getValue ("restored"), "a & b");
}

// A block over 16 MiB is no state of ours: refused whole. Within a block,
// a preset name or a property value far beyond any real one is not kept,
// so it cannot ride along into every later save.
TEST (ZestrelHostileState, OversizedBlocksAndTextsAreRefused)
{
    ZestrelProcessor processor;
    setReal (processor, "gainDB", 4.0f);
    const auto before = textOf (save (processor));

    auto state = BoundedJson::parse (before);
    auto record = state["processor_state"];
    setObjectProperty (record, "gainDB", 9.0f);
    const auto valid = JsonWriter::toText (state, true);

    // Padded with white space past 16 MiB: nothing restored.
    juce::MemoryBlock huge ((size_t) 16 * 1024 * 1024 + 1, true);
    std::memset (huge.getData(), ' ', huge.getSize());
    std::memcpy (huge.getData(), valid.toRawUTF8(), valid.getNumBytesAsUTF8());
    processor.setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_EQ (textOf (save (processor)), before);

    // Exactly 16 MiB is still read.
    huge.setSize ((size_t) 16 * 1024 * 1024);
    processor.setStateInformation (huge.getData(), (int) huge.getSize());
    EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), 9.0f);

    const auto sixMegabytes = juce::String::repeatedString ("0123456789", 600000);
    setObjectProperty (state, "preset_name", sixMegabytes);
    setObjectProperty (state, "prop", "<properties><VALUE name=\"big\" val=\"" + sixMegabytes + "\"/><VALUE name=\"small\" val=\"1\"/></properties>");
    const auto text = JsonWriter::toText (state, true);
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_FALSE (processor.sessionProperties.containsKey ("big"));
    EXPECT_EQ (processor.sessionProperties.getValue ("small"), "1");
    EXPECT_LT (save (processor).getSize(), (size_t) 100000);

    // 300,000 keys (4.9 MB) kept JUCE's object building busy for minutes
    // with the state lock held: far beyond any state, refused unread.
    setReal (processor, "gainDB", 4.0f);
    const auto beforeKeys = textOf (save (processor));
    juce::MemoryOutputStream keys;
    keys << "{\"processor_state\": {\"gainDB\": 9.0";
    for (int i = 0; i < 300000; ++i)
        keys << ", \"key" << i << "\": " << i;
    keys << "}}";

    restoreTimed (processor, keys.toString());
    EXPECT_EQ (textOf (save (processor)), beforeKeys);
}

// JUCE's JSON reader overflows a signed integer on 19 or more digits, and
// its number reader an int on a long exponent, in values and in text read
// as numbers alike. Such values restore as the huge or tiny numbers they
// are: clamped into the parameter's range.
TEST (ZestrelHostileState, HugeNumbersRestoreClamped)
{
    ZestrelProcessor processor;
    auto* gain = processor.findParameter ("gainDB");
    auto* mix = processor.findParameter ("mix");
    auto* attack = processor.findParameter ("rmsattack");
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (attack, nullptr);

    auto state = BoundedJson::parse (textOf (save (processor)));
    const auto record = JsonWriter::toText (state["processor_state"], true)
                            .replace ("\"gainDB\": ", "\"gainDB\": 123456789012345678901234567890, \"ignored\": ")
                            .replace ("\"mix\": ", "\"mix\": \"-1e99999999999\", \"ignored2\": ")
                            .replace ("\"rmsattack\": ", "\"rmsattack\": -99999999999999999999e-99999999999, \"ignored3\": ");
    const auto text = "{\"processor_state\": " + record + "}";

    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_FLOAT_EQ (gain->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (mix->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (attack->getValue(), 0.0f);
}
