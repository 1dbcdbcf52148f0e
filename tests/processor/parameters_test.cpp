/*
 * Checks the float, bool and choice parameters by themselves, without a processor around them. A
 * normalised value goes in through setValue, is turned into the parameter's own terms, stored in
 * an atomic, and comes back through getValue or as text. Float results are compared with an
 * independent calculation in double precision, the text and snapping rules with tables of
 * examples. The later tests treat the three kinds through their common base: defaults, gestures,
 * listener calls, the valueChanged hook, ownership, and the absence of allocations when values
 * change.
 */
#include "ZestrelParameterTable.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Independent reference for a plain skewed range, in double precision.
double referenceTo0to1 (double minimum, double maximum, double skew, double real)
{
    // Clamping comes before the power, so a real value outside the range gives 0 or 1. For 6 in 0
    // to 36 with skew 0.6 the proportion is 0.1667 and the result about 0.341. The maximum must
    // lie above the minimum, or this divides by zero.
    const double proportion = std::clamp ((real - minimum) / (maximum - minimum), 0.0, 1.0);
    return std::pow (proportion, skew);
}

double referenceFrom0to1 (double minimum, double maximum, double skew, double normalised)
{
    // Inverse of the function above, hence the exponent 1 / skew. With 0 to 36 and skew 0.6, a
    // normalised 0.5 gives about 11.3 and not the 18 of a linear range.
    const double proportion = std::clamp (normalised, 0.0, 1.0);
    return minimum + (maximum - minimum) * std::pow (proportion, 1.0 / skew);
}

using FloatRow = paramtable::Row;

// A spread of the plug-in's own float parameters: skews below, at and above 1,
// ranges through and away from zero, tiny minimum.
const FloatRow floatRows[] = {
    paramtable::row ("gainDB"), paramtable::row ("modemorph"), paramtable::row ("nomlvl"), paramtable::row ("rmsattack"),
    paramtable::row ("scfilter"), paramtable::row ("gate"), paramtable::row ("sclvllow"), paramtable::row ("outxfhigh"),
};

// Goes through the public constructor with every field of the row, so a test that compares against
// the row also checks the order of the constructor's arguments.
std::unique_ptr<CorvellParameterFloat> makeFloat (const FloatRow& row)
{
    return std::make_unique<CorvellParameterFloat> (juce::ParameterID { row.id, 1 }, row.name, row.minimum, row.maximum,
                                                    row.defaultValue, row.label, row.skew);
}

// Depends on gainDB being the first row of floatRows; the tests that use it count on 0 to 36 dB,
// default 6 and skew 0.6.
std::unique_ptr<CorvellParameterFloat> makeGain()
{
    return makeFloat (floatRows[0]);
}

std::unique_ptr<CorvellParameterFloat> makeLinear()
{
    return makeFloat (paramtable::row ("inputlevel"));
}

// Three choices with index 1 as the default, so the parameter starts at HIGH with a normalised
// value of 0.5.
std::unique_ptr<CorvellParameterChoice> makeOversampling()
{
    return std::make_unique<CorvellParameterChoice> (juce::ParameterID { "oversampling", 1 }, "Oversampling",
                                                     juce::StringArray { "LOW", "HIGH", "MAX" }, 1);
}

// Records the order of what a parameter tells its listeners.
struct RecordingListener : juce::AudioProcessorParameter::Listener
{
    // Values and gestures go into one list as text, so a single comparison checks both what was
    // reported and in which order.
    void parameterValueChanged (int, float newValue) override { events.add ("value " + juce::String (newValue)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::StringArray events;
};
} // namespace

//==============================================================================
TEST (CorvellParameterFloat, RangeAndDefaultFollowTheConstructor)
{
    for (const auto& row : floatRows)
    {
        SCOPED_TRACE (row.id);
        auto p = makeFloat (row);

        EXPECT_EQ (p->range.start, row.minimum);
        EXPECT_EQ (p->range.end, row.maximum);
        // An interval of 0 means that the range does not snap, which the tests of stored values
        // rely on.
        EXPECT_EQ (p->range.interval, 0.0f);
        EXPECT_EQ (p->range.skew, row.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        // Compares addresses: the accessor must hand out the parameter's own range and not a copy
        // of it.
        EXPECT_EQ (&p->getNormalisableRange(), &p->range);

        // The value and defaultValue atomics hold real units, whereas getValue and getDefaultValue
        // return the normalised form checked below.
        EXPECT_EQ (p->value.load(), row.defaultValue);
        EXPECT_EQ (p->defaultValue.load(), row.defaultValue);

        const double expected = referenceTo0to1 (row.minimum, row.maximum, row.skew, row.defaultValue);
        EXPECT_NEAR (p->getDefaultValue(), expected, 1e-6);
        EXPECT_NEAR (p->getValue(), expected, 1e-6);

        EXPECT_EQ (p->getLabel(), row.label);
        // The step count JUCE uses for a continuous parameter.
        EXPECT_EQ (p->getNumSteps(), 0x7fffffff);
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
    }
}

TEST (CorvellParameterFloat, GainDefaultReportsSkewedValueAndText)
{
    auto p = makeGain();
    // 6 dB is a sixth of the range, and the skew lifts it to about 0.341. The text functions take
    // that normalised number and must print 6 again.
    EXPECT_NEAR (p->getDefaultValue(), std::pow (6.0 / 36.0, 0.6), 1e-6);
    EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), "6.00");
    EXPECT_EQ (p->getCurrentValueAsText(), "6.00");
    // The arguments after the value are the length limit, the number of decimals and whether the
    // label is added; the label brings its own leading blank.
    EXPECT_EQ (p->formatValue (p->getDefaultValue(), 1024, 1, true), "6.0 dB");
}

TEST (CorvellParameterFloat, MaximumBelowMinimumGivesEmptyRangeWithoutNaN)
{
    // The maximum of 1 is raised to the minimum of 5, which leaves a range of zero width.
    // Normalising in it would divide zero by zero, so each normalised result has to be a plain 0
    // and each stored value 5.
    CorvellParameterFloat p ({ "x", 1 }, "X", 5.0f, 1.0f, 5.0f, "", 1.0f);
    EXPECT_EQ (p.range.start, 5.0f);
    EXPECT_EQ (p.range.end, 5.0f);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getDefaultValue(), 0.0f);
    EXPECT_EQ (p.getValueForText ("7"), 0.0f);
    p.setValue (0.7f);
    EXPECT_EQ (p.value.load(), 5.0f);
}

TEST (CorvellParameterFloat, SetValueStoresRealValueWithoutSnapping)
{
    // The last two values lie outside 0 to 1 and must end at the limits of the range.
    const float normalisedValues[] = { 0.0f, 0.001f, 0.1f, 0.333f, 0.5f, 0.567f, 0.9f, 1.0f, -0.5f, 1.5f };

    for (const auto& row : floatRows)
    {
        auto p = makeFloat (row);

        for (float v : normalisedValues)
        {
            SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (v));
            p->setValue (v);
            const double expected = referenceFrom0to1 (row.minimum, row.maximum, row.skew, v);
            // Scaled to the width of the range because the stored value is a float in real units:
            // for the gain's 36 dB this allows 0.000072.
            const double tolerance = 2e-6 * (row.maximum - row.minimum);
            EXPECT_NEAR (p->value.load(), expected, tolerance);
            // Reading back must undo the skew. The input is clamped first, so 1.5 is expected to
            // return as 1.
            EXPECT_NEAR (p->getValue(), std::clamp (v, 0.0f, 1.0f), 1e-5);
        }
    }
}

TEST (CorvellParameterFloat, SetDefaultValueStoresTheRealValue)
{
    for (const auto& row : floatRows)
    {
        auto p = makeFloat (row);

        for (float x : { 0.0f, 0.25f, 0.6f, 1.0f })
        {
            SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (x));
            // Takes a normalised value but stores the real one, so the two checks below look at
            // the same default from both sides.
            p->setDefaultValue (x);
            EXPECT_NEAR (p->defaultValue.load(), referenceFrom0to1 (row.minimum, row.maximum, row.skew, x),
                         2e-6 * (row.maximum - row.minimum));
            EXPECT_NEAR (p->getDefaultValue(), x, 1e-5);
        }
    }
}

TEST (CorvellParameterFloat, FormatValueTable)
{
    auto linear = makeLinear(); // -24 .. 24 dB, linear, so real values map back exactly enough
    auto gain = makeGain();

    struct Row
    {
        CorvellParameterFloat* p;
        float real;
        int maximumLength, decimals;
        bool appendLabel;
        const char* expected;
    };

    // The length limit cuts the number before the label is added: 12.34 cut to three characters is
    // "12." and then gets " dB". Rounding is floor (r + 0.5), which sends 2.5 to 3 but -2.5 to -2.
    // A negative count of decimals drops the number and leaves the label.
    const Row rows[] = {
        { linear.get(), 12.34f, 1024, 2, false, "12.34" },
        { linear.get(), 12.34f, 3, 2, true, "12. dB" }, // cut applies before the label
        { linear.get(), 12.34f, 1, 2, false, "1" },
        { linear.get(), 12.34f, 0, 2, false, "12.34" }, // no cut below 1
        { linear.get(), 12.34f, -5, 2, true, "12.34 dB" },
        { linear.get(), 12.34f, 1024, 1, true, "12.3 dB" },
        { linear.get(), 12.36f, 1024, 1, false, "12.4" },
        { linear.get(), 1.2344f, 1024, 3, false, "1.234" },
        { linear.get(), 1.2346f, 1024, 3, false, "1.235" },
        { linear.get(), 2.4f, 1024, 0, false, "2" },
        { linear.get(), 2.6f, 1024, 0, true, "3 dB" },
        { linear.get(), 2.5f, 1024, 0, false, "3" },
        { linear.get(), -2.5f, 1024, 0, false, "-2" }, // floor (r + 0.5)
        { linear.get(), -2.6f, 1024, 0, false, "-3" },
        { linear.get(), -0.001f, 1024, 2, false, "0.00" }, // no "-0.00"
        { linear.get(), -3.456f, 1024, 2, false, "-3.46" },
        { linear.get(), -24.0f, 1024, 2, true, "-24.00 dB" },
        { linear.get(), 24.0f, 1024, 0, false, "24" },
        { linear.get(), 5.0f, 1024, -1, true, " dB" },
        { linear.get(), 5.0f, 1024, -1, false, " dB" }, // label alone whatever the flag
        { gain.get(), 0.0f, 1024, -3, true, " dB" },
        { gain.get(), 36.0f, 1024, 2, true, "36.00 dB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.real) + " len " + juce::String (row.maximumLength) + " dec " + juce::String (row.decimals));
        // formatValue expects a normalised value, so the real number of the row is converted
        // first. The small error of that trip is why the linear parameter serves for most rows.
        const float normalised = row.p->range.convertTo0to1 (row.real);
        EXPECT_EQ (row.p->formatValue (normalised, row.maximumLength, row.decimals, row.appendLabel), juce::String (row.expected));
    }
}

TEST (CorvellParameterFloat, TextAgreesWithReferenceRoundingAcrossTheRange)
{
    // getText shows two decimals and no label. Compare with printf's
    // rounding away from the halfway points, where the two ways may differ.
    for (const auto& row : floatRows)
    {
        auto p = makeFloat (row);

        for (int i = 0; i <= 1000; ++i)
        {
            const float v = (float) i / 1000.0f;
            // Uses the parameter's own conversion, so a difference can only come from the
            // formatting and not from the skew calculation.
            const double real = (double) p->range.convertFrom0to1 (v);
            const double hundredths = real * 100.0;

            // Skips values within a thousandth of a halfway point. At 250.4999 hundredths, for
            // example, the last bits of the float decide between 2.50 and 2.51.
            if (std::abs (hundredths - std::floor (hundredths) - 0.5) < 1e-3)
                continue;

            char expected[64];
            // The value is already rounded to whole hundredths here, so printf has only to write
            // it out.
            std::snprintf (expected, sizeof (expected), "%.2f", std::floor (hundredths + 0.5) / 100.0 + 0.0);

            if (juce::String (expected) == "-0.00")
                continue; // printf keeps the sign of a rounded negative zero; we never show it

            EXPECT_EQ (p->getText (v, 1024), expected) << row.id << " at " << v;
        }
    }
}

TEST (CorvellParameterFloat, ValueForTextReadsLeadingNumberAndClamps)
{
    auto gain = makeGain();

    struct Row
    {
        const char* text;
        double real; // before clamping
    };

    // Reading stops at the first character that cannot belong to the number, so a unit may follow
    // with or without a blank. Text without a number counts as 0, which is also what an empty
    // entry gives.
    const Row rows[] = {
        { "6", 6.0 },         { "6 dB", 6.0 },   { "6.00", 6.0 },  { "  12.5dB", 12.5 },
        { "abc", 0.0 },       { "", 0.0 },       { "-5", -5.0 },   { "100", 100.0 },
        { "36", 36.0 },       { "0.5", 0.5 },
    };

    // The reference clamps, so -5 is expected as the bottom of the range and 100 as the top.
    for (const auto& row : rows)
        EXPECT_NEAR (gain->getValueForText (row.text), referenceTo0to1 (0.0, 36.0, 0.6, row.real), 1e-6) << row.text;

    // What the read-out prints reads back to the same value.
    for (float v : { 0.1f, 0.37f, 0.8f })
    {
        auto linear = makeLinear();
        linear->setValue (v);
        const auto shown = linear->formatValue (v, 1024, 2, true);
        // Two decimals lose at most half a hundredth of a dB, and the allowance is a whole one,
        // divided by the 48 dB width because the result is normalised.
        EXPECT_NEAR (linear->getValueForText (shown), v, 0.01 / 48.0) << shown;
    }
}

//==============================================================================
TEST (CorvellParameterBool, ConstructionAndKind)
{
    for (bool on : { false, true })
    {
        CorvellParameterBool p ({ "autogain", 1 }, "Compensate Gain", on);
        EXPECT_EQ (p.value.load(), on ? 1.0f : 0.0f);
        EXPECT_EQ (p.getValue(), on ? 1.0f : 0.0f);
        EXPECT_EQ (p.getDefaultValue(), on ? 1.0f : 0.0f);
        EXPECT_EQ (p.range.start, 0.0f);
        EXPECT_EQ (p.range.end, 1.0f);
        // One whole step between 0 and 1 is what makes the range a switch with two steps.
        EXPECT_EQ (p.range.interval, 1.0f);
        EXPECT_EQ (p.range.skew, 1.0f);
        EXPECT_EQ (p.getLabel(), "");
        EXPECT_EQ (p.getNumSteps(), 2);
        EXPECT_TRUE (p.isDiscrete());
        EXPECT_TRUE (p.isBoolean());
        EXPECT_EQ (p.getAllValueStrings(), juce::StringArray ({ "Off", "On" }));
    }
}

TEST (CorvellParameterBool, StoresValueAsSetAndCountsOnFromHalf)
{
    CorvellParameterBool p ({ "clip", 1 }, "Hard Limit", false);

    struct Row
    {
        float set;
        const char* text;
    };

    for (const Row& row : { Row { 1.0f, "On" }, Row { 0.0f, "Off" }, Row { 0.3f, "Off" }, Row { 0.4999f, "Off" },
                            Row { 0.5f, "On" }, Row { 0.75f, "On" } })
    {
        p.setValue (row.set);
        // The raw number is kept as it was set: 0.3 comes back as 0.3 although it reads as Off.
        // Only the text, and others who ask for on or off, apply the limit of 0.5.
        EXPECT_EQ (p.getValue(), row.set);
        EXPECT_EQ (p.value.load(), row.set);
        EXPECT_EQ (p.getText (p.getValue(), 1024), row.text) << row.set;
        EXPECT_EQ (p.getText (p.getValue(), 1), row.text) << "the length is not used";
    }
}

TEST (CorvellParameterBool, ValueForTextTable)
{
    CorvellParameterBool p ({ "clip", 1 }, "Hard Limit", false);

    struct Row
    {
        const char* text;
        float expected;
    };

    // Whole words are matched first, without regard to case but with blanks counting, so "on "
    // fails as a word. What is left is read as a leading integer, and any non-zero one means on:
    // "-3" and "12abc" are on, "0.9" is off because its integer part is 0. 4294967296 would wrap
    // to 0 in 32 bits and must not.
    const Row rows[] = {
        { "on", 1 },     { "ON", 1 },     { "Yes", 1 },    { "YES", 1 },      { "yEs", 1 },       { "true", 1 },
        { "TRUE", 1 },   { "off", 0 },    { "No", 0 },     { "FALSE", 0 },    { "2", 1 },         { "-3", 1 },
        { " 7", 1 },     { "12abc", 1 },  { "0", 0 },      { "00", 0 },       { "maybe", 0 },     { "", 0 },
        { "on ", 0 },    { " yes", 0 },   { "yes1", 0 },   { "0.9", 0 },      { "+4", 1 },
        { "4294967296", 1 }, // too large for an int: still a non-zero number
    };

    for (const auto& row : rows)
        EXPECT_EQ (p.getValueForText (row.text), row.expected) << '"' << row.text << '"';
}

//==============================================================================
TEST (CorvellParameterChoice, ConstructionAndKind)
{
    auto p = makeOversampling();
    EXPECT_EQ (p->choices, juce::StringArray ({ "LOW", "HIGH", "MAX" }));
    EXPECT_EQ (p->index.load(), 1.0f);
    EXPECT_EQ (p->getDefaultValue(), 0.5f);
    EXPECT_EQ (p->getValue(), 0.5f);
    EXPECT_EQ (p->range.start, 0.0f);
    // The range ends at the last index, not at the number of choices: three choices run from 0 to
    // 2, so index 1 is 0.5.
    EXPECT_EQ (p->range.end, 2.0f);
    EXPECT_EQ (p->range.interval, 1.0f);
    EXPECT_EQ (p->range.skew, 1.0f);
    EXPECT_EQ (p->getLabel(), "");
    EXPECT_EQ (p->getNumSteps(), 3);
    EXPECT_TRUE (p->isDiscrete());
    EXPECT_FALSE (p->isBoolean());
    EXPECT_EQ (p->getCurrentValueAsText(), "HIGH");
    EXPECT_EQ (p->getAllValueStrings(), p->choices);
}

TEST (CorvellParameterChoice, SetValueSnapsHalvesToEven)
{
    auto p = makeOversampling();

    struct Row
    {
        float set;
        float index;
        const char* text;
    };

    // The value is clamped, multiplied by 2 and rounded. 0.25 gives 0.5 and goes down to 0, while
    // 0.75 gives 1.5 and goes up to 2: a half goes to the even index in both cases.
    const Row rows[] = {
        { 0.0f, 0, "LOW" },  { 0.2f, 0, "LOW" },   { 0.25f, 0, "LOW" }, // 0.5 rounds to even 0
        { 0.26f, 1, "HIGH" }, { 0.5f, 1, "HIGH" }, { 0.74f, 1, "HIGH" },
        { 0.75f, 2, "MAX" },  { 1.0f, 2, "MAX" },  { -1.0f, 0, "LOW" }, { 2.0f, 2, "MAX" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.set);
        p->setValue (row.set);
        EXPECT_EQ (p->index.load(), row.index);
        // The stored index is already snapped, so 0.26 does not come back as 0.26 but as 0.5.
        EXPECT_EQ (p->getValue(), row.index / 2.0f);
        // Given the raw value and not the stored one, so getText has to snap by the same rule as
        // setValue, or the text would name another choice than the one in use.
        EXPECT_EQ (p->getText (row.set, 1024), row.text);
    }
}

TEST (CorvellParameterChoice, TextConversionBothWays)
{
    auto p = makeOversampling();

    struct Row
    {
        const char* text;
        float expected;
    };

    // A choice must match to the letter, including case and trailing blanks. Unknown text gives 0,
    // the same result as the first choice.
    for (const Row& row : { Row { "LOW", 0.0f }, Row { "HIGH", 0.5f }, Row { "MAX", 1.0f }, Row { "high", 0.0f },
                            Row { "Max", 0.0f }, Row { "nope", 0.0f }, Row { "", 0.0f }, Row { "HIGH ", 0.0f } })
        EXPECT_EQ (p->getValueForText (row.text), row.expected) << row.text;

    // textToValue does tell the two apart: -1 for unknown text, an index otherwise.
    EXPECT_EQ (p->textToValue ("high"), -1);
    EXPECT_EQ (p->textToValue ("MAX"), 2);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p->getText (p->getValueForText (p->choices[i]), 1024), p->choices[i]);

    // An index on either side of the list gives an empty text and must not reach into the array.
    // As with the bool, the length limit has no effect.
    EXPECT_EQ (p->valueToText (-1, 1024), "");
    EXPECT_EQ (p->valueToText (3, 1024), "");
    EXPECT_EQ (p->valueToText (2, 1), "MAX");
}

TEST (CorvellParameterChoice, SingleChoiceHasEmptyRangeAndValueZero)
{
    // One choice makes a range from 0 to 0, where normalising has nothing to divide by. Whatever
    // goes in, index and normalised value stay 0 and the text stays ONE.
    CorvellParameterChoice p ({ "only", 1 }, "Only", juce::StringArray { "ONE" }, 0);
    EXPECT_EQ (p.range.start, 0.0f);
    EXPECT_EQ (p.range.end, 0.0f);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getDefaultValue(), 0.0f);
    p.setValue (1.0f);
    EXPECT_EQ (p.index.load(), 0.0f);
    EXPECT_EQ (p.getValue(), 0.0f);
    EXPECT_EQ (p.getText (1.0f, 1024), "ONE");
    EXPECT_EQ (p.getValueForText ("ONE"), 0.0f);
    EXPECT_EQ (p.getValueForText ("TWO"), 0.0f);
}

TEST (CorvellParameterChoice, DefaultIndexOutsideTheListNamesAChoice)
{
    // An index past the end is pulled to the last choice, here from 7 to 2, and a negative one to
    // the first, so the default always names an entry of the list.
    CorvellParameterChoice high ({ "c", 1 }, "C", juce::StringArray { "A", "B", "C" }, 7);
    EXPECT_EQ (high.index.load(), 2.0f);
    EXPECT_EQ (high.getDefaultValue(), 1.0f);
    EXPECT_EQ (high.getCurrentValueAsText(), "C");

    CorvellParameterChoice low ({ "c", 1 }, "C", juce::StringArray { "A", "B", "C" }, -2);
    EXPECT_EQ (low.index.load(), 0.0f);
    EXPECT_EQ (low.getDefaultValue(), 0.0f);
}

//==============================================================================
TEST (CorvellParameter, CommonFieldsAndAttributes)
{
    auto gain = makeGain();
    CorvellParameterBool clip ({ "clip", 1 }, "Hard Limit", false);
    auto oversampling = makeOversampling();

    // The list type is spelled out because the three pointers have different types and could not
    // be deduced to one.
    for (CorvellParameter* p : std::initializer_list<CorvellParameter*> { gain.get(), &clip, oversampling.get() })
    {
        SCOPED_TRACE (p->getParameterID());
        // Alpha is zero, so the colour is fully transparent until something sets one.
        EXPECT_EQ (p->highlightColour, juce::Colour (0x00ffffffu));
        EXPECT_EQ (p->midiCC.load(), -1);
        EXPECT_FALSE (p->learnArmed.load());
        EXPECT_FALSE (p->highlighted.load());
        EXPECT_EQ (p->name, p->getName (1024));
        EXPECT_EQ (p->label, p->getLabel());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        // JUCE gives out the index when a parameter joins a processor; these never do.
        EXPECT_EQ (p->getParameterIndex(), -1);
    }

    EXPECT_EQ (gain->getParameterID(), "gainDB");
    EXPECT_EQ (gain->name, "Gain");
    EXPECT_EQ (gain->label, " dB");
}

TEST (CorvellParameter, NameIsCutToTheMaximumLength)
{
    // The full name has 15 characters, so a limit of 15 must leave it whole. Here a limit of 0 or
    // below gives an empty name, unlike formatValue, where it means no cut.
    CorvellParameterFloat p ({ "sclvllow", 1 }, "Sensitivity Low", -100.0f, 12.0f, 0.0f, " dB", 5.0f);

    struct Row
    {
        int length;
        const char* expected;
    };

    for (const Row& row : { Row { 0, "" }, Row { -1, "" }, Row { 1, "S" }, Row { 4, "Sens" }, Row { 15, "Sensitivity Low" },
                            Row { 1024, "Sensitivity Low" } })
        EXPECT_EQ (p.getName (row.length), row.expected) << row.length;
}

TEST (CorvellParameter, SetDefaultValueRoundTripsForEveryKind)
{
    auto gain = makeGain();
    CorvellParameterBool clip ({ "clip", 1 }, "Hard Limit", false);
    CorvellParameterChoice tone ({ "toneselect", 1 }, "Tone Page Selector", juce::StringArray { "SENSITIVITY", "EXCITER", "TONE" }, 2);

    for (CorvellParameter* p : std::initializer_list<CorvellParameter*> { gain.get(), &clip, &tone })
        for (float x : { 0.0f, 0.123f, 0.5f, 0.77f, 1.0f })
        {
            // Unlike setValue, the default is not snapped: a choice accepts 0.123 and must return
            // it, though no index corresponds to it.
            p->setDefaultValue (x);
            EXPECT_NEAR (p->getDefaultValue(), x, 1e-6) << p->getParameterID() << " " << x;
        }
}

TEST (CorvellParameter, CurrentValueBecomesTheDefault)
{
    // The way a loaded default preset becomes what a reset goes back to.
    auto gain = makeGain();
    CorvellParameterBool clip ({ "clip", 1 }, "Hard Limit", false);
    auto oversampling = makeOversampling();
    const std::vector<CorvellParameter*> all { gain.get(), &clip, oversampling.get() };
    const float values[] = { 0.42f, 1.0f, 1.0f };

    for (size_t i = 0; i < all.size(); ++i)
    {
        all[i]->setValue (values[i]);
        all[i]->setDefaultValue (all[i]->getValue());
        // Moves the value away first, so that the final check cannot pass merely because nothing
        // changed since the first setValue.
        all[i]->setValue (0.0f);
        all[i]->setValueWithGesture (all[i]->getDefaultValue());
        EXPECT_NEAR (all[i]->getValue(), values[i], 1e-6) << all[i]->getParameterID();
    }
}

TEST (CorvellParameter, SetValueWithGestureWrapsTheChange)
{
    auto gain = makeGain();
    RecordingListener listener;
    gain->addListener (&listener);
    // A host records automation between the begin and the end of a gesture, so the value has to be
    // reported inside the pair. 0.25 is exact in binary, which keeps the text comparison stable.
    gain->setValueWithGesture (0.25f);
    gain->removeListener (&listener);

    EXPECT_EQ (listener.events, juce::StringArray ({ "begin", "value 0.25", "end" }));
    EXPECT_NEAR (gain->getValue(), 0.25f, 1e-6);
}

// setValue is the call a host makes itself; telling listeners from there would echo the host's own
// change back to it.
TEST (CorvellParameter, PlainSetValueNotifiesNobody)
{
    auto gain = makeGain();
    RecordingListener listener;
    gain->addListener (&listener);
    gain->setValue (0.9f);
    gain->removeListener (&listener);
    EXPECT_TRUE (listener.events.isEmpty());
}

namespace
{
// Keeps each value the hook delivers, so a test can check the number of calls as well as the
// arguments. The inherited constructors let it be built like the plain parameter.
struct HookedFloat : CorvellParameterFloat
{
    using CorvellParameterFloat::CorvellParameterFloat;
    void valueChanged (float v) override { seen.push_back (v); }
    std::vector<float> seen;
};

struct HookedBool : CorvellParameterBool
{
    using CorvellParameterBool::CorvellParameterBool;
    // Receives the decision on or off, not the number that was stored.
    void valueChanged (bool on) override { seen.push_back (on); }
    std::vector<bool> seen;
};

struct HookedChoice : CorvellParameterChoice
{
    using CorvellParameterChoice::CorvellParameterChoice;
    // Receives the index after snapping.
    void valueChanged (int i) override { seen.push_back (i); }
    std::vector<int> seen;
};
} // namespace

TEST (CorvellParameter, ValueChangedHookGetsTheKindsOwnTerms)
{
    HookedFloat f ({ "mix", 1 }, "Mix", 0.0f, 100.0f, 100.0f, "%", 1.0f);
    f.setValue (0.5f);
    f.setValueWithGesture (0.25f);
    // Real units on a range of 0 to 100, and the change made with a gesture arrives through the
    // same hook, once.
    EXPECT_EQ (f.seen, (std::vector<float> { 50.0f, 25.0f }));

    HookedBool b ({ "killdry", 1 }, "Mute Dry", false);
    for (float v : { 0.3f, 0.5f, 1.0f, 0.0f })
        b.setValue (v);
    // 0.5 and 1.0 both arrive as true: the hook runs for each setValue, even when the switch
    // position stays the same.
    EXPECT_EQ (b.seen, (std::vector<bool> { false, true, true, false }));

    HookedChoice c ({ "oversampling", 1 }, "Oversampling", juce::StringArray { "LOW", "HIGH", "MAX" }, 1);
    for (float v : { 0.75f, 0.25f, 0.6f })
        c.setValue (v);
    // On three choices 0.75 becomes 1.5 and then 2, 0.25 becomes 0.5 and then 0, and 0.6 becomes
    // 1.2 and then 1.
    EXPECT_EQ (c.seen, (std::vector<int> { 2, 0, 1 }));

    // Construction and default changes are not value changes.
    f.setDefaultValue (0.1f);
    EXPECT_EQ (f.seen.size(), 2u);
}

TEST (CorvellParameter, OwnedByAParameterLayout)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The bare pointer is kept for access only. Ownership passes to the unique_ptr on the next
    // line and on into the layout, so the pointer may be used just as long as the layout lives and
    // must not be deleted here.
    auto* gain = new CorvellParameterFloat ({ "gainDB", 1 }, "Gain", 0.0f, 36.0f, 6.0f, " dB", 0.6f);
    layout.add (std::unique_ptr<juce::RangedAudioParameter> (gain));
    layout.add (std::make_unique<CorvellParameterBool> (juce::ParameterID { "clip", 1 }, "Hard Limit", false));
    layout.add (makeOversampling());

    // The layout moves into the processor's tree; until then it owns them.
    gain->setValue (1.0f);
    EXPECT_EQ (gain->value.load(), 36.0f);
}

TEST (CorvellParameter, ValueChangesDoNotAllocate)
{
    // Hosts may automate from the audio thread, which reads these values too.
    static_assert (std::atomic<float>::is_always_lock_free);
    // An atomic that is not lock free may take a lock inside load or store, which could stall the
    // audio thread.
    static_assert (std::atomic<std::int32_t>::is_always_lock_free);
    static_assert (std::atomic<bool>::is_always_lock_free);

    auto gain = makeGain();
    CorvellParameterBool clip ({ "clip", 1 }, "Hard Limit", false);
    auto oversampling = makeOversampling();
    float sink = 0.0f;

    // Created after the parameters, whose construction does allocate. Everything from here to the
    // check of the count must stay free of allocations.
    testsupport::AllocationCounter counter;

    for (float v : { 0.0f, 0.3f, 0.8f, 1.0f })
    {
        gain->setValue (v);
        clip.setValue (v);
        oversampling->setValue (v);
        // The sum gives the reads a visible use, so they cannot be optimised away; the last check
        // then uses the result.
        sink += gain->getValue() + clip.getValue() + oversampling->getValue();
        sink += gain->value.load (std::memory_order_relaxed) + oversampling->index.load (std::memory_order_relaxed);
    }

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (sink, 0.0f);
}
