#pragma once

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/IntrinsicHeightComponent.h"
#include "libvq/ui/MessageComponent.h"
#include "libvq/ui/RotatingLogo.h"
#include "libvq/ui/Viewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vq
{
// Page 1 of the assistant window: the engine's conversations, newest local
// ones first, then the past ones as the service pages them in. A click on
// an entry selects its conversation and goes back to the chat; a local
// conversation can be thrown away. Scrolled to its end (or too short to
// fill the page), the list asks the engine for the next page and shows a
// spinner at the bottom while more may come.
//
// The list is rebuilt from nothing on every change of the engine's list
// and whenever the page is shown or hidden; between rebuilds an entry only
// follows its conversation's name and the selection. Message thread only.
class HistoryComponent : public juce::Component,
                         public VqAssistantServer::Listener
{
public:
    // The viewed component of the viewport. The viewport moves it while the
    // user scrolls, which is when the end of the list may come into view.
    class ContentComponent : public juce::Component
    {
    public:
        explicit ContentComponent (HistoryComponent& owner);
        ~ContentComponent() override;

        void moved() override;

        HistoryComponent& owner;

        JUCE_DECLARE_NON_COPYABLE (ContentComponent)
    };

    // One conversation: its name as a message block, the selection mark at
    // the left, a trash can for a conversation that exists only here, and
    // its age at the bottom right.
    class Entry : public MessageComponent,
                  public VqAssistantServer::Listener,
                  public ClientConversation::Listener,
                  public juce::Button::Listener
    {
    public:
        Entry (VqAssistantServer& engine, std::shared_ptr<ClientConversation> conversation);
        ~Entry() override;

        void mouseDown (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        void assistantConversationSelectionChanged() override;
        void conversationRoundsChanged (ClientConversation&) override;
        void conversationSelectedRoundChanged (ClientConversation&) override {}
        void conversationErrorChanged (ClientConversation&) override {}
        void buttonClicked (juce::Button*) override;

        void update();

        // What a conversation without a name shows.
        static constexpr const char* emptyNameMarkdown = "*[empty]*";
        static constexpr int buttonSize = 18;
        // The mark's and the trash can's square slots are at most this wide,
        // so that on a tall entry (a name over several lines) they stay left
        // of the text; the text of an entry with a trash can starts one such
        // slot further right, clear of it.
        static constexpr int maxSlot = 32;
        static constexpr int ageWidth = 50;
        static constexpr int ageHeight = 12;
        static constexpr int ageRightMargin = 8;

        VqAssistantServer& engine;
        std::shared_ptr<ClientConversation> conversation;
        juce::ImageButton selectedMark;
        juce::ImageButton deleteButton;
        juce::Label ageLabel;

        JUCE_DECLARE_NON_COPYABLE (Entry)
    };

    // The last entry while the service may have more: a spinner.
    class LoadingMoreEntry : public IntrinsicHeightComponent
    {
    public:
        LoadingMoreEntry();
        ~LoadingMoreEntry() override;

        void resized() override;
        int getIntrinsicHeight() const override { return height; }

        static constexpr int height = 32;

        RotatingLogo spinner;

        JUCE_DECLARE_NON_COPYABLE (LoadingMoreEntry)
    };

    explicit HistoryComponent (VqAssistantServer& engine);
    ~HistoryComponent() override;

    void visibilityChanged() override;
    void resized() override;

    void assistantUserChanged() override {}
    void assistantPageChanged() override {}
    void assistantErrorChanged() override {}
    void assistantConversationsChanged() override;
    void assistantConversationSelectionChanged() override {}
    void assistantActivityChanged() override {}
    void assistantVisibilityChanged() override {}

    void rebuildEntries();
    void layoutEntries();

    // Asks the engine for the next page when the end of the list is in view.
    void checkEnd();

    // The age an entry shows: "NEW" for a conversation made here, else the
    // whole seconds, minutes, hours or days since it was last modified
    // ("42s", "-3s" for a clock behind the service's, "1m", "2h", "3d").
    static juce::String ageText (juce::Time modifiedAt, juce::int64 nowMs);

    // The clock ages are read from: the system's time in milliseconds
    // unless a test puts its own in place. Returns the one replaced; an
    // empty function brings the system's clock back.
    using Clock = std::function<juce::int64()>;
    static Clock setClock (Clock replacement);
    static juce::int64 now();

    // The stacking margins.
    static constexpr int sideMargin = 6;
    static constexpr int topMargin = 20;
    static constexpr int gap = 8;
    static constexpr int bottomMargin = 20;
    static constexpr int emptyContentHeight = 40;

    VqAssistantServer& engine;
    Viewport viewport;
    ContentComponent content { *this };
    std::vector<std::unique_ptr<IntrinsicHeightComponent>> entries;

private:
    void destroyEntries();

    JUCE_DECLARE_NON_COPYABLE (HistoryComponent)
};
} // namespace vq
