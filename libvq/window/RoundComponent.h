#pragma once

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/ClientRound.h"
#include "libvq/ui/EmojiFont.h"
#include "libvq/ui/MessageComponent.h"
#include "libvq/ui/RotatingLogo.h"
#include "libvq/ui/WindowTooltip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vq
{
class ConversationComponent;
class VqAssistantServer;

// One round of the conversation view: the user's prompt as a tinted bubble
// and, below it, the answer with its status, model line and buttons.
// Message thread only.
class RoundComponent : public IntrinsicHeightComponent,
                       public ClientRound::Listener
{
public:
    // The user's prompt. It follows its round only when the round was a
    // placeholder (not read from the service yet) when the view was made.
    class PromptComponent : public MessageComponent,
                            public ClientRound::Listener
    {
    public:
        PromptComponent (RoundComponent& owner, std::shared_ptr<ClientRound> round);
        ~PromptComponent() override;

        void paint (juce::Graphics&) override;
        void roundChanged (ClientRound&) override;

        RoundComponent& roundComponent;
        std::shared_ptr<ClientRound> round;

        JUCE_DECLARE_NON_COPYABLE (PromptComponent)
    };

    // The answer: the description or a status text, the model line, and
    // the buttons that act on the round and its conversation.
    class DescriptionComponent : public MessageComponent,
                                 public ClientConversation::Listener,
                                 public ClientRound::Listener,
                                 public juce::Button::Listener,
                                 public juce::Timer
    {
    public:
        // The names of the models that worked on the round, with the plan
        // as the tooltip of the first emoji, which also copies it.
        class ModelInfoComponent : public juce::Component,
                                   public juce::TooltipClient,
                                   public juce::Timer
        {
        public:
            ModelInfoComponent();
            ~ModelInfoComponent() override;

            void paint (juce::Graphics&) override;
            void mouseUp (const juce::MouseEvent&) override;
            juce::String getTooltip() override;
            void timerCallback() override;

            // The line as drawn: emoji and names in their fonts.
            juce::AttributedString buildLine() const;

            // The plan's hot spot: the first pixels of the line, live only
            // with a plan and an orchestrator name to show.
            static constexpr int hotSpotWidth = 16;
            bool isHotSpotActive() const;

            static constexpr int copiedTipMs = 1500;

            ClientRound::ModelInfo names;
            juce::String planText;
            // Held only while the tip shows: the tooltip window watches the
            // mouse on a timer of its own.
            std::optional<juce::SharedResourcePointer<WindowTooltip>> tooltipWindow;
            // Held for the line's life, so the face is parsed once, not at
            // every paint that builds the line.
            juce::SharedResourcePointer<EmojiFont> emoji;

            JUCE_DECLARE_NON_COPYABLE (ModelInfoComponent)
        };

        // The status texts shown while the answer is being made.
        static const char* const processingMessages[3];
        static constexpr int statusIntervalMs = 750;

        // Where the status animation takes its time (milliseconds) and the
        // random part of each message's duration (0 to bound - 1); tests put
        // their own in. Message thread only.
        struct Timing
        {
            std::function<juce::int64()> nowMs;
            std::function<int (int bound)> nextInt;
        };
        static Timing& timing();

        DescriptionComponent (RoundComponent& owner, VqAssistantServer& engine,
                              std::shared_ptr<ClientConversation> conversation, std::shared_ptr<ClientRound> round);
        ~DescriptionComponent() override;

        void update();

        void lookAndFeelChanged() override;
        void resized() override;

        void conversationRoundsChanged (ClientConversation&) override;
        void conversationSelectedRoundChanged (ClientConversation&) override;
        void conversationErrorChanged (ClientConversation&) override;
        void roundChanged (ClientRound&) override;
        void buttonClicked (juce::Button*) override;
        void timerCallback() override;

        // The plan of the round as text, empty without one.
        static juce::String planToText (const ClientRound& round);

        // The name of a continued conversation.
        static juce::String continuedName (const juce::String& name);

        // Read by tests.
        const juce::String& getStatusMarkdown() const { return markdown; }
        bool isIndented() const { return indented; }
        float getTextAlpha() const { return textAlpha; }

        RoundComponent& roundComponent;
        VqAssistantServer& engine;
        std::shared_ptr<ClientConversation> conversation;
        std::shared_ptr<ClientRound> round;
        ModelInfoComponent modelInfoLine;
        juce::ImageButton selectButton;
        juce::ImageButton continueButton;
        juce::ImageButton redoButton;
        juce::ImageButton discardButton;
        juce::ImageButton errorIcon;
        // Under the text of a failed round: why it failed, in a line.
        juce::Label reasonLabel;
        juce::TextButton retryButton { "RETRY" };
        juce::TextButton cancelButton { "CANCEL" };
        RotatingLogo busyLogo;
        int dotCount = 0;
        int messageIndex = 0;
        juce::int64 messageStartMs = 0;
        int messageDurationMs = 0;

    private:
        bool isLast() const;
        bool isStored() const;
        void setTextAlpha (float alpha);
        void startStatusTimer();
        void showAnimatedStatus();

        void selectRound();
        void continueConversation();
        void discardRound();

        JUCE_DECLARE_NON_COPYABLE (DescriptionComponent)
    };

    RoundComponent (ConversationComponent& owner, VqAssistantServer& engine,
                    std::shared_ptr<ClientConversation> conversation, std::shared_ptr<ClientRound> round);
    ~RoundComponent() override;

    void resized() override;
    int getIntrinsicHeight() const override;
    void roundChanged (ClientRound&) override;

    ConversationComponent& conversationComponent;
    std::shared_ptr<ClientRound> round;
    PromptComponent promptComponent;
    DescriptionComponent descriptionComponent;
    int intrinsicHeight = 0;

private:
    bool followsRound = false;

    JUCE_DECLARE_NON_COPYABLE (RoundComponent)
};
} // namespace vq
