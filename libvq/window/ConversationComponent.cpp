/*
 * Builds a scrolling stack with one view per round of a conversation. Changes to the
 * conversation's rounds or error end in a full rebuild: rounds known by id are looked up in the
 * engine, the local ones follow, and the new views are laid out. A resize or a new look-and-feel
 * only repeats the layout. Engine activity touches nothing but the viewport's animation.
 */
#include "libvq/window/ConversationComponent.h"

#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/RoundComponent.h"

namespace vq
{
ConversationComponent::ConversationComponent (VqAssistantServer& e, std::shared_ptr<ClientConversation> c)
    : engine (e), conversation (std::move (c))
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (false, false, true, false);
    // The false leaves ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    rebuildRoundComponents();
    conversation->addListener (this);
    engine.addListener (this);
}

ConversationComponent::~ConversationComponent()
{
    conversation->removeListener (this);
    engine.removeListener (this);

    while (! roundComponents.empty())
        roundComponents.pop_back();

    // content is declared after viewport and so is destroyed before it; the viewport lets go of it
    // first.
    viewport.setViewedComponent (nullptr, false);
}

bool ConversationComponent::shouldAnimate (const VqAssistantServer& e)
{
    return ! e.busy.empty() && e.backgroundAnimationEnabled;
}

void ConversationComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (VqLookAndFeel::conversationBackgroundColourId));
}

void ConversationComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutRoundComponents();
}

// The rounds' heights follow their fonts, so a new look-and-feel stacks them
// again. This runs before the round views hear of the change; their blocks
// read the fonts from the look-and-feel when they are measured.
void ConversationComponent::lookAndFeelChanged()
{
    layoutRoundComponents();
}

void ConversationComponent::conversationRoundsChanged (ClientConversation&)
{
    rebuildRoundComponents();
}

void ConversationComponent::conversationErrorChanged (ClientConversation&)
{
    rebuildRoundComponents();
}

void ConversationComponent::assistantActivityChanged()
{
    viewport.animation.setActive (shouldAnimate (engine));
}

void ConversationComponent::rebuildRoundComponents()
{
    while (! roundComponents.empty())
        roundComponents.pop_back();

    std::vector<std::shared_ptr<ClientRound>> rounds;
    rounds.reserve (conversation->roundIds.size() + conversation->localRounds.size());

    // getRound may give null for an id; the slot is kept here and skipped when the views are made.
    for (const auto& id : conversation->roundIds)
        rounds.push_back (engine.getRound (id, false));

    for (const auto& local : conversation->localRounds)
        rounds.push_back (local);

    roundComponents.reserve (rounds.size());

    for (auto& round : rounds)
    {
        if (round == nullptr)
            continue;

        auto view = std::make_unique<RoundComponent> (*this, engine, conversation, std::move (round));
        content.addAndMakeVisible (*view);
        // Sent before the layout below, so that the view has its fonts when its height is
        // measured.
        view->sendLookAndFeelChange();
        roundComponents.push_back (std::move (view));
    }

    layoutRoundComponents();
    // Replaces the position the layout has just chosen: a rebuild ends at the bottom, even with a
    // round selected.
    viewport.setViewPositionProportionately (0.0, 1.0);
}

// Round heights of 100 and 50 give tops of 20 and 128 and a content height of 198. In a viewport
// 150 high the limit is then 48: selecting the first round scrolls to 20, the second to 48. An
// empty or unmatched selection leaves the position at the limit.
void ConversationComponent::layoutRoundComponents()
{
    const auto W = getWidth();
    auto y = topMargin;

    for (auto& view : roundComponents)
    {
        // Measured at its final width first, then given its height.
        view->setBounds (view->getX(), view->getY(), juce::jmax (0, W - 2 * sideMargin), 0);
        const auto h = view->getIntrinsicHeight();
        view->setBounds (sideMargin, y, juce::jmax (0, W - 2 * sideMargin), h);
        y = view->getBottom() + gap;
    }

    const auto contentHeight = roundComponents.empty() ? emptyContentHeight : roundComponents.back()->getBottom() + bottomMargin;
    content.setBounds (content.getX(), content.getY(), W, contentHeight);

    const auto limit = contentHeight - viewport.getHeight();
    auto position = limit;

    if (conversation->selectedRoundId.isNotEmpty())
    {
        for (auto& view : roundComponents)
        {
            if (view->round->id == conversation->selectedRoundId)
            {
                position = juce::jmin (view->getY(), limit);
                break;
            }
        }
    }

    viewport.setViewPosition (0, position);
}
} // namespace vq
