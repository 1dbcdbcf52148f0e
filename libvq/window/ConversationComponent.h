#pragma once

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/Viewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vq
{
class RoundComponent;

// The scrolling view of one conversation: a round view per round, stacked,
// the selected round kept in sight, and the growing tree behind them while
// the assistant is busy. Rebuilt from nothing whenever the conversation's
// rounds or its error change. Message thread only.
class ConversationComponent : public juce::Component,
                              public ClientConversation::Listener,
                              public VqAssistantServer::Listener
{
public:
    ConversationComponent (VqAssistantServer& engine, std::shared_ptr<ClientConversation> conversation);
    ~ConversationComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void conversationRoundsChanged (ClientConversation&) override;
    void conversationSelectedRoundChanged (ClientConversation&) override {}
    void conversationErrorChanged (ClientConversation&) override;
    void assistantActivityChanged() override;

    void rebuildRoundComponents();
    void layoutRoundComponents();

    // Whether the tree should grow now: the engine is busy and the user
    // has not switched the background animation off.
    static bool shouldAnimate (const VqAssistantServer& engine);

    // The stacking margins.
    static constexpr int sideMargin = 6;
    static constexpr int topMargin = 20;
    static constexpr int gap = 8;
    static constexpr int bottomMargin = 20;
    static constexpr int emptyContentHeight = 40;

    Viewport viewport;
    juce::Component content;
    VqAssistantServer& engine;
    std::shared_ptr<ClientConversation> conversation;
    std::vector<std::unique_ptr<RoundComponent>> roundComponents;

    JUCE_DECLARE_NON_COPYABLE (ConversationComponent)
};
} // namespace vq
