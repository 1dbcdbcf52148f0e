#pragma once

#include "libvq/dataset/DatasetBuilderStepModel.h"
#include "libvq/dataset/Preset.h"
#include "platform/WakeSignal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vq
{
// Step 2: one example per chosen preset, made by loading the preset in the
// host and reading the host's settings back, one preset per turn of the
// message loop so that the window stays responsive and shows each line as
// it comes. The next step is woken through a descriptor of the loop's own,
// not posted: JUCE's message queue runs everything posted to it in one go,
// what its callbacks post included, so a run of posted steps would keep
// the loop from the user's input (a click on STOP) until it ended.
//
// One run at a time. Every run, and every reset, takes a new run number;
// the step a run posts for its next preset carries its number and does
// nothing once the number has moved on. A reset therefore ends a run
// outright (the engine's flag is lowered there, and no closing line is
// written into the emptied model), and a step left over from a run that was
// reset never touches the next one.
class DatasetGenerateModel : public DatasetBuilderStepModel
{
public:
    enum Result
    {
        success = 0,         // the preset's name; its example was made
        invalidSettings = 1, // the preset's name; the host gave no JSON object; the run ended
        cancelled = 2,       // "CANCELLED"
        finished = 3         // "ALL EXAMPLES GENERATED SUCCESSFULLY"
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void datasetGenerateChanged() = 0;
    };

    DatasetGenerateModel (DatasetBuilder& builder,
                          std::function<void (const juce::String&)> loadPreset,
                          std::function<juce::var()> getSettings);

    // Empties everything; a run going on ends here, without a closing line,
    // and the engine's flag is lowered.
    void reset() override;

    // Every preset to generate has its example.
    bool isNextAllowed() const override;

    // Starts a run over these presets: results and examples emptied, the
    // engine's flag raised, the first example made at once.
    void startRun (std::vector<std::shared_ptr<Preset>> presetsToGenerate);

    // Makes the next example or ends the run. Nothing when no run is going
    // on.
    void generateNextExample();

    // STOP: the run ends at its next step.
    void requestStop();

    void sendChanged();
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    std::function<void (const juce::String&)> loadPreset;
    std::function<juce::var()> getSettings;
    std::vector<std::shared_ptr<Preset>> presets;
    bool generating = false;
    bool stopRequested = false;
    std::vector<std::pair<Result, juce::String>> results;
    juce::Array<juce::var> examples;
    juce::String message;
    juce::ListenerList<Listener> listeners;

    static constexpr const char* finishedText = "ALL EXAMPLES GENERATED SUCCESSFULLY";
    static constexpr const char* cancelledText = "CANCELLED";
    static constexpr const char* invalidSettingsText = "NOT A VALID JSON";

private:
    void endRun (Result result, const juce::String& text);
    void postNextStep();

    std::uint64_t runNumber = 0;

    // Made by the first run, on the message thread; rung for the next step
    // of the run numbered stepRun.
    std::unique_ptr<WakeSignal> nextStep;
    std::uint64_t stepRun = 0;
};
} // namespace vq
