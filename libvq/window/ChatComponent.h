#pragma once

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/PostButton.h"
#include "libvq/ui/WindowTooltip.h"
#include "libvq/ui/WindowVisibilityWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vq
{
class ConversationComponent;

// Page 0 of the assistant window: the selected conversation above a prompt
// box that sends on Return or with the post button. While the engine
// reports an error, a strip with the text and CLOSE takes the page's place;
// while, signed in, the user's record has not arrived, a line saying what
// the page waits for does. Message thread only.
class ChatComponent : public juce::Component,
                      public VqAssistantServer::Listener,
                      public ClientConversation::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener
{
public:
    // The error strip: the text centred in the page, CLOSE under it.
    class ErrorComponent : public juce::Component
    {
    public:
        ErrorComponent();
        ~ErrorComponent() override;

        void resized() override;

        static constexpr int sideMargin = 40;
        static constexpr int buttonGap = 12;

        juce::Label label;
        juce::TextButton closeButton { "CLOSE" };

        JUCE_DECLARE_NON_COPYABLE (ErrorComponent)
    };

    explicit ChatComponent (VqAssistantServer& engine);
    ~ChatComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void assistantUserChanged() override;
    void assistantPageChanged() override {}
    void assistantErrorChanged() override;
    void assistantConversationsChanged() override;
    void assistantConversationSelectionChanged() override;
    void assistantActivityChanged() override {}
    void assistantVisibilityChanged() override {}

    void conversationRoundsChanged (ClientConversation&) override;
    void conversationSelectedRoundChanged (ClientConversation&) override {}
    void conversationErrorChanged (ClientConversation&) override;

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    void parentHierarchyChanged() override;
    void update();
    void postMessage();
    void layoutChildren();
    void rebuildConversationComponent();
    void updateConversationListener();

    // Whether a prompt may be sent now.
    bool canPost() const;

    // A prompt of white space only is as good as none.
    bool promptIsEmpty() const;

    // Signed in without the user's record yet (the start could not reach
    // the service): nothing could be posted, so the page says what it is
    // waiting for instead.
    bool isWaitingForUser() const;

    static constexpr const char* waitingText = "Waiting for your account from the service...";

    static constexpr int bottomMargin = 8;
    static constexpr int maxRowHeight = 100;
    static constexpr int minRowHeight = 24;
    static constexpr int rowSideInset = 6;
    static constexpr int buttonSize = 24;
    static constexpr int buttonRightMargin = 16;
    static constexpr int buttonGap = 16;
    static constexpr int conversationGap = 8;

    // The hint and the dimmed editor together keep the hint at better than
    // 3:1 against the field, the least a hint must have to be read.
    static constexpr juce::uint8 placeholderAlpha = 0x99;
    static constexpr float dimmedPromptAlpha = 0.8f;

    juce::TextEditor promptEditor;
    PostButton postButton { 2 };
    VqAssistantServer& engine;
    std::unique_ptr<ConversationComponent> conversationComponent;
    int lastTextHeight = -1;
    bool promptWasEmpty = true;
    // The tooltips and the prompt's blinking caret run timers of their own
    // (the tooltips watch the mouse); they exist only while the window is
    // shown.
    std::optional<juce::SharedResourcePointer<WindowTooltip>> tooltipWindow;
    WindowVisibilityWatch windowWatch { *this, [this] { windowShownOrHidden(); } };
    void windowShownOrHidden();
    std::shared_ptr<ClientConversation> listenedConversation;
    ErrorComponent errorComponent;
    juce::Label waitingLabel;

    JUCE_DECLARE_NON_COPYABLE (ChatComponent)
};
} // namespace vq
