/*
 * Drives a test processor with controller messages and checks what becomes of them on two paths.
 * On the learn path, controllers that arrive while a parameter is armed become candidates, and a
 * timer tick binds one of them or, after the release, tidies up. On the control path, a value for
 * a bound controller goes into a queue as a normalised value with a parameter ID, and a second
 * timer tick applies it to the parameter. Both ticks need the message loop to run, so the tests
 * pump until a visible state is reached, or stop a timer to hold one path still.
 */
#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Enough for several 16 ms ticks of both timers on a quiet machine; only
// used where nothing observable says that a tick has run.
constexpr int tickWaitMs = 80;

// What a loaded machine may need before a 16 ms timer gets its turn.
constexpr int deadlineMs = 5000;

// GoogleTest builds a new fixture for each test, so bindings, queue and armed parameter start
// fresh. The helpers read and write fields of the learn object directly, and they do so between
// pumps.
struct MidiFixture : public ::testing::Test
{
    TestProcessor processor;
    // Declared after the processor because its initialiser dereferences a member of it; swapping
    // the two would read an object that is not built yet.
    MidiMappingHolder& holder = *processor.midiMappings;

    void arm (CorvellParameter* parameter) { holder.learn.arm (parameter); }
    // Releases whatever is armed at this moment, so a caller need not remember which parameter it
    // armed.
    void disarm() { holder.learn.disarm (holder.learn.armedParameter.load()); }

    // Arming or disarming, then waiting until a learn tick has seen it.
    void armAndWait (CorvellParameter* parameter)
    {
        arm (parameter);
        // previousParameter holds what the last learn tick saw, so equality here proves that a
        // tick ran after the arming and not merely that arm() was called.
        EXPECT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == parameter; }, deadlineMs));
    }

    void disarmAndWait()
    {
        disarm();
        EXPECT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == nullptr; }, deadlineMs));
    }

    // Returns false on a timeout and records no failure itself. Callers that ignore the result
    // follow it with a check of midiCC, which then reports the number actually found.
    bool waitForController (CorvellParameter* parameter, int controller)
    {
        return pumpUntil ([&] { return parameter->midiCC.load() == controller; }, deadlineMs);
    }

    // Comparing the table as text pins the order of controllers and of the IDs under each one, as
    // well as the content.
    juce::String mappingsText() { return JsonWriter::toText (processor.getMidiMappings(), true); }

    // Arms, moves the controller, lets the tick bind it, disarms.
    void learn (CorvellParameter* parameter, int controller)
    {
        // The two values sent next give the controller a span of 10, enough to be the sole
        // candidate. Values of the same controller in a later call start from a new arming.
        armAndWait (parameter);
        sendControllers (processor, { { controller, 10 }, { controller, 20 } });
        // The next tick takes the candidates and marks the parameter as seen
        // again; that is the tick which binds (or refuses) the controller.
        holder.learn.previousParameter = nullptr;
        // Had previousParameter not been cleared, this condition would already hold from
        // armAndWait and the wait would end before any tick had looked at the candidates.
        EXPECT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == parameter; }, deadlineMs));
        disarmAndWait();
    }

    void setMappings (const char* json, bool fromPreset = true)
    {
        processor.setMidiMappings (BoundedJson::parse (json), fromPreset);
    }

    // Takes one snapshot of the two atomics that the suffix text depends on.
    MidiMappingState stateOf (const CorvellParameter& parameter)
    {
        return { parameter.midiCC.load(), parameter.learnArmed.load() };
    }
};

// Controller 74 runs from 10 to 90, a span of 80, while 11 sends a single value and so has a span
// of 0. The message in between does not break up the span of 74.
TEST_F (MidiFixture, LearnBindsTheControllerWithTheWidestSpan)
{
    arm (processor.gain);
    sendControllers (processor, { { 74, 10 }, { 74, 40 }, { 11, 64 }, { 74, 90 } });
    waitForController (processor.gain, 74);

    EXPECT_EQ (processor.gain->midiCC.load(), 74);
    EXPECT_EQ (mappingsText(), "{\"74\": [\"gainDB\"]}");

    // Still armed: a later tick with new candidates moves the binding; on
    // equal spans the later controller wins.
    sendControllers (processor, { { 5, 0 }, { 6, 127 }, { 7, 0 }, { 7, 127 }, { 8, 0 }, { 8, 127 } });
    // The span is counted per controller: 5 and 6 lie 127 apart from each other, but each sent one
    // value and has a span of 0. Only 7 and 8 reach 127.
    waitForController (processor.gain, 8);
    EXPECT_EQ (processor.gain->midiCC.load(), 8);
    EXPECT_EQ (mappingsText(), "{\"8\": [\"gainDB\"]}");

    disarmAndWait();

    // A controller was seen, so ending the learn keeps the binding.
    EXPECT_EQ (processor.gain->midiCC.load(), 8);
    EXPECT_EQ (getMidiMappingSuffix (stateOf (*processor.gain)), " [CC# 8]");
}

// Controllers 1 to 5 fill the candidate list, so 6 is turned away despite its span of 127.
// Controller 2 is already listed and may still grow: 1 to 3 is a span of 2, against 0 for the
// other four.
TEST_F (MidiFixture, OnlyFiveControllersAreCandidates)
{
    arm (processor.gain);
    // The sixth controller moves furthest but comes too late.
    sendControllers (processor, { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 0 }, { 6, 127 }, { 2, 3 } });
    waitForController (processor.gain, 2);

    EXPECT_EQ (processor.gain->midiCC.load(), 2);
    disarm();
}

TEST_F (MidiFixture, RelearningMovesTheExistingBinding)
{
    setMappings ("{\"74\": [\"mix\", \"gainDB\"]}");
    ASSERT_EQ (processor.gain->midiCC.load(), 74);

    // A parameter learned anew must leave its old controller, or it would follow both. The other
    // ID on controller 74 has to stay where it is.
    learn (processor.gain, 20);

    EXPECT_EQ (processor.gain->midiCC.load(), 20);
    EXPECT_EQ (mappingsText(), "{\"20\": [\"gainDB\"], \"74\": [\"mix\"]}");

    // Learning the controller it already has changes nothing.
    learn (processor.gain, 20);
    EXPECT_EQ (mappingsText(), "{\"20\": [\"gainDB\"], \"74\": [\"mix\"]}");
}

// A release with no controller seen is the way to unbind. The ID goes from every controller that
// had it: controller 3 loses its entry altogether since nothing is left there, while 74 keeps mix.
TEST_F (MidiFixture, ArmingAndReleasingWithoutAControllerForgetsTheParameter)
{
    setMappings ("{\"3\": [\"gainDB\"], \"74\": [\"mix\", \"gainDB\"]}");
    // Set by hand so that the check for false further down shows the release clearing it.
    processor.gain->learnArmed = true;

    armAndWait (processor.gain);
    disarmAndWait();

    EXPECT_EQ (processor.gain->midiCC.load(), -1);
    EXPECT_FALSE (processor.gain->learnArmed.load());
    EXPECT_EQ (getMidiMappingSuffix (stateOf (*processor.gain)), "");
    EXPECT_EQ (mappingsText(), "{\"74\": [\"mix\"]}");
}

TEST_F (MidiFixture, ControllersAfterTheLastTickDoNotBindTheNextParameter)
{
    armAndWait (processor.gain);
    // With the timer stopped, no tick can fall between the controller movement and the release,
    // which fixes an order that would otherwise depend on timing.
    holder.learn.stopTimer();

    // Moved while armed, but released before a tick looked.
    sendControllers (processor, { { 40, 0 }, { 40, 127 } });
    disarm();
    holder.learn.startTimer (MidiLearn::tickIntervalMs);
    EXPECT_TRUE (pumpUntil ([&] { return holder.learn.previousParameter == nullptr; }, deadlineMs));

    // Returns once a tick has seen mix as the armed parameter. That tick is the one that would
    // bind a leftover candidate, so controller 40 would show up in the check that follows.
    armAndWait (processor.mix);
    EXPECT_EQ (processor.mix->midiCC.load(), -1);
    disarm();
}

// Sixteen IDs fill controller 9, and they need not name existing parameters to count. Learning a
// seventeenth is refused as a whole: neither the parameter's midiCC nor the table may show it.
TEST_F (MidiFixture, AControllerTakesAtMostSixteenParameters)
{
    juce::String json ("{\"9\": [");

    for (int i = 0; i < 16; ++i)
        json << (i > 0 ? ", " : "") << "\"p" << i << "\"";

    json << "]}";
    setMappings (json.toRawUTF8());

    learn (processor.gain, 9);
    EXPECT_EQ (processor.gain->midiCC.load(), -1);
    EXPECT_FALSE (mappingsText().contains ("gainDB"));

    // Another controller is still free.
    learn (processor.gain, 10);
    EXPECT_EQ (processor.gain->midiCC.load(), 10);
}

TEST_F (MidiFixture, QueuedValuesAreControllerValueOver127)
{
    setMappings ("{\"1\": [\"clip\"], \"2\": [\"mix\"]}");
    // Keeps the tick from emptying the queue before the entries have been inspected.
    holder.control.stopTimer();

    sendControllers (processor, { { 2, 127 }, { 2, 0 }, { 2, 64 }, { 1, 64 } });

    struct Expected
    {
        float value;
        const char* id;
    };

    // Entries stand in order of arrival and not of controller number, which is why clip, on
    // controller 1, comes last. 64 / 127 gives 0.503937.
    const Expected expected[] = { { 1.0f, "mix" }, { 0.0f, "mix" }, { 0.503937f, "mix" }, { 0.503937f, "clip" } };
    ASSERT_EQ (holder.control.fifo.getNumReady(), 4);

    int start1, size1, start2, size2;
    holder.control.fifo.prepareToRead (4, start1, size1, start2, size2);
    // Nothing was queued before, so the four entries lie in one stretch and the second start and
    // size can be ignored. Without finishedRead the entries stay in the queue, ready for the tick
    // that is restarted below.
    ASSERT_EQ (size1, 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (holder.control.queue[(size_t) (start1 + i)].value, expected[i].value, 1.0e-6f);
        EXPECT_EQ (holder.control.queue[(size_t) (start1 + i)].parameterID, expected[i].id);
    }

    // Exact on purpose: a controller at 127 must reach the very top of the range, not a value just
    // below it.
    EXPECT_EQ (holder.control.queue[(size_t) start1].value, 1.0f);

    holder.control.startTimer (MidiControl::tickIntervalMs);
    pumpUntil ([&] { return std::abs (processor.mix->value.load() - 50.3937f) < 1.0e-3f; }, deadlineMs);

    // The mix runs from 0 to 100, so its last queued value, 64 / 127, becomes 50.3937.
    EXPECT_NEAR (processor.mix->value.load(), 50.3937f, 1.0e-3f);
    // A switch counts as on from 0.5. 64 / 127 is 0.504 and passes, where 63 / 127 would be 0.496
    // and read as off.
    EXPECT_TRUE (processor.clip->getValue() >= 0.5f) << "a switch reads on at 64";
}

// Controller 7 feeds a choice, a float parameter whose ID is written in other case, and an ID
// without a parameter. The first two must move with a gesture each, the third must do no harm, and
// the table must keep the spelling it was given.
TEST_F (MidiFixture, ControlSetsParametersAsTheEditorWould)
{
    setMappings ("{\"7\": [\"oversampling\", \"MIX\", \"missing\"], \"8\": [\"gainDB\"]}");

    // Notes the parameter index of each callback, so the test can tell which parameter was begun,
    // changed and ended.
    struct HostStandIn : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }
        juce::Array<int> changed, begun, ended;
    } host;

    // A listener of the parameter itself, as the product's oversampling
    // switch is.
    struct ParameterWatcher : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { values.add (value); }
        void parameterGestureChanged (int, bool) override {}
        juce::Array<float> values;
    } watcher;

    processor.addListener (&host);
    processor.oversampling->addListener (&watcher);

    // Three values within one tick: one gesture, the last value wins.
    processor.gain->learnArmed = true; // a parameter being learned is left alone
    sendControllers (processor, { { 7, 0 }, { 7, 127 }, { 7, 0 }, { 8, 127 } });
    // Two ended gestures are what oversampling and mix owe; gain, being learned, must add none and
    // stay at 6 dB even though controller 8 sent 127.
    pumpUntil ([&] { return host.ended.size() >= 2; }, deadlineMs);
    pump (tickWaitMs); // room for a wrong extra gesture to show

    // Both listeners live on this stack frame and the processor outlives it. They are removed
    // before the ASSERT lines, because a failing ASSERT returns at once and would leave the
    // processor with dangling pointers.
    processor.oversampling->removeListener (&watcher);
    processor.removeListener (&host);

    const int oversamplingIndex = processor.oversampling->getParameterIndex();
    const int mixIndex = processor.mix->getParameterIndex();

    EXPECT_FLOAT_EQ (processor.oversampling->index.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.mix->value.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.gain->value.load(), 6.0f);

    // Controller 7 sent 0, 127 and 0 within one block, yet the parameter may announce only the
    // last.
    ASSERT_EQ (watcher.values.size(), 1);
    EXPECT_EQ (watcher.values[0], 0.0f);

    // indexOf shows merely that an index is present. Together with the two size checks after the
    // loop it proves one begin and one end for each of the two parameters.
    for (const int index : { oversamplingIndex, mixIndex })
    {
        EXPECT_EQ (host.begun.indexOf (index) >= 0 ? 1 : 0, 1);
        EXPECT_EQ (host.changed.indexOf (index) >= 0 ? 1 : 0, 1);
        EXPECT_EQ (host.ended.indexOf (index) >= 0 ? 1 : 0, 1);
    }

    EXPECT_EQ (host.begun.size(), 2);
    EXPECT_EQ (host.ended.size(), 2);

    // The binding to a parameter that does not exist stays and is written back.
    EXPECT_EQ (mappingsText(), "{\"7\": [\"oversampling\", \"MIX\", \"missing\"], \"8\": [\"gainDB\"]}");
}

TEST_F (MidiFixture, FullQueueDropsValues)
{
    setMappings ("{\"1\": [\"mix\"]}");
    holder.control.stopTimer();

    for (int block = 0; block < 60; ++block)
        sendControllers (processor, { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 1, 5 }, { 1, 6 }, { 1, 7 }, { 1, 8 }, { 1, 9 }, { 1, 10 } });

    // Sixty blocks of ten make 600 values for a queue that takes 511: the fifo keeps one slot free
    // to tell full from empty. What arrives later is dropped, and the entries already queued stay.
    EXPECT_EQ (holder.control.fifo.getNumReady(), MidiControl::queueSize - 1);

    holder.control.startTimer (MidiControl::tickIntervalMs);
    EXPECT_TRUE (pumpUntil ([&] { return holder.control.fifo.getNumReady() == 0; }));
    // The last value that fitted: entry 511 carried controller value 1.
    EXPECT_NEAR (processor.mix->value.load(), 100.0f / 127.0f, 1.0e-4f);
}

// Learned in the order 74, 74, 3 but listed with 3 first. Within one controller the IDs keep the
// order in which they were bound.
TEST_F (MidiFixture, MappingsAsJsonAreOrderedByController)
{
    learn (processor.mix, 74);
    learn (processor.gain, 74);
    learn (processor.attack, 3);

    const auto mappings = processor.getMidiMappings();
    auto* object = mappings.getDynamicObject();
    ASSERT_NE (object, nullptr);
    ASSERT_EQ (object->getProperties().size(), 2);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "3");
    EXPECT_EQ (object->getProperties().getName (1).toString(), "74");
    EXPECT_EQ (mappingsText(), "{\"3\": [\"rmsattack\"], \"74\": [\"mix\", \"gainDB\"]}");
}

// A key is read by its leading number: text without one counts as 0, and "9" and "09" meet on one
// controller. Numbers outside 0 to 127, values that are not arrays, empty IDs and IDs over 256
// characters are dropped, while the rest of the table still loads.
TEST_F (MidiFixture, SetMidiMappingsKeepsOnlyWhatTheAudioThreadCanCarry)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };

    const auto longId = juce::String::repeatedString ("p", 257);
    const auto longestId = juce::String::repeatedString ("q", 256);
    // The case table holds bare pointers into this string and the next, so both must outlive it.
    const auto longIds = "{\"6\": [\"" + longId + "\", \"" + longestId + "\"]}";
    const auto keptLongest = "{\"6\": [\"" + longestId + "\"]}";

    const Case cases[] = {
        { "{\"abc\": [\"mix\"]}", "{\"0\": [\"mix\"]}" },
        { longIds.toRawUTF8(), keptLongest.toRawUTF8() },
        { "{\" 12x\": [\"mix\"], \"5\": \"gainDB\"}", "{\"12\": [\"mix\"]}" },
        { "{\"128\": [\"mix\"], \"-1\": [\"gainDB\"], \"99999999999999999999\": [\"clip\"], \"127\": [\"rmsattack\"]}",
          "{\"127\": [\"rmsattack\"]}" },
        { "{\"4\": [\"\", \"mix\", 7]}", "{\"4\": [\"mix\", \"7\"]}" },
        { "{\"9\": [\"a\"], \"09\": [\"b\"]}", "{\"9\": [\"a\", \"b\"]}" },
        { "{}", "{}" },
    };

    for (const auto& c : cases)
    {
        // Each call replaces the whole table, so no case sees the bindings of the one before.
        setMappings (c.json);
        EXPECT_EQ (mappingsText(), c.expected) << c.json;
    }

    // Twenty IDs on one controller: the first sixteen stay.
    juce::String json ("{\"30\": [");

    for (int i = 0; i < 20; ++i)
        json << (i > 0 ? ", " : "") << "\"p" << i << "\"";

    json << "]}";
    setMappings (json.toRawUTF8());
    const auto kept = processor.getMidiMappings()["30"];
    ASSERT_TRUE (kept.isArray());
    EXPECT_EQ (kept.size(), 16);
    EXPECT_EQ (kept[15].toString(), "p15");
}

TEST_F (MidiFixture, SetMidiMappingsUpdatesTheParametersControllers)
{
    // IDs match parameters without regard to case, so gain is bound to both 1 and 5, and its
    // midiCC can show just one of them.
    setMappings ("{\"1\": [\"gainDB\"], \"2\": [\"mix\"], \"5\": [\"GAINDB\"]}");
    EXPECT_EQ (processor.gain->midiCC.load(), 5); // the last binding in table order wins
    EXPECT_EQ (processor.mix->midiCC.load(), 2);

    processor.mix->learnArmed = true;
    setMappings ("{\"3\": [\"clip\"]}");
    // Parameters absent from the new table must go back to -1, or the editor text would name a
    // controller that no longer drives them. A pending learn flag is cleared as well.
    EXPECT_EQ (processor.gain->midiCC.load(), -1);
    EXPECT_EQ (processor.mix->midiCC.load(), -1);
    EXPECT_FALSE (processor.mix->learnArmed.load());
    EXPECT_EQ (processor.clip->midiCC.load(), 3);

    // Not an object: nothing changes.
    for (const auto& notAnObject : { juce::var(), juce::var ("{\"1\": [\"mix\"]}"), juce::var (juce::Array<juce::var> { 1 }) })
    {
        // Tried with a void value, a string that merely contains JSON, and an array. The earlier
        // table must survive all three.
        processor.setMidiMappings (notAnObject, false);
        EXPECT_EQ (mappingsText(), "{\"3\": [\"clip\"]}");
    }
}

TEST (MidiMappings, ProductPolicyAndMissingHolder)
{
    class PresetMidiRefused : public TestProcessor
    {
    public:
        // Accepts bindings from a session but not from a preset, so the flag passed to
        // setMidiMappings decides the outcome of two otherwise equal calls.
        bool shouldRestoreMidiMappings (bool fromPreset) override { return ! fromPreset; }
    };

    PresetMidiRefused refusing;
    refusing.setMidiMappings (BoundedJson::parse ("{\"1\": [\"mix\"]}"), true);
    EXPECT_EQ (JsonWriter::toText (refusing.getMidiMappings(), true), "{}");
    refusing.setMidiMappings (BoundedJson::parse ("{\"1\": [\"mix\"]}"), false);
    EXPECT_EQ (JsonWriter::toText (refusing.getMidiMappings(), true), "{\"1\": [\"mix\"]}");

    // Built without a holder, the processor reports void and not an empty object, and setting
    // bindings is quietly ignored.
    TestProcessor withoutHolder (false);
    EXPECT_TRUE (withoutHolder.getMidiMappings().isVoid());
    withoutHolder.setMidiMappings (BoundedJson::parse ("{\"1\": [\"mix\"]}"), false);
    EXPECT_TRUE (withoutHolder.getMidiMappings().isVoid());
}

TEST (MidiMappings, Suffix)
{
    struct Case
    {
        MidiMappingState state;
        const char* expected;
    };

    // Controller 0 is a real controller and must be shown; -1 stands for none. The star marks an
    // armed parameter and follows the number if there is one.
    const Case cases[] = {
        { { 7, false }, " [CC# 7]" },
        { { -1, true }, "*" },
        { { -1, false }, "" },
        { { 0, true }, " [CC# 0]*" },
        { { 127, false }, " [CC# 127]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getMidiMappingSuffix (c.state), c.expected);
}

TEST (MidiMappings, MappedIdsAreAppendedInBindingOrder)
{
    // A multimap keeps equal keys in insertion order, so b comes before c. The function appends
    // and leaves x in place, and an unbound controller adds nothing.
    const std::multimap<int, juce::String> table { { 3, "a" }, { 4, "b" }, { 4, "c" }, { 5, "d" } };
    juce::StringArray out { "x" };

    CorvellAudioProcessor::getMappedParameterIds (table, 4, out);
    EXPECT_EQ (out, (juce::StringArray { "x", "b", "c" }));

    CorvellAudioProcessor::getMappedParameterIds (table, 9, out);
    EXPECT_EQ (out.size(), 3);
}

TEST_F (MidiFixture, AudioThreadSideNeverAllocates)
{
    juce::String json ("{\"1\": [");

    for (int i = 0; i < 16; ++i)
        json << (i > 0 ? ", " : "") << "\"p" << i << "\"";

    json << "], \"2\": [\"mix\"]}";
    setMappings (json.toRawUTF8());
    // Arming a parameter makes processMidi do the learn work as well as the queueing, so the count
    // covers both.
    arm (processor.gain);

    juce::MidiBuffer midi;

    // Controllers 1 to 8 on sixteen channels: more than the five candidate places, and controller
    // 1 has all sixteen IDs to queue.
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + (i % 16), 1 + (i % 8), i), i);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 41);

    // Starts at 1 so that the test fails if the thread never gets to store its count.
    std::size_t allocations = 1;

    std::thread audioThread ([&]
    {
        // Created inside the thread and after the MIDI buffer is filled, so neither the start of
        // the thread nor the building of the events is counted.
        testsupport::AllocationCounter counter;

        for (int block = 0; block < 4; ++block)
            holder.processMidi (midi);

        allocations = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    disarm();
    pump (tickWaitMs);
}

TEST_F (MidiFixture, ChangingBindingsWhileTheAudioThreadReadsThem)
{
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // Values keep arriving for every controller while the bindings change;
    // the control timer is stopped so the queue stays the audio thread's
    // until the end.
    holder.control.stopTimer();

    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < 8; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, i, 64), i);

        while (running.load())
        {
            holder.processMidi (midi);
            ++blocks;

            // Keep room so entries keep going in.
            if (holder.control.fifo.getFreeSpace() < 16)
                std::this_thread::yield();
        }
    });

    // The rounds are a race only once the audio thread runs; on a loaded
    // machine it may start after they are over.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (blocks.load() == 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    // Every round swaps all eight bindings for IDs that carry the round number, so the reader
    // constantly meets texts that are about to be replaced.
    for (int round = 0; round < 400; ++round)
    {
        juce::String json ("{");

        for (int controller = 0; controller < 8; ++controller)
            json << (controller > 0 ? ", " : "") << "\"" << controller << "\": [\"id" << round << "_" << controller << "\"]";

        json << "}";
        setMappings (json.toRawUTF8());
    }

    running = false;
    // The queue may be read here only after the writer has ended; the join also makes everything
    // it wrote visible to this thread.
    audioThread.join();

    EXPECT_GT (blocks.load(), 0);

    // Every queued ID is one that was bound at some time: never a torn or
    // freed text.
    int start1, size1, start2, size2;
    const int ready = holder.control.fifo.getNumReady();
    holder.control.fifo.prepareToRead (ready, start1, size1, start2, size2);

    for (int i = 0; i < size1 + size2; ++i)
    {
        // The stored entries may wrap round the end of the buffer. Indices below size1 count from
        // start1, the rest from start2, so i equal to size1 lands exactly on start2.
        const int index = i < size1 ? start1 + i : start2 + (i - size1);
        EXPECT_TRUE (holder.control.queue[(size_t) index].parameterID.startsWith ("id"));
    }

    holder.control.fifo.finishedRead (size1 + size2);
}
} // namespace
