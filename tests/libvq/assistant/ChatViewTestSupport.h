#pragma once

// The chat page's views over a real engine in this process (over the fake
// assistant service, signed in), with conversations and rounds built by the
// test in any state, under the library's look-and-feel.

#include "libvq/VqUiTestSupport.h"
#include "libvq/assistant/AssistantEngineTestSupport.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"
#include "libvq/window/RoundComponent.h"

#include <memory>
#include <vector>

namespace vqtest
{
using vq::ClientConversation;
using vq::ClientRound;
using Role = vq::ClientRound::Role;
using Intent = vq::ClientConversation::UserIntent;
using AnswerView = vq::RoundComponent::DescriptionComponent;

// The answer view's clock and random durations, stepped by the test while
// the object lives.
class SteppedAnswerTiming
{
public:
    explicit SteppedAnswerTiming (int randomPart = 0) : random (randomPart)
    {
        previous = AnswerView::timing();
        AnswerView::timing() = { [this] { return now; }, [this] (int) { return random; } };
    }

    ~SteppedAnswerTiming() { AnswerView::timing() = previous; }

    juce::int64 now = 1'700'000'000'000;
    int random;

private:
    AnswerView::Timing previous;
};

class ChatViews : public AssistantEngine
{
protected:
    void SetUp() override
    {
        AssistantEngine::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        views.clear();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        AssistantEngine::TearDown();
    }

    // A round read from the service (a parent id makes it stored), put in
    // the engine's round store.
    std::shared_ptr<ClientRound> storedRound (const juce::String& id, Role role, const juce::String& prompt,
                                              const juce::var& settings, const juce::String& description,
                                              const ClientRound::ModelInfo& models = {},
                                              const std::optional<vq::Plan>& plan = std::nullopt)
    {
        auto round = std::make_shared<ClientRound> (*server, id, "parent-of-" + id, role, prompt, settings, description, models, plan);
        server->storeRound (round);
        return round;
    }

    std::shared_ptr<ClientRound> localRound (Role role, const juce::String& prompt, const juce::var& settings,
                                             const juce::String& description)
    {
        return ClientRound::local (*server, role, prompt, settings, description);
    }

    std::shared_ptr<ClientConversation> conversation (const juce::String& id, const juce::String& name, Intent intent,
                                                      std::vector<juce::String> roundIds,
                                                      std::vector<std::shared_ptr<ClientRound>> localRounds = {})
    {
        return std::make_shared<ClientConversation> (*server, id, name, intent, roundIds, localRounds, juce::Time::getCurrentTime());
    }

    // The conversation made the engine's selected one, without settings
    // going to the host.
    void select (const std::shared_ptr<ClientConversation>& c)
    {
        server->appendConversation (c, false, false);
        settle();
        host.forgetApplied();
    }

    // A view of the conversation at this size.
    vq::ConversationComponent& view (const std::shared_ptr<ClientConversation>& c, int width = 400, int height = 500)
    {
        views.push_back (std::make_unique<vq::ConversationComponent> (*server, c));
        auto& v = *views.back();
        v.setSize (width, height);
        return v;
    }

    static AnswerView& answerOf (vq::ConversationComponent& v, size_t index)
    {
        return v.roundComponents.at (index)->descriptionComponent;
    }

    static juce::var settingsOf (double gain) { return object ({ { "gainDB", gain } }); }

    vq::VqLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<vq::ConversationComponent>> views;
};
} // namespace vqtest
