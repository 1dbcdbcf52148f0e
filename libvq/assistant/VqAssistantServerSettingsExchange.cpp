// The two streams of host settings: the selected round's settings pushed
// to the host, and the host's own changes, reported from any thread,
// recorded on the message thread as a user-modifications round.

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/HostText.h"
#include "libvq/assistant/VqAssistantServer.h"

#include <unordered_set>
#include <utility>

namespace vq
{
namespace
{
juce::String userModificationsText (const juce::StringArray& names)
{
    return "*user modifications:*\n" + names.joinIntoString ("\n");
}

// Adds the names not there yet, in order; a set keeps a drain of the full
// ring linear rather than quadratic.
void addOnce (juce::StringArray& names, const juce::StringArray& more)
{
    std::unordered_set<juce::String> listed (names.begin(), names.end());

    for (const auto& name : more)
        if (listed.insert (name).second)
            names.add (name);
}
} // namespace

void VqAssistantServer::settingsChanged (const char* name)
{
    // Any thread, the audio thread's included: a copy into a claimed slot,
    // two flag stores and, for the first change since the last drain, one
    // non-blocking write to the wake signal's eventfd. The message thread
    // does the rest; a post from here could lock or allocate.
    // Neither the engine's own pushes nor a dataset run's preset loads are
    // the user's changes.
    if (name == nullptr || applyingSettings.load() || generatingDataset.load())
        return;

    settingsChangeRing.push (name);
    settingsChangePending.store (true, std::memory_order_release);

    if (auto* wake = settingsWakeToRing.load (std::memory_order_acquire))
        wake->ring();
}

void VqAssistantServer::drainSettingsChanges()
{
    const bool pending = settingsChangePending.exchange (false, std::memory_order_acq_rel);

    // A host may report what a dataset run's last preset load changed a
    // moment after the run: the first drain after the run drops it.
    if (std::exchange (dropNextSettingsDrain, false))
    {
        if (pending)
            settingsChangeRing.drain ([] (const char*) {});

        return;
    }

    if (pending)
        settingsChangedExternally();
}

void VqAssistantServer::settingsChangedExternally()
{
    juce::StringArray drained;
    settingsChangeRing.drain ([&drained] (const char* text) { drained.add (readHostText (text)); });
    addOnce (changedSettingNames, drained);

    const auto conversation = selectedConversation;

    if (conversation != nullptr && ! conversation->roundIds.empty() && conversation->roundIds.back().isNotEmpty())
    {
        if (const auto selected = conversation->findLocalRound (conversation->selectedRoundId))
        {
            addOnce (conversation->modifiedSettingNames, changedSettingNames);

            if (selected->parentId.isEmpty())
            {
                selected->description = userModificationsText (conversation->modifiedSettingNames);
                selected->sendChanged();
            }
        }
        else
        {
            conversation->modifiedSettingNames.clear();
            addOnce (conversation->modifiedSettingNames, changedSettingNames);

            const auto round = ClientRound::local (*this, ClientRound::Role::user, {}, hostGetSettings(),
                                                   userModificationsText (conversation->modifiedSettingNames));
            conversation->localRounds.push_back (round);
            conversation->sendRoundsChanged();
            conversation->selectRound (round->id);
        }
    }

    changedSettingNames.clear();
    markSettingsModified (true);
}

void VqAssistantServer::markSettingsModified (bool modified)
{
    settingsModified.exchange (modified);

    const auto conversation = selectedConversation;

    if (conversation == nullptr || conversation->localRounds.empty())
        return;

    const auto& greeting = conversation->localRounds.front();

    if (greeting->role == ClientRound::Role::system && greeting->parentId.isEmpty())
    {
        greeting->description = modified ? WelcomeTextModify : WelcomeText;
        greeting->sendChanged();
    }
}

void VqAssistantServer::loadSelectedRoundSettings (ClientConversation& conversation, bool newConversation)
{
    auto round = conversation.findLocalRound (conversation.selectedRoundId);

    if (round == nullptr && conversation.selectedRoundId.isNotEmpty())
        round = getRound (conversation.selectedRoundId, false);

    if (round == nullptr || round->settings.isVoid())
        return;

    const auto& settings = round->settings;
    applySettingsToHost (settings.isObject() || settings.isArray() ? settings : fallbackSettings, newConversation);
}

void VqAssistantServer::applySettingsToHost (const juce::var& settings, bool newConversation)
{
    if (applyingSettings.load())
        return;

    // Cleared however the call ends: a host that throws must not leave its
    // later reports ignored for good.
    struct ApplyingScope
    {
        explicit ApplyingScope (std::atomic<bool>& f) : flag (f) { flag.store (true); }
        ~ApplyingScope() { flag.store (false); }
        std::atomic<bool>& flag;
    };

    const ApplyingScope applying (applyingSettings);
    hostApplySettings (settings, newConversation);
}

void VqAssistantServer::conversationSelectedRoundChanged (ClientConversation& conversation)
{
    if (&conversation == selectedConversation.get())
        loadSelectedRoundSettings (conversation, false);
}
} // namespace vq
