// The conversation list: new local conversations with their greeting,
// adding and selecting them, paging past conversations in from the service,
// taking them off the list, the window's page and the engine's notices.

#include "libvq/api/Conversation.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/HostText.h"
#include "libvq/assistant/MarshalToMessageThread.h"
#include "libvq/assistant/VqAssistantServer.h"

#include <algorithm>

namespace vq
{
const juce::String VqAssistantServer::WelcomeText = "Hi. I'm V.Q. Please describe the sound you'd like to hear...";
const juce::String VqAssistantServer::WelcomeTextModify = "Hi. I'm V.Q. Please describe how you would like me to change the sound...";

void VqAssistantServer::startNewConversation (const char* name)
{
    // A host thread holds no reference of its own: one is kept for the
    // duration, and let go of on the message thread in case the host
    // released the server meanwhile.
    auto keepAlive = weak_from_this().lock();

    if (keepAlive == nullptr)
        return;

    // Read here and now: the conversation starts from what the host plays
    // at the moment it asked.
    const auto conversationName = readHostText (name);
    const auto settings = hostGetSettings();

    marshalToMessageThread (*this, "startNewConversation", [this, conversationName, settings]
                            {
                                startNewConversation (false, conversationName, settings, false);
                            });

    releaseOnMessageThread (std::move (keepAlive), false);
}

void VqAssistantServer::startNewConversation (bool modified, const juce::String& name, const juce::var& settings, bool apply)
{
    if (generatingDataset)
        return;

    const auto startingSettings = settings.isVoid() ? fallbackSettings : settings;

    markSettingsModified (modified);

    auto welcome = ClientRound::local (*this, ClientRound::Role::system, {}, startingSettings,
                                       modified ? WelcomeTextModify : WelcomeText);

    appendConversation (std::make_shared<ClientConversation> (*this, juce::String(), name, ClientConversation::UserIntent::none,
                                                              std::vector<juce::String>(),
                                                              std::vector<std::shared_ptr<ClientRound>> { std::move (welcome) },
                                                              ClientConversation::DistantFuture),
                        true, apply);
}

void VqAssistantServer::startNewConversationIfNoneLeft()
{
    if (conversations.empty())
        startNewConversation (false, {}, {}, true);
}

void VqAssistantServer::appendConversation (std::shared_ptr<ClientConversation> conversation, bool flag, bool apply)
{
    conversations.insert (conversations.begin(), conversation);
    setSelectedConversation (std::move (conversation), flag, apply);
    sendConversationsChanged();
}

void VqAssistantServer::setSelectedConversation (std::shared_ptr<ClientConversation> conversation, bool flag, bool apply)
{
    if (selectedConversation != nullptr)
    {
        selectedConversation->updateLocalRoundIfSelected();
        selectedConversation->removeListener (this);
    }

    selectedConversation = std::move (conversation);

    if (selectedConversation != nullptr)
    {
        // Held: a listener may select another conversation meanwhile.
        const auto selected = selectedConversation;
        selected->addListener (this);

        for (const auto& roundId : std::vector<juce::String> (selected->roundIds))
            getRound (roundId, true);

        if (apply)
            loadSelectedRoundSettings (*selected, flag);
    }

    listeners.call ([] (Listener& listener) { listener.assistantConversationSelectionChanged(); });
}

void VqAssistantServer::sendConversationsChanged()
{
    listeners.call ([] (Listener& listener) { listener.assistantConversationsChanged(); });
}

void VqAssistantServer::fetchMoreConversations()
{
    if (! hasMoreConversations || fetchingConversations)
        return;

    fetchingConversations = true;

    const std::weak_ptr<VqAssistantServer> weak = weak_from_this();
    const auto askedLink = conversationsLink;

    api.listConversations (
        productId, schemaHash, conversationsLink, conversationPageSize,
        [weak, askedLink] (const std::vector<std::shared_ptr<Conversation>>& records, const juce::String& link)
        {
            const auto engine = weak.lock();

            if (engine == nullptr)
                return;

            auto& list = engine->conversations;
            size_t added = 0;

            for (const auto& record : records)
            {
                // A conversation made here and stored since, or one a
                // service repeats, stands in the list once.
                const auto listed = std::any_of (list.begin(), list.end(),
                                                 [&record] (const auto& c) { return c->id.isNotEmpty() && c->id == record->id; });

                if (listed)
                    continue;

                list.push_back (std::make_shared<ClientConversation> (*engine, record->id, record->name,
                                                                      ClientConversation::intentFromText (record->intent),
                                                                      record->roundIds,
                                                                      std::vector<std::shared_ptr<ClientRound>>(),
                                                                      record->modifiedAt));
                ++added;
            }

            engine->conversationsLink = link;

            // A page of conversations listed already (made here since) says
            // nothing of the pages after it: paging goes on while the link
            // is new. A link sent back as it was asked for would give the
            // same page again, and a service that hands out new links for
            // ever is stopped after a run of pages that add nothing.
            engine->pagesWithoutNewConversations = added > 0 ? 0 : engine->pagesWithoutNewConversations + 1;
            engine->hasMoreConversations = link.isNotEmpty() && link != askedLink
                                           && engine->pagesWithoutNewConversations < maxPagesWithoutNewConversations;
            engine->fetchingConversations = false;
            engine->sendConversationsChanged();
            engine->fetchWhatIsMissing();
        },
        [weak] (std::optional<int>, std::optional<int>, const juce::String&)
        {
            if (const auto engine = weak.lock())
                engine->fetchingConversations = false;
        });
}

void VqAssistantServer::deleteConversation (std::shared_ptr<ClientConversation> conversation)
{
    // Held until the end: the list may have been its last owner.
    const auto removed = conversation;
    const auto wasSelected = removed == selectedConversation;

    conversations.erase (std::remove (conversations.begin(), conversations.end(), removed), conversations.end());
    sendConversationsChanged();

    startNewConversationIfNoneLeft();

    // While a dataset is generated no new conversation is started, and
    // nothing is left to select.
    if (wasSelected)
        setSelectedConversation (conversations.empty() ? nullptr : conversations.front(), false, true);
}

void VqAssistantServer::clearError()
{
    error.clear();
    userFetchFailure.clear();
    sendErrorChanged();

    // Closing the error of a failed start is the user's way to try again.
    fetchWhatIsMissing();
}
} // namespace vq
