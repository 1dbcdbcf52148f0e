/*
 * Reads a processor's state as a record of real values, feeds records back through
 * setProcessorState and checks the resulting values, hook calls, host notifications and undo
 * history. A restore first handles parameters that the record lacks, then keys that match no
 * Corvell parameter, then the known values, and ends with processorStateRestored. The second
 * argument of setProcessorState keeps the global parameters as they are, and the third marks a
 * legacy record, whose values are normalised instead of real. RecordingProcessor makes the order
 * of the hooks visible; the other tests mostly look at the values left behind.
 */
#include "ProcessorTestSupport.h"

#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Logs every restore hook as "<hook>:<key>" and then does what the base does.
class RecordingProcessor : public TestProcessor
{
public:
    void restoreParameterValue (juce::RangedAudioParameter* parameter, const juce::var& currentState,
                                const juce::var& newState, float realValue) override
    {
        calls.add ("value:" + parameter->getParameterID());
        // Combined over all calls, so a single call without two objects leaves the flag false for
        // good.
        sawCurrentAndNew = sawCurrentAndNew && currentState.isObject() && newState.isObject();
        TestProcessor::restoreParameterValue (parameter, currentState, newState, realValue);
    }

    // Takes a CorvellParameter, so a plain JUCE parameter cannot arrive here; that is why "plain"
    // is absent from the expected "missing:" lists.
    void restoreMissingParameter (CorvellParameter* parameter, const juce::var& currentState,
                                  const juce::var& newState, bool keepGlobalParameters) override
    {
        calls.add ("missing:" + parameter->getParameterID());
        TestProcessor::restoreMissingParameter (parameter, currentState, newState, keepGlobalParameters);
    }

    void restoreUnknownLegacyKey (const juce::String& key, float value) override
    {
        calls.add ("legacy:" + key);
        TestProcessor::restoreUnknownLegacyKey (key, value);
    }

    void restoreUnknownKey (const juce::String& key, float value) override
    {
        calls.add ("unknown:" + key);
        TestProcessor::restoreUnknownKey (key, value);
    }

    void processorStateRestored() override
    {
        // Only logged; unlike the hooks above, this one does not call on to the base class.
        calls.add ("restored");
    }

    // Picks out one kind of hook and keeps the order of the calls.
    juce::StringArray callsStartingWith (const juce::String& prefix) const
    {
        juce::StringArray result;

        for (const auto& call : calls)
            if (call.startsWith (prefix))
                result.add (call);

        return result;
    }

    juce::StringArray calls;
    // Starts true and can only be turned off, so it says something only after at least one value
    // hook has run.
    bool sawCurrentAndNew = true;
};

// Reference conversions, independent of JUCE's range code.
double realOf (double minimum, double maximum, double skew, double normalised)
{
    // With 0 to 36, skew 0.6 and 0.25 this is 36 * 0.25^(1/0.6), about 3.57; with skew 1 the
    // conversion is linear.
    return minimum + (maximum - minimum) * std::pow (normalised, 1.0 / skew);
}

// The object keeps its properties in the order given, which the hook order test relies on. The
// returned var shares the reference-counted object.
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::var object (new juce::DynamicObject());

    for (const auto& property : properties)
        object.getDynamicObject()->setProperty (property.first, property.second);

    return object;
}

// Normalised values in host order, so an index into the result is also the parameter's index.
std::vector<float> captureValues (CorvellAudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

TEST (ProcessorState, RecordHoldsIdVersionAndEveryRealValueInTreeOrder)
{
    TestProcessor processor;
    // Set as normalised values but recorded in real units: 0.5 for oversampling becomes index 1,
    // and 0.3 for plain becomes 3.0.
    processor.gain->setValueNotifyingHost (0.25f);
    processor.oversampling->setValueNotifyingHost (0.5f);
    processor.clip->setValueNotifyingHost (1.0f);
    processor.plain->setValueNotifyingHost (0.3f);

    const auto record = processor.getProcessorState();
    auto* object = record.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;

    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());

    // Key order is part of the check: the two plugin keys first, then the parameters in tree
    // order, with the plain one included.
    EXPECT_EQ (keys, (juce::StringArray { "plugin_id", "plugin_version", "active", "useOGL", "showmeters", "meterbrightness",
                                          "colorscheme", "uiscale", "gainDB", "mix", "rmsattack", "oversampling", "clip", "plain" }));

    EXPECT_EQ (record["plugin_id"], juce::var ("zstl"));
    EXPECT_EQ (record["plugin_version"], juce::var ("1.5.6"));
    EXPECT_TRUE (record["plugin_id"].isString());

    EXPECT_NEAR ((double) record["gainDB"], realOf (0.0, 36.0, 0.6, 0.25), 1.0e-4);
    // Not set above, so this is the default of mix.
    EXPECT_DOUBLE_EQ ((double) record["mix"], 100.0);
    EXPECT_DOUBLE_EQ ((double) record["oversampling"], 1.0);
    EXPECT_DOUBLE_EQ ((double) record["clip"], 1.0);
    EXPECT_DOUBLE_EQ ((double) record["colorscheme"], 1.0);
    EXPECT_NEAR ((double) record["plain"], 3.0, 1.0e-5);
    // The casts above would also accept an integer or numeric text, so the stored type is checked
    // separately.
    EXPECT_TRUE (record["gainDB"].isDouble());
}

TEST (ProcessorState, RoundTripThroughJsonRestoresEveryParameter)
{
    TestProcessor source;
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    juce::Random random (1234);

    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    // A switch left between its states by a host comes back as it was.
    source.clip->setValueNotifyingHost (0.7f);

    const auto text = JsonWriter::toText (source.getProcessorState(), true);

    RecordingProcessor target;
    // Globals are not kept, so they are restored and compared like the rest. The target is new and
    // its parameters stand at their defaults.
    target.setProcessorState (BoundedJson::parse (text), false, false);

    const auto expected = captureValues (source);
    const auto actual = captureValues (target);
    ASSERT_EQ (expected.size(), actual.size());

    // Only our own parameters are restored; the stand-in for a foreign
    // parameter is written but not read back.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (dynamic_cast<CorvellParameter*> (source.getParameters()[(int) i]) != nullptr)
        {
            // The small tolerance allows for rounding on the way from normalised to real, through
            // text and back.
            EXPECT_NEAR (actual[i], expected[i], 2.0e-6f) << source.getParameters()[(int) i]->getName (100);
        }
    }

    // The record holds every Corvell parameter, so nothing may be reset to its default.
    EXPECT_TRUE (target.callsStartingWith ("missing:").isEmpty());
    // The plugin keys are no parameters and "plain" is not a Corvell one, so all three reach the
    // hook for unknown keys.
    EXPECT_EQ (target.callsStartingWith ("unknown:"), (juce::StringArray { "unknown:plugin_id", "unknown:plugin_version", "unknown:plain" }));
    EXPECT_TRUE (target.sawCurrentAndNew);
}

TEST (ProcessorState, HooksRunInTheirFixedOrder)
{
    RecordingProcessor processor;

    // Known and unknown keys alternate here, so the expected list shows that they are handled in
    // two separate passes and not simply in record order.
    const auto state = makeObject ({ { "gainDB", 12.0 }, { "somethingOld", 3.0 }, { "mix", 50.0 }, { "other", 1.0 } });
    processor.setProcessorState (state, false, false);

    // Every missing key first (tree order), then unknown keys, then known
    // keys (record order), then the final hook.
    EXPECT_EQ (processor.calls,
               (juce::StringArray { "missing:active", "missing:useOGL", "missing:showmeters", "missing:meterbrightness",
                                    "missing:colorscheme", "missing:uiscale", "missing:rmsattack", "missing:oversampling",
                                    "missing:clip", "unknown:somethingOld", "unknown:other", "value:gainDB", "value:mix",
                                    "restored" }));
}

TEST (ProcessorState, MissingParametersGoBackToTheirDefaults)
{
    TestProcessor processor;
    processor.gain->setValueNotifyingHost (0.9f);
    // Moves the scheme to index 2, so that its return to the default index 1 can be seen.
    processor.colourSchemeParameter->setValueNotifyingHost (1.0f);

    // No "gainDB": it goes back to its default; without keeping the globals
    // the colour scheme does too.
    processor.setProcessorState (makeObject ({ { "mix", 40.0 } }), false, false);
    EXPECT_FLOAT_EQ (processor.gain->value.load(), 6.0f);
    EXPECT_FLOAT_EQ (processor.mix->value.load(), 40.0f);
    EXPECT_FLOAT_EQ (processor.colourSchemeParameter->index.load(), 1.0f);

    // The plain (non-Corvell) parameter is neither reset nor restored.
    processor.plain->setValueNotifyingHost (0.9f);
    // The key is present, yet 1.0 is not applied: the value stays at the 0.9 set just before.
    processor.setProcessorState (makeObject ({ { "plain", 1.0 } }), false, false);
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (processor.plain)->getValue(), 0.9f);
}

// One processor goes through three restores in turn, each starting from the values the last one
// left. Both globals are first moved off their defaults (index 1 and scale 1.0), so an unwanted
// reset would show as clearly as an unwanted restore.
TEST (ProcessorState, KeepingGlobalParameters)
{
    TestProcessor processor;
    processor.colourSchemeParameter->setValueNotifyingHost (0.0f); // CORVELL
    processor.uiScaleParameter->setValueNotifyingHost (1.0f);      // 4x

    // Missing: left alone.
    processor.setProcessorState (makeObject ({ { "gainDB", 3.0 } }), true, false);
    EXPECT_FLOAT_EQ (processor.colourSchemeParameter->index.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.uiScaleParameter->value.load(), 4.0f);
    EXPECT_NEAR (processor.gain->value.load(), 3.0f, 1.0e-5f);

    // Present: not applied either.
    processor.setProcessorState (makeObject ({ { "colorscheme", 2.0 }, { "uiscale", 2.0 }, { "gainDB", 9.0 } }), true, false);
    EXPECT_FLOAT_EQ (processor.colourSchemeParameter->index.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.uiScaleParameter->value.load(), 4.0f);
    EXPECT_NEAR (processor.gain->value.load(), 9.0f, 1.0e-5f);

    // Without keeping them, the record wins.
    processor.setProcessorState (makeObject ({ { "colorscheme", 2.0 }, { "uiscale", 2.0 } }), false, false);
    EXPECT_FLOAT_EQ (processor.colourSchemeParameter->index.load(), 2.0f);
    EXPECT_FLOAT_EQ (processor.uiScaleParameter->value.load(), 2.0f);
}

// In a legacy record the numbers are normalised, so 1.7 for gainDB is beyond the end of the range
// and not 1.7 dB. Keys that match no parameter go to restoreUnknownLegacyKey instead of
// restoreUnknownKey.
TEST (ProcessorState, LegacyRecords)
{
    RecordingProcessor processor;

    {
        // "meters" 0.7 sets the OpenGL switch to 0.7 (on), quietly.
        struct GestureCounter : public juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged (int, float) override { ++changes; }
            // Called for both the start and the end of a gesture, so one full gesture counts as
            // two.
            void parameterGestureChanged (int, bool) override { ++gestures; }
            int changes = 0, gestures = 0;
        } counter;

        processor.useOpenGLParameter->addListener (&counter);
        // "useOGL" is missing, so it is reset to its default first. "meters" is applied after
        // that; in the opposite order the reset would wipe out the 0.7.
        processor.setProcessorState (makeObject ({ { "pluginID", "zstl" }, { "meters", 0.7 }, { "gainDB", 1.7 }, { "mix", -3.0 },
                                                   { "rmsattack", 0.5 } }),
                                     false, true);
        // The counter ends with this block while the processor lives on, so it has to be removed
        // here.
        processor.useOpenGLParameter->removeListener (&counter);

        EXPECT_FLOAT_EQ (processor.useOpenGLParameter->getValue(), 0.7f);
        EXPECT_TRUE (processor.isOpenGLEnabled());
        // The default reset of the missing key came first (one gesture,
        // one change); the legacy key adds none of either.
        EXPECT_EQ (counter.gestures, 2);
        EXPECT_EQ (counter.changes, 1);
    }

    EXPECT_FLOAT_EQ (processor.gain->value.load(), 36.0f); // 1.7 clamps to the end
    EXPECT_FLOAT_EQ (processor.mix->value.load(), 0.0f);   // -3 clamps to the start
    // Half way along a range with skew 0.5: 0.01 + 49.99 * 0.5^2, about 12.51.
    EXPECT_NEAR (processor.attack->value.load(), realOf (0.01, 50.0, 0.5, 0.5), 1.0e-4);
    EXPECT_EQ (processor.callsStartingWith ("legacy:"), (juce::StringArray { "legacy:pluginID", "legacy:meters" }));
    EXPECT_TRUE (processor.callsStartingWith ("unknown:").isEmpty());
}

TEST (ProcessorState, OddValuesAreConvertedAndClamped)
{
    TestProcessor processor;

    // Values are converted to a number first and then limited to the range. The text gives 18.5
    // and true gives 1. An array gives 0, which lies below the attack's start of 0.01 and so ends
    // there. The scale of 1000 stops at 4, and minus infinity lands on index 0.
    processor.setProcessorState (makeObject ({ { "gainDB", "18.5" },
                                               { "mix", true },
                                               { "rmsattack", juce::var (juce::Array<juce::var> { 1, 2 }) },
                                               { "uiscale", 1000.0 },
                                               { "meterbrightness", std::numeric_limits<double>::quiet_NaN() },
                                               { "oversampling", -std::numeric_limits<double>::infinity() } }),
                                 false, false);

    EXPECT_NEAR (processor.gain->value.load(), 18.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (processor.mix->value.load(), 1.0f);
    EXPECT_NEAR (processor.attack->value.load(), 0.01f, 1.0e-6f);
    EXPECT_FLOAT_EQ (processor.uiScaleParameter->value.load(), 4.0f);
    // Not a number: the start of the range, never a NaN for the audio thread.
    EXPECT_FLOAT_EQ (processor.meterBrightnessParameter->value.load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.oversampling->index.load(), 0.0f);

    // Covers the parameters that have no check of their own above, including those reset because
    // their keys are missing.
    for (auto* parameter : processor.getParameters())
        EXPECT_FALSE (std::isnan (parameter->getValue()));
}

// Anything that is not an object acts like an empty record: each Corvell parameter counts as
// missing and goes back to its default, and the final hook still runs.
TEST (ProcessorState, NonObjectStateResetsEveryParameter)
{
    RecordingProcessor processor;
    processor.gain->setValueNotifyingHost (1.0f);

    processor.setProcessorState (juce::var ("not an object"), false, false);

    EXPECT_FLOAT_EQ (processor.gain->value.load(), 6.0f);
    // Six common parameters and five of the test product's own; "plain" is not among them.
    EXPECT_EQ (processor.callsStartingWith ("missing:").size(), 11);
    EXPECT_EQ (processor.calls[processor.calls.size() - 1], "restored");
}

TEST (ProcessorState, EveryRestoreClearsUndoAndAnnouncesItself)
{
    TestProcessor processor;
    MessageRecorder recorder;
    processor.addActionListener (&recorder);
    pump (50);
    recorder.messages.clear();

    processor.undoManager.beginNewTransaction();
    // Makes one undoable step outside the parameters. The ASSERT below confirms that it exists, as
    // otherwise the later check for an empty history would prove nothing.
    processor.valueTreeState->state.setProperty ("x", 1, &processor.undoManager);
    ASSERT_TRUE (processor.undoManager.canUndo());

    // A record that changes nothing.
    processor.setProcessorState (processor.getProcessorState(), false, false);

    // Checked before the queue is pumped: the history is cleared within setProcessorState itself,
    // while the announcement arrives later.
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_TRUE (pumpUntil ([&] { return recorder.messages.contains ("processor_state_restored"); }));

    // Announced once. (The restore sets the colour scheme and the UI scale
    // again, whose own broadcasts may or may not have arrived by now.)
    int announcements = 0;
    for (const auto& message : recorder.messages)
        announcements += message == "processor_state_restored" ? 1 : 0;
    EXPECT_EQ (announcements, 1) << recorder.messages.joinIntoString (",");

    processor.removeActionListener (&recorder);
}

TEST (ProcessorState, RestoreTellsTheHostWithGestures)
{
    TestProcessor processor;

    // Listens the way a host does and notes parameter indices separately for changes, gesture
    // starts and gesture ends.
    struct HostStandIn : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }
        juce::Array<int> changed, begun, ended;
        int displayUpdates = 0;
    } host;

    processor.addListener (&host);
    processor.setProcessorState (makeObject ({ { "mix", 10.0 } }), true, false);
    // The listener is declared after the processor and is destroyed first, so it must not stay
    // registered.
    processor.removeListener (&host);

    const int mixIndex = processor.mix->getParameterIndex();
    // Only membership is checked, because the parameters missing from the record are reset in the
    // same restore and report their own changes.
    EXPECT_TRUE (host.changed.contains (mixIndex));
    EXPECT_TRUE (host.begun.contains (mixIndex));
    EXPECT_TRUE (host.ended.contains (mixIndex));
    EXPECT_GE (host.displayUpdates, 1);
}

TEST (ProcessorState, NestedGroupsGiveNestedObjectsThatFlattenBack)
{
    // A product with a grouped tree: a key loses everything up to the
    // group's name (any case) and leading blanks; flattening puts the group's
    // name back in front, which gives the ID again when the ID starts with it.
    class GroupedProcessor : public TestProcessor
    {
    public:
        GroupedProcessor()
        {
            auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("eq", "Eq", "|");
            auto low = std::make_unique<CorvellParameterFloat> (juce::ParameterID { "Eqlow", 1 }, "Low", -12.0f, 12.0f, 0.0f, " dB", 1.0f);
            // Taken before the move below empties the unique_ptr. The parameter tree owns the
            // object from then on, and this pointer only observes it.
            eqLow = low.get();
            group->addChild (std::move (low));
            addParameterGroup (std::move (group));
        }

        CorvellParameterFloat* eqLow = nullptr;
    };

    GroupedProcessor processor;
    // Three quarters of -12 to 12 is -12 + 24 * 0.75 = 6 dB.
    processor.eqLow->setValueNotifyingHost (0.75f);

    const auto record = processor.getProcessorState();
    // The nested object is stored under the group's name "Eq", not its ID "eq". "Eqlow" minus that
    // name leaves the key "low".
    ASSERT_TRUE (record["Eq"].isObject());
    EXPECT_NEAR ((double) record["Eq"]["low"], 6.0, 1.0e-5);

    // Moves the parameter to -12 dB, so the 6 dB at the end can only come from the record.
    processor.eqLow->setValueNotifyingHost (0.0f);
    processor.setProcessorState (record, false, false);
    EXPECT_NEAR (processor.eqLow->value.load(), 6.0f, 1.0e-5f);
}

// Takes the values before and after one randomise call: globals must match exactly, the others are
// only counted.
TEST (ProcessorState, RandomiseSkipsGlobalsAndClearsUndo)
{
    TestProcessor processor;
    const auto before = captureValues (processor);

    processor.undoManager.beginNewTransaction();
    // Gives the history a step to lose, so that the check after randomising means something.
    processor.valueTreeState->state.setProperty ("x", 1, &processor.undoManager);

    processor.randomiseParameters();

    EXPECT_FALSE (processor.undoManager.canUndo());

    int changed = 0;

    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        auto* parameter = processor.getParameters()[i];
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID();

        if (processor.isGlobalParameter (id))
            EXPECT_EQ (parameter->getValue(), before[(size_t) i]) << id;
        else if (parameter->getValue() != before[(size_t) i])
            ++changed;
    }

    // Not all six non-global parameters have to change, as a random pick may land on the old
    // value, most easily for a choice such as oversampling.
    EXPECT_GE (changed, 4);
}
} // namespace
