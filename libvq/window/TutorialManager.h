#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vq
{
// A guided tour over one component: each step a dark speech bubble with a
// short text and a "Got it" button, its spike pointing at a target, over a
// lightly dimmed cover that lets every click outside the bubble through to
// the controls beneath. Steps advance only by "Got it"; the last one ends
// the tour. Targets are read each time a step is shown, so they follow the
// current layout. Message thread only.
class TutorialManager : public juce::Button::Listener
{
public:
    struct Step
    {
        juce::String text;
        std::function<juce::Rectangle<int>()> target; // in the owner's coordinates
    };

    class Bubble : public juce::Component,
                   public juce::Button::Listener
    {
    public:
        static constexpr int width = 260;
        static constexpr int height = 90;

        Bubble();
        ~Bubble() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        // Lines to the points of the outline from `from` to `to` (lengths
        // along it), one every `step` pixels and the one at `to`; nothing
        // when from is not below to.
        static void addPathSamples (juce::Path& shape, const juce::Path& outline, float from, float to, float step);

        std::function<void()> onNext;
        juce::String text;
        juce::Rectangle<int> textArea;
        juce::TextButton gotItButton { "Got it" };
        juce::Point<float> pointTo; // where the spike points; (0, 0) until set

    private:
        JUCE_DECLARE_NON_COPYABLE (Bubble)
    };

    class Overlay : public juce::Component
    {
    public:
        Overlay();
        ~Overlay() override;

        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;

        std::unique_ptr<Bubble> bubble;

    private:
        JUCE_DECLARE_NON_COPYABLE (Overlay)
    };

    explicit TutorialManager (juce::Component& owner);
    ~TutorialManager() override;

    void addStep (juce::String text, std::function<juce::Rectangle<int>()> target);

    // Starts a run over the owner with the first step, unless there are no
    // steps or a run is showing. True when a run started.
    bool start();

    // Shows the step at this index, or ends the run when there is none.
    void showStep (int index);

    // Ends a run.
    void cancel();

    // The next step.
    void buttonClicked (juce::Button*) override;

    // Keeps the cover over the whole owner while a run shows.
    void ownerResized();

    bool isRunning() const { return currentStep >= 0 && overlay != nullptr; }

    bool cancelled = false;
    juce::Component& owner;
    std::vector<Step> steps;
    std::unique_ptr<Overlay> overlay;
    int currentStep = -1;

private:
    JUCE_DECLARE_NON_COPYABLE (TutorialManager)
};
} // namespace vq
