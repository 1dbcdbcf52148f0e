// One tick of the editor's timer source over a page of bound controls:
// toggles, combo boxes and radio buttons, each on a parameter of a
// processor. Once with nothing changed since the last tick (the common
// case: each control compares and stops) and once with every parameter
// changed (each control shows the new value). Items are controls.

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/FilledRadioButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/ParameterToggleButton.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace
{
const juce::StringArray choices { "LOW", "MEDIUM", "HIGH" };

// Holds the parameters, so they have indices as in a real processor.
class BenchProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bench"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    template <typename Parameter, typename... Arguments>
    Parameter* add (Arguments&&... arguments)
    {
        auto parameter = std::make_unique<Parameter> (std::forward<Arguments> (arguments)...);
        auto* pointer = parameter.get();
        addParameter (parameter.release());
        return pointer;
    }
};

// `count` controls: about a third each of toggles (plain and filled), combo
// boxes, and radio buttons in rows of three.
struct Page
{
    explicit Page (int count)
    {
        const int combos = count / 3;
        const int radioRows = count / 9;
        const int toggles = count - combos - 3 * radioRows;

        for (int i = 0; i < toggles; ++i)
        {
            auto* parameter = processor.add<CorvellParameterBool> (juce::ParameterID ("toggle" + juce::String (i), 1), "Toggle", false);
            bools.push_back (parameter);

            if (i % 2 == 0)
                controls.push_back (std::make_unique<ParameterToggleButton> (parameter, &timers));
            else
                controls.push_back (std::make_unique<FilledToggleButton> (parameter, &timers, nullptr));
        }

        for (int i = 0; i < combos; ++i)
        {
            auto* parameter = processor.add<CorvellParameterChoice> (juce::ParameterID ("combo" + juce::String (i), 1), "Combo", choices, 0);
            others.push_back (parameter);
            controls.push_back (std::make_unique<CorvellComboBox> (parameter, &timers));
        }

        for (int i = 0; i < radioRows; ++i)
        {
            auto* parameter = processor.add<CorvellParameterChoice> (juce::ParameterID ("radio" + juce::String (i), 1), "Radio", choices, 0);
            others.push_back (parameter);

            for (int band = 0; band < 3; ++band)
                controls.push_back (std::make_unique<FilledRadioButton> (parameter, band, 3, &timers, nullptr));
        }

        for (auto& control : controls)
            control->setSize (80, 24);

        timers.timerCallback(); // settle
    }

    // Moves every parameter to another value, as automation of all would.
    void changeEveryParameter()
    {
        ++round;

        for (auto* parameter : bools)
            parameter->setValue ((float) (round % 2));

        for (auto* parameter : others)
            parameter->setValue ((float) (round % 3) / 2.0f);
    }

    int size() const { return (int) controls.size(); }

    juce::ScopedJuceInitialiser_GUI juce;
    BenchProcessor processor;
    ManagedTimerSource timers;
    std::vector<CorvellParameter*> bools, others;
    std::vector<std::unique_ptr<juce::Component>> controls;
    int round = 0;
};

void BM_TimerTickNothingChanged (benchmark::State& state)
{
    Page page ((int) state.range (0));

    for (auto _ : state)
        page.timers.timerCallback();

    state.SetItemsProcessed (state.iterations() * page.size());
}

void BM_TimerTickEveryParameterChanged (benchmark::State& state)
{
    Page page ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        page.changeEveryParameter();
        state.ResumeTiming();

        page.timers.timerCallback();
    }

    state.SetItemsProcessed (state.iterations() * page.size());
}
} // namespace

BENCHMARK (BM_TimerTickNothingChanged)->Arg (100);
BENCHMARK (BM_TimerTickEveryParameterChanged)->Arg (100);
