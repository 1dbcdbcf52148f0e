/*
 * Checks how the effect's parameter set is built and how it turns parameter values into the DSP
 * record the kernel reads. The first tests compare the created parameters with an independent
 * table, by position, then follow their prefixes and their handover to a host processor. The later
 * tests write raw values straight into the parameters of a Fixture, call fill() and compare the
 * record with constants or with formulas worked out here in double precision. A set must have had
 * createParameters called, directly or through the effect node, before its parameters are looked
 * up or a record is filled.
 */
#include "ZestrelParameterTable.h"

#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/ZestrelEffect.h"
#include "processor/ZestrelProcessorParametersDefault.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "processor/parameters/ParameterLayout.h"

#include "support/AllocationCounter.h"
#include "support/SilentProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using ParameterSet = crv::Zestrel::ProcessorParametersDefault<2, false>;
using Record = crv::Zestrel::DspParameters<2>;

using paramtable::Kind;

// Rows are matched to parameters by position, so the order of this table is part of what is
// checked, not just its content.
const auto& expectedTable = paramtable::effectParameters();

// A parameter set with its own "active" switch, as the processor makes it.
struct Fixture
{
    // Creating the parameters here means real(), toggle() and fill() can be used as soon as the
    // fixture exists. The default empty prefix gives the plain IDs.
    explicit Fixture (const juce::String& prefix = {})
    {
        set.createParameters (prefix);
    }

    // The cast is unchecked, so the index must belong to a float parameter, and likewise to a bool
    // one in toggle(). CreatesTheTableOfParameters verifies the kinds with dynamic_cast.
    CorvellParameterFloat& real (ParameterSet::Index i) { return *static_cast<CorvellParameterFloat*> (set.getParameter (i)); }
    CorvellParameterBool& toggle (ParameterSet::Index i) { return *static_cast<CorvellParameterBool*> (set.getParameter (i)); }

    // Each call starts a new record and reads the values as they stand, so a test writes its
    // parameters first and fills afterwards. A record returned earlier does not follow later
    // changes.
    Record fill()
    {
        Record record;
        set.fillDspParameters (record, {}, 48000.0f);
        return record;
    }

    // Declared before the set, which keeps its address: members are built in this order and
    // destroyed in reverse, so the switch outlives its user.
    CorvellParameterBool active { juce::ParameterID { "active", 1 }, "Active", true };
    ParameterSet set { &active };
};

// 10^(dB/20) in double precision.
double referenceGain (double decibels)
{
    // For example 6 dB gives 10^0.3 = 1.99526 and -100 dB gives 0.00001.
    return std::pow (10.0, decibels / 20.0);
}

// (1000 / f)^0.5 at the geometric centres of the three bands.
std::array<double, 3> referenceWeights (double low, double high)
{
    // The outer bands are closed off at 20 Hz and 20 kHz, so each band has two edges, and its
    // centre is the root of their product. The order of the results is low, mid, high.
    return { std::sqrt (1000.0 / std::sqrt (20.0 * low)),
             std::sqrt (1000.0 / std::sqrt (low * high)),
             std::sqrt (1000.0 / std::sqrt (high * 20000.0)) };
}

void expectRelative (double actual, double expected, double relative, const char* what)
{
    // The tolerance shrinks with the expected value: at 0.00001 and a relative 2e-6 it is only
    // 2e-11, where a fixed tolerance would let almost any tiny gain pass. An expected value of
    // zero would demand an exact match.
    EXPECT_NEAR (actual, expected, std::abs (expected) * relative) << what;
}
} // namespace

TEST (ParameterSet, CreatesTheTableOfParameters)
{
    Fixture f;
    const auto& parameters = f.set.getParameters();
    // Fatal on a mismatch, because the loop below indexes the parameters by table row and would
    // read past the end of a shorter list.
    ASSERT_EQ (expectedTable.size(), parameters.size());

    for (size_t i = 0; i < expectedTable.size(); ++i)
    {
        const auto& row = expectedTable[i];
        auto* p = parameters[i];
        ASSERT_NE (p, nullptr) << row.id;
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // The argument is the longest name wanted; 100 leaves room so that the name is compared
        // untruncated.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->range.start, row.minimum);
        EXPECT_EQ (p->range.end, row.maximum);

        switch (row.kind)
        {
            case Kind::floatValue:
            {
                auto* fp = dynamic_cast<CorvellParameterFloat*> (p);
                ASSERT_NE (fp, nullptr);
                // The skew may differ by a few units in the last place, while the range ends and
                // the default must match exactly.
                EXPECT_FLOAT_EQ (fp->range.skew, row.skew);
                EXPECT_FALSE (fp->range.symmetricSkew);
                // Both are checked because a new parameter must also stand at its default, not
                // merely know it.
                EXPECT_EQ (fp->defaultValue.load(), row.defaultValue);
                EXPECT_EQ (fp->value.load(), row.defaultValue);
                break;
            }
            case Kind::boolValue:
            {
                auto* bp = dynamic_cast<CorvellParameterBool*> (p);
                ASSERT_NE (bp, nullptr);
                EXPECT_EQ (bp->value.load(), row.defaultValue);
                break;
            }
            case Kind::choiceValue:
            {
                auto* cp = dynamic_cast<CorvellParameterChoice*> (p);
                ASSERT_NE (cp, nullptr);
                // The order of the strings matters as well as their text, since the parameter's
                // value is an index into them.
                EXPECT_EQ (cp->choices, juce::StringArray ({ "SENSITIVITY", "EXCITER", "TONE" }));
                EXPECT_EQ (cp->index.load(), row.defaultValue);
                break;
            }
        }
    }

    // The skew gives 0 dB of a band level 0.567 of the travel.
    EXPECT_NEAR (parameters[ParameterSet::sclvllow]->getValue(), 0.567, 0.001);
}

TEST (ParameterSet, PrefixGoesBeforeEveryIdAndName)
{
    Fixture f ("Fx");
    for (size_t i = 0; i < expectedTable.size(); ++i)
    {
        // The prefix joins the ID without a separator but the name with a space: "gainDB" becomes
        // "FxgainDB", and "Gain" becomes "Fx Gain".
        EXPECT_EQ (f.set.getParameters()[i]->getParameterID(), juce::String ("Fx") + expectedTable[i].id);
        EXPECT_EQ (f.set.getParameters()[i]->getName (100), juce::String ("Fx ") + expectedTable[i].name);
    }
}

TEST (ParameterSet, TheEffectNodeCreatesTheParametersUnderItsName)
{
    // The product's node has no name: the plain IDs.
    auto plain = std::make_shared<ParameterSet> (nullptr);
    // Nothing here calls createParameters on the set; constructing the node does it, which is why
    // the lookup below finds a parameter.
    crv::Zestrel::Effect<2> product ({}, plain);
    EXPECT_EQ (product.getName(), "Zestrel");
    EXPECT_EQ (plain->getParameter (ParameterSet::gainDB)->getParameterID(), "gainDB");

    auto named = std::make_shared<ParameterSet> (nullptr);
    crv::Zestrel::Effect<2> bus ("Bus", named);
    EXPECT_EQ (named->getParameter (ParameterSet::gainDB)->getParameterID(), "BusgainDB");
    EXPECT_EQ (named->getParameter (ParameterSet::gainDB)->getName (100), "Bus Gain");
}

namespace
{
using HostProcessor = SilentProcessor;
} // namespace

TEST (ParameterSet, HandsItsParametersToTheProcessorInTableOrder)
{
    HostProcessor processor;
    auto set = std::make_unique<ParameterSet> (nullptr);
    set->createParameters ({});
    // Fetched before the handover, to be compared with what the processor holds afterwards.
    const auto created = set->getParameters();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Wraps the layout by reference to it, so everything must be added before the layout is moved
    // into the tree.
    crv::ParameterLayout handedOn { layout };
    set->addParameters (handedOn);
    set->registerParameters (handedOn); // nothing left to hand over
    juce::AudioProcessorValueTreeState tree (processor, nullptr, "PARAMETERS", std::move (layout));

    const auto& hosted = processor.getParameters();
    ASSERT_EQ (hosted.size(), 31);
    // Pointers are compared, so the processor must hold the very objects the set created, in the
    // same order, and not equal copies.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ (hosted[i], created[(size_t) i]) << i;

    // The set lets go of them; the processor's pointers stay valid after it.
    set.reset();
    EXPECT_EQ (dynamic_cast<CorvellParameter*> (hosted[0])->getParameterID(), "gainDB");
}

TEST (ParameterSet, DefaultsGiveTheDocumentedRecord)
{
    Fixture f;
    const auto r = f.fill();

    EXPECT_TRUE (r.active);
    EXPECT_EQ (r.driveDb, 6.0f);
    EXPECT_EQ (r.modeMorph, 1.0f);
    EXPECT_EQ (r.dryGain, 1.0f);
    // Compared as a bit pattern, so the float must match to its last bit.
    EXPECT_EQ (std::bit_cast<std::uint32_t> (r.warp), 0x40DFCED8u);
    EXPECT_EQ (r.rmsAttackMs, 25.0f);
    EXPECT_EQ (r.rmsReleaseMs, 12.0f);
    EXPECT_EQ (r.linkPercent, 0.0f);
    EXPECT_EQ (r.shapePercent, 100.0f);
    EXPECT_EQ (r.gateDb, -100.0f);
    EXPECT_EQ (r.squashOrder, 5);
    EXPECT_EQ (r.antiPumpHz, 120.0f);
    EXPECT_EQ (r.mix, 1.0f);
    EXPECT_TRUE (r.autoGain);
    // This is -12 dB as a gain: 10^(-12/20) = 0.251189.
    EXPECT_EQ (r.nominalLevel, 0.25118864f);
    EXPECT_FALSE (r.nominalLevelLearn);
    EXPECT_EQ (r.inputGain, 1.0f);
    EXPECT_EQ (r.outputGain, 1.0f);
    // With crossovers at 120 and 4000 Hz the low band's centre is sqrt(20 * 120) = 48.99 Hz, and
    // sqrt(1000 / 48.99) = 4.518. The mid centre of 692.8 Hz gives 1.2014 and the high centre of
    // 8944 Hz gives 0.3344.
    EXPECT_EQ (r.lowBandWeight, 4.5180097f);
    EXPECT_EQ (r.midBandWeight, 1.2014056f);
    EXPECT_EQ (r.highBandWeight, 0.3343701f);
    EXPECT_EQ (r.lowCrossoverHz, 120.0f);
    EXPECT_EQ (r.highCrossoverHz, 4000.0f);
    EXPECT_EQ (r.bandEqEnable, 1.0f);
    // Unity is required exactly, with no tolerance: a band left flat must not alter the level even
    // by a rounding step.
    for (float g : { r.sensitivityLowGain, r.sensitivityMidGain, r.sensitivityHighGain, r.exciterLowGain, r.exciterMidGain,
                     r.exciterHighGain, r.toneLowGain, r.toneMidGain, r.toneHighGain })
        EXPECT_EQ (g, 1.0f);
    EXPECT_EQ (r.toneEnable, 1.0f);
}

// The kernel tests and benchmarks start from a hand-written default record;
// it must be what the parameter set really writes, bit for bit, in every
// field (a value one step off would let a kernel test pass on settings the
// product never uses).
TEST (ParameterSet, KernelTestsStartFromTheRealDefaults)
{
    Fixture f;
    const auto real = f.fill();
    const auto written = testsupport::defaultDspRecord();

    // Pairs each member pointer with its name so that a failure says which field differs. The list
    // is kept by hand: a float field added to the record is not compared until it is entered here.
    const std::pair<const char*, float Record::*> floats[] = {
        { "driveDb", &Record::driveDb }, { "modeMorph", &Record::modeMorph }, { "dryGain", &Record::dryGain },
        { "warp", &Record::warp }, { "rmsAttackMs", &Record::rmsAttackMs }, { "rmsReleaseMs", &Record::rmsReleaseMs },
        { "linkPercent", &Record::linkPercent }, { "shapePercent", &Record::shapePercent }, { "gateDb", &Record::gateDb },
        { "antiPumpHz", &Record::antiPumpHz }, { "mix", &Record::mix }, { "nominalLevel", &Record::nominalLevel },
        { "inputGain", &Record::inputGain }, { "outputGain", &Record::outputGain },
        { "lowBandWeight", &Record::lowBandWeight }, { "midBandWeight", &Record::midBandWeight },
        { "highBandWeight", &Record::highBandWeight }, { "lowCrossoverHz", &Record::lowCrossoverHz },
        { "highCrossoverHz", &Record::highCrossoverHz }, { "bandEqEnable", &Record::bandEqEnable },
        { "sensitivityLowGain", &Record::sensitivityLowGain }, { "sensitivityMidGain", &Record::sensitivityMidGain },
        { "sensitivityHighGain", &Record::sensitivityHighGain }, { "exciterLowGain", &Record::exciterLowGain },
        { "exciterMidGain", &Record::exciterMidGain }, { "exciterHighGain", &Record::exciterHighGain },
        { "toneEnable", &Record::toneEnable }, { "toneLowGain", &Record::toneLowGain },
        { "toneMidGain", &Record::toneMidGain }, { "toneHighGain", &Record::toneHighGain },
    };

    // Comparing bits is stricter than comparing floats, which would accept 0.0 for -0.0.
    for (const auto& [name, field] : floats)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (real.*field), std::bit_cast<std::uint32_t> (written.*field))
            << name << ": " << real.*field << " written as " << written.*field;

    // These fields are not floats and cannot go in the member pointer table, so they are compared
    // one by one.
    EXPECT_EQ (real.active, written.active);
    EXPECT_EQ (real.autoGain, written.autoGain);
    EXPECT_EQ (real.nominalLevelLearn, written.nominalLevelLearn);
    EXPECT_EQ (real.squashOrder, written.squashOrder);
}

TEST (ParameterSet, DecibelsBecomeGainsAsTenToTheDbOverTwenty)
{
    Fixture f;
    // Every dB-valued field, at a spread of levels inside each range.
    for (float db : { -100.0f, -60.5f, -24.0f, -12.0f, -3.0f, 0.0f, 0.5f, 6.0f, 12.0f })
    {
        SCOPED_TRACE (db);
        for (auto i : { ParameterSet::sclvllow, ParameterSet::sclvlmid, ParameterSet::sclvlhigh, ParameterSet::inlvllow,
                        ParameterSet::inlvlmid, ParameterSet::inlvlhigh, ParameterSet::outlvllow, ParameterSet::outlvlmid,
                        ParameterSet::outlvlhigh })
            f.real (i).value = db;
        // The levels above span more than these parameters are given, so they are clamped first:
        // -100 dB becomes -24 dB here and -30 dB for the nominal level, while 12 dB becomes -8 dB
        // there.
        const float clamped = std::clamp (db, -24.0f, 24.0f);
        f.real (ParameterSet::inputlevel).value = clamped;
        // The opposite sign makes a mix-up of input and output show: at 6 dB the input gain is
        // 1.995 and the output gain 0.501.
        f.real (ParameterSet::outputlevel).value = -clamped;
        const float nominal = std::clamp (db, -30.0f, -8.0f);
        f.real (ParameterSet::nomlvl).value = nominal;

        const auto r = f.fill();
        for (float g : { r.sensitivityLowGain, r.sensitivityMidGain, r.sensitivityHighGain, r.exciterLowGain, r.exciterMidGain,
                         r.exciterHighGain, r.toneLowGain, r.toneMidGain, r.toneHighGain })
            expectRelative (g, referenceGain (db), 2e-6, "band gain");
        expectRelative (r.inputGain, referenceGain (clamped), 2e-6, "input gain");
        expectRelative (r.outputGain, referenceGain (-clamped), 2e-6, "output gain");
        expectRelative (r.nominalLevel, referenceGain (nominal), 2e-6, "nominal level");
    }

    // The loop gives all nine bands the same level, so swapped bands would pass it. Here low and
    // high stand at opposite ends and must each follow their own parameter.
    f.real (ParameterSet::outlvllow).value = -100.0f;
    f.real (ParameterSet::outlvlhigh).value = 12.0f;
    const auto r = f.fill();
    EXPECT_FLOAT_EQ (r.toneLowGain, 0.00001f);
    EXPECT_FLOAT_EQ (r.toneHighGain, 3.9810717f);
}

// The weight goes with the inverse root of frequency, so each octave multiplies it by 0.7071,
// which is 3.01 dB down. A centre at 1 kHz has weight 1.
TEST (ParameterSet, BandWeightsTiltThreeDbPerOctaveAroundOneKilohertz)
{
    Fixture f;
    // Includes the edge cases where a band has no width: 20 Hz as the low crossover, 20 kHz as the
    // high one, and both at 1000 Hz, where the mid weight is exactly 1. The weights must stay
    // finite and follow the same formula there.
    const std::vector<std::pair<float, float>> crossovers {
        { 20, 1000 }, { 20, 20000 }, { 120, 4000 }, { 200, 2000 }, { 437.5f, 9876.5f }, { 1000, 1000 }, { 1000, 20000 }
    };

    for (const auto& [low, high] : crossovers)
    {
        SCOPED_TRACE (juce::String (low) + " / " + juce::String (high));
        f.real (ParameterSet::outxflow).value = low;
        f.real (ParameterSet::outxfhigh).value = high;
        const auto r = f.fill();
        const auto expected = referenceWeights (low, high);
        expectRelative (r.lowBandWeight, expected[0], 1e-5, "low");
        expectRelative (r.midBandWeight, expected[1], 1e-5, "mid");
        expectRelative (r.highBandWeight, expected[2], 1e-5, "high");
        // The crossover frequencies pass through unchanged, even when the two are equal.
        EXPECT_EQ (r.lowCrossoverHz, low);
        EXPECT_EQ (r.highCrossoverHz, high);
    }

    f.real (ParameterSet::outxflow).value = 20.0f;
    f.real (ParameterSet::outxfhigh).value = 20000.0f;
    const auto r = f.fill();
    // The low band collapses to 20 Hz, giving sqrt(1000 / 20) = 7.0711, and the high band to 20
    // kHz, giving sqrt(0.05) = 0.2236. The mid centre is 632.5 Hz, giving 1.2574.
    EXPECT_NEAR (r.lowBandWeight, 7.0710678f, 2e-5f);
    EXPECT_NEAR (r.midBandWeight, 1.2574334f, 1e-5f);
    EXPECT_NEAR (r.highBandWeight, 0.2236068f, 1e-6f);
}

TEST (ParameterSet, SwitchesAndPlainValues)
{
    Fixture f;
    // The order is cut down to a whole number, not rounded: 7.9 must give 7.
    f.real (ParameterSet::squash).value = 7.9f;
    f.real (ParameterSet::mix).value = 50.0f;
    f.toggle (ParameterSet::killdry).value = 1.0f;
    // This value and the next sit on either side of the switching point: 0.49 reads as off, while
    // exactly 0.5 already reads as on.
    f.toggle (ParameterSet::autogain).value = 0.49f;
    f.toggle (ParameterSet::nomlvllearn).value = 0.5f;
    f.real (ParameterSet::gainDB).value = 17.25f;
    f.real (ParameterSet::rmsattack).value = 0.01f;
    f.real (ParameterSet::link).value = 33.0f;
    // The switch lives in the fixture, outside the set, and reaches the record through the pointer
    // given to the set's constructor.
    f.active.value = 0.0f;

    auto r = f.fill();
    EXPECT_EQ (r.squashOrder, 7);
    EXPECT_EQ (r.mix, 0.5f);
    EXPECT_EQ (r.dryGain, 0.0f);
    EXPECT_FALSE (r.autoGain);
    EXPECT_TRUE (r.nominalLevelLearn);
    EXPECT_EQ (r.driveDb, 17.25f);
    EXPECT_EQ (r.rmsAttackMs, 0.01f);
    EXPECT_EQ (r.linkPercent, 33.0f);
    EXPECT_FALSE (r.active);

    // Without a switch of its own the set must report the effect as active.
    ParameterSet withoutActive (nullptr);
    withoutActive.createParameters ({});
    Record other;
    // Starts at the opposite value, so the check passes only if filling really writes the field.
    other.active = false;
    withoutActive.fillDspParameters (other, {}, 44100.0f);
    EXPECT_TRUE (other.active);
}

TEST (ParameterSet, BandSectionsFollowTheirSwitches)
{
    struct Case
    {
        bool sensitivity, exciter, tone;
        // The expected bandEqEnable: sensitivity alone is enough to give 1, and with all three
        // sections off it is 0.
        float bandEq;
    };

    for (const Case c : { Case { true, true, true, 1 }, Case { false, true, true, 1 }, Case { true, false, false, 1 },
                          Case { false, false, false, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.sensitivity << c.exciter << c.tone);
        // A new fixture for each case, so no switch or level carries over from the one before.
        Fixture f;
        f.toggle (ParameterSet::sctoneon).value = c.sensitivity ? 1.0f : 0.0f;
        f.toggle (ParameterSet::intoneon).value = c.exciter ? 1.0f : 0.0f;
        f.toggle (ParameterSet::outtoneon).value = c.tone ? 1.0f : 0.0f;
        // Cuts a different band in each section, so that a level landing in the wrong band or
        // section disturbs a gain expected to be 1.
        for (auto i : { ParameterSet::sclvllow, ParameterSet::inlvlmid, ParameterSet::outlvlhigh })
            f.real (i).value = -6.0f;

        const auto r = f.fill();
        const float cut = (float) referenceGain (-6.0);
        EXPECT_EQ (r.bandEqEnable, c.bandEq);
        // With its section off, the gain must return to 1 although the level parameter still
        // stands at -6 dB, which would be 0.501.
        EXPECT_NEAR (r.sensitivityLowGain, c.sensitivity ? cut : 1.0f, 1e-6f);
        EXPECT_EQ (r.sensitivityMidGain, 1.0f);
        EXPECT_NEAR (r.exciterMidGain, c.exciter ? cut : 1.0f, 1e-6f);
        EXPECT_EQ (r.exciterLowGain, 1.0f);
        // The tone gains follow their levels even with the stage off.
        EXPECT_NEAR (r.toneHighGain, cut, 1e-6f);
        // The tone stage is switched off by this flag alone, unlike the other two sections, whose
        // gains are set to 1.
        EXPECT_EQ (r.toneEnable, c.tone ? 1.0f : 0.0f);
    }
}

TEST (ParameterSet, FillingAllocatesNothing)
{
    Fixture f;
    Record record;
    // Constructed after the fixture and the record, so that only the fills fall within its
    // lifetime.
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        f.set.fillDspParameters (record, {}, 96000.0f);
    EXPECT_EQ (counter.count(), 0u);
}
