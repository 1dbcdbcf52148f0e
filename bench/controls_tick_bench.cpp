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

#include "tests/presets/PresetStoreFixture.h"
#include "tests/processor/StoreProcessor.h"
#include "tests/presets/TemporaryHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace
{
const juce::StringArray choices { "LOW", "MEDIUM", "HIGH" };

// `count` controls: about a third each of toggles (plain and filled), combo
// boxes, and radio buttons in rows of three.
struct Page
{
    explicit Page (int count)
    {
        const int combos = count / 3;
        const int radioRows = count / 9;
        const int toggles = count - combos - 3 * radioRows;

        // The parameters belong to a processor, as the controls expect.
        processor = std::make_unique<presettest::StoreProcessor> (home.child ("Presets"), [&] (auto& layout)
        {
            const auto add = [&layout] (auto parameter)
            {
                auto* pointer = parameter.get();
                layout.add (std::move (parameter));
                return pointer;
            };

            for (int i = 0; i < toggles; ++i)
                bools.push_back (add (std::make_unique<CorvellParameterBool> (juce::ParameterID ("toggle" + juce::String (i), 1), "Toggle", false)));

            for (int i = 0; i < combos + radioRows; ++i)
                others.push_back (add (std::make_unique<CorvellParameterChoice> (juce::ParameterID ("choice" + juce::String (i), 1), "Choice", choices, 0)));
        });

        for (size_t i = 0; i < bools.size(); ++i)
        {
            auto* parameter = dynamic_cast<CorvellParameterBool*> (bools[i]);

            if (i % 2 == 0)
                controls.push_back (std::make_unique<ParameterToggleButton> (parameter, &timers));
            else
                controls.push_back (std::make_unique<FilledToggleButton> (parameter, &timers, nullptr));
        }

        for (int i = 0; i < combos; ++i)
            controls.push_back (std::make_unique<CorvellComboBox> (dynamic_cast<CorvellParameterChoice*> (others[(size_t) i]), &timers));

        for (int i = 0; i < radioRows; ++i)
            for (int band = 0; band < 3; ++band)
                controls.push_back (std::make_unique<FilledRadioButton> (others[(size_t) (combos + i)], band, 3, &timers, nullptr));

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
    presettest::TemporaryHome home;
    std::unique_ptr<presettest::StoreProcessor> processor;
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
