#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The first-run tutorial: call-out bubbles shown one at a time over a page,
// each centred or pointing at a region of it, with Next (counting the
// steps), Exit on every step but the last, and a "Run Again" tick box on
// the last. While it runs a lightly tinted overlay covers the page, but it
// takes only the clicks that land on the bubble: the page stays usable.
//
// The owner adds the steps, may give a start predicate and a finish
// handler, and calls startIfDue (or startIfIdle). A start waits until the
// page is visible and at least 50 x 50, polling every 50 ms.
//
// A bubble's buttons end the bubble they sit on: the bubble of the step
// that was left is taken off screen at once, but deleted only once the
// click that ended it has returned. Message thread only.
class TutorialManager : public juce::Button::Listener,
                        public juce::Timer
{
public:
    struct Step
    {
        juce::String text;
        // The region to point at, in the parent's coordinates; empty for a
        // centred step.
        std::function<juce::Rectangle<int>()> target;
        bool centred = true;
    };

    // A tick box drawn in the bubble's colours.
    class StyledCheckbox : public juce::Component
    {
    public:
        StyledCheckbox();
        ~StyledCheckbox() override;

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        juce::String text;
        bool checked = false;
    };

    class Bubble : public juce::Component,
                   public juce::Button::Listener
    {
    public:
        Bubble();
        ~Bubble() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        // The outline with the arrow towards `arrowTip` (or the body alone
        // without an arrow), in the bubble's coordinates.
        juce::Path createOutline() const;

        std::function<void()> onNext;
        std::function<void()> onExit;
        juce::String text;
        juce::Rectangle<int> textArea;
        juce::TextButton nextButton;
        juce::TextButton exitButton;
        StyledCheckbox runAgainBox;
        bool isLast = false;
        juce::Point<float> arrowTip;
        bool hasArrow = false;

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
        void resized() override;

        std::unique_ptr<Bubble> bubble;
        // Told when the overlay changes size, so the bubble can be placed
        // again.
        std::function<void()> onResized;
    };

    // The bubble's size: 260 wide, and tall enough for its text laid out
    // 216 wide, with 74 pixels for margins and buttons, at least 90.
    static constexpr int bubbleWidth = 260;
    static constexpr int textWidth = 216;
    static constexpr int minimumBubbleHeight = 90;
    static int bubbleHeightForTextHeight (float textHeight);

    // The text as bubbles lay it out (in a 14-pixel plain font): centred-left,
    // wrapped by word.
    static juce::TextLayout layOutText (const juce::String& text, const juce::Font& font, float width, juce::Colour colour);

    // A start waits for a parent at least this large on both sides.
    static constexpr int minimumParentSize = 50;
    static constexpr int retryIntervalMs = 50;

    explicit TutorialManager (juce::Component* parent);
    ~TutorialManager() override;

    void addStep (juce::String text);
    void addStep (juce::String text, juce::Component* target);

    // Starts now, or once the parent can show the tutorial; nothing while a
    // step shows or a start is pending. startIfDue asks `shouldStart` first.
    void startIfDue();
    void startIfIdle();

    void start();
    // Shows one step; an index out of range ends the tutorial.
    void showStep (int index);
    // Ends the tutorial; with `exited` it first reports onFinish (false).
    void stop (bool exited);

    // Next, from a bubble that did not handle it itself.
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    bool stopped = false;
    bool startPending = false;
    juce::Component* const parent;
    std::vector<Step> steps;
    std::function<bool()> shouldStart;
    std::function<void (bool runAgain)> onFinish;
    std::unique_ptr<Overlay> overlay;
    int currentStep = -1;

private:
    // Deletes bubbles that were taken off screen during a click on them.
    class RetiredBubbles : public juce::AsyncUpdater
    {
    public:
        ~RetiredBubbles() override;
        void add (std::unique_ptr<Bubble> bubble);
        void handleAsyncUpdate() override;

        std::vector<std::unique_ptr<Bubble>> bubbles;
    };

    void startOrWait();
    bool parentCanShow() const;
    void placeBubble();
    void retireBubble();

    RetiredBubbles retired;

    JUCE_DECLARE_NON_COPYABLE (TutorialManager)
};
