/*
 * Stacks a user's prompt above its answer and reports their joint height. resized() gives each
 * part its width, reads back the height it needs and adds up the two for getIntrinsicHeight().
 * Prompt and view share one round object; when a round that began as a placeholder changes, both
 * ask the conversation component for a new layout, since the height may differ.
 */
#include "libvq/window/RoundComponent.h"

#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"

namespace vq
{
// The base class is built before the members, so r->prompt is read before r is moved from.
RoundComponent::PromptComponent::PromptComponent (RoundComponent& owner, std::shared_ptr<ClientRound> r)
    : MessageComponent (r->prompt, true), roundComponent (owner), round (std::move (r))
{
    if (round->role == ClientRound::Role::placeholder)
        round->addListener (this);
}

RoundComponent::PromptComponent::~PromptComponent()
{
    round->removeListener (this);
}

void RoundComponent::PromptComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (VqLookAndFeel::promptBackgroundColourId).withAlpha ((juce::uint8) 0x80));
    MessageComponent::paint (g);
}

void RoundComponent::PromptComponent::roundChanged (ClientRound&)
{
    markdown = round->prompt;
    setMarkdownString (markdown);
    roundComponent.conversationComponent.layoutRoundComponents();
}

//==============================================================================
RoundComponent::RoundComponent (ConversationComponent& owner, VqAssistantServer& engine,
                                std::shared_ptr<ClientConversation> conversation, std::shared_ptr<ClientRound> r)
    : conversationComponent (owner),
      round (std::move (r)),
      promptComponent (*this, round),
      descriptionComponent (*this, engine, std::move (conversation), round)
{
    // Added hidden, because an empty prompt must take no room: resized() counts the prompt only
    // while it is visible.
    addChildComponent (promptComponent);
    addAndMakeVisible (descriptionComponent);
    promptComponent.setVisible (round->prompt.isNotEmpty());

    // A placeholder gets its prompt once the service's round is read.
    followsRound = round->role == ClientRound::Role::placeholder;
    if (followsRound)
        round->addListener (this);
}

RoundComponent::~RoundComponent()
{
    round->removeListener (this);
    round->removeListener (&promptComponent);
}

void RoundComponent::resized()
{
    const auto W = getWidth();
    auto h = 0;

    if (promptComponent.isVisible())
    {
        // The needed height depends on the width, so the width is set first with height 0. That
        // runs the child's resized(), and only then does getIntrinsicHeight() answer for this
        // width.
        promptComponent.setBounds (0, 0, W, 0);
        const auto p = promptComponent.getIntrinsicHeight();
        promptComponent.setBounds (0, 0, W, p);
        h = p;
    }

    descriptionComponent.setBounds (0, h, W, 0);
    const auto d = descriptionComponent.getIntrinsicHeight();
    descriptionComponent.setBounds (0, h, W, d);
    h += d;

    intrinsicHeight = h;
}

int RoundComponent::getIntrinsicHeight() const
{
    return intrinsicHeight;
}

void RoundComponent::roundChanged (ClientRound&)
{
    promptComponent.setVisible (round->prompt.isNotEmpty());
    conversationComponent.layoutRoundComponents();
}
} // namespace vq
