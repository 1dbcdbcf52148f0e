#include "libvq/ScreenshotSupport.h"
#include "libvq/assistant/ChatViewTestSupport.h"
#include "libvq/window/ChatComponent.h"
#include "processor/ZestrelProcessor.h"
#include "support/AssistantTestHost.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

// The chat page in a plain window on a private X server, over an engine in
// this process whose host is the product's processor, talking to the fake
// assistant service: when prompts may be sent, the prompt row, the error
// strip, and whole prompts from typing to the described answer, with
// screenshots for a person to look at.
namespace
{
using namespace vqtest;
using vq::ChatComponent;

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

const char* const answerId = "rd-50";
const char* const retriedAnswerId = "rd-60";

// A stored assistant round as the service sends it.
juce::var answerRecord (const juce::String& id, const juce::String& parent, const juce::String& prompt, double gain,
                        const juce::String& description)
{
    return juce::JSON::parse ("{\"id\": \"" + id + "\", \"parentRoundId\": \"" + parent + "\", \"role\": \"assistant\", \"prompt\": "
                              + juce::JSON::toString (prompt) + ", \"settings\": {\"gainDB\": " + juce::String (gain)
                              + "}, \"description\": " + juce::JSON::toString (description)
                              + ", \"intent\": \"create\", \"orchestratorModelId\": 1, \"workerModelId\": 2, \"descriptionModelId\": 3}");
}

class ChatPage : public ChatViews
{
protected:
    void SetUp() override
    {
        // Before anything opens the display.
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ChatViews::SetUp();
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());

        processor = std::make_unique<ZestrelProcessor>();
        client = std::make_unique<testsupport::ProcessorClient> (*processor);
        schema = client->makeSchemaJson().toStdString();

        // The service drops every connection while it is "unreachable".
        if (! startReachable)
            service.setDefault (testsupport::FakeService::behaviour ({ { "drop", true } }));

        auto* created = vq::VqAssistantServer::create (api, "zstl", "ada", schema.c_str(), "You set a compressor.", nullptr,
                                                       &testsupport::freeHostText, client.get());
        server = dynamic_cast<vq::VqAssistantServer*> (created);
        ASSERT_NE (server, nullptr);
        client->attach (server);
        settle();

        if (! startReachable)
        {
            // Both failures in: nothing of the start is still on its way.
            ASSERT_TRUE (pumpUntil ([this] { return server->error.isNotEmpty() && ! server->fetchingModels; }, 20000));
            ASSERT_TRUE (pumpUntilIdle());
            return;
        }

        // Also the first page of past conversations: when it comes, the list
        // changes and the page rebuilds its conversation view, destroying
        // the round views a test holds.
        ASSERT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());
    }

    void TearDown() override
    {
        page.reset();
        if (client != nullptr)
            client->attach (nullptr);
        ChatViews::TearDown();
        client.reset();
        processor.reset();
    }

    ChatComponent& showPage (int width, int height)
    {
        page = std::make_unique<ChatComponent> (*server);
        page->setOpaque (true);
        page->setBounds (40, 40, width, height);
        page->addToDesktop (0);
        page->setVisible (true);
        page->sendLookAndFeelChange(); // as the window does for its pages
        EXPECT_TRUE (guitest::waitFor ([&] { return page->isShowing() && page->getPeer() != nullptr; }));
        return *page;
    }

    // Typed into the prompt editor as keys would: the page hears of it
    // through the editor's own notification.
    void type (const juce::String& text)
    {
        page->promptEditor.grabKeyboardFocus();
        page->promptEditor.insertTextAtCaret (text);
        settle();
    }

    void pressReturn()
    {
        page->promptEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
    }

    int roundPosts() const { return requestsTo ("POST", "/conversations/").size(); }

    float gainOfProcessor() const
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->findParameter ("gainDB"));
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
    }

    vq::RoundComponent::DescriptionComponent* lastAnswer() const
    {
        auto* view = page->conversationComponent.get();
        if (view == nullptr || view->roundComponents.empty())
            return nullptr;
        return &view->roundComponents.back()->descriptionComponent;
    }

    // The window as the X server shows it (the animations are held by the
    // stepped clocks meanwhile).
    void shoot (const juce::String& name) { vquitest::shootOnceDrawn (*page, "libvq-chat-" + name + ".png"); }

    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<testsupport::ProcessorClient> client;
    std::string schema;
    std::unique_ptr<ChatComponent> page;
    bool startReachable = true;
};

// Created signed in while the service could not be reached: the user's
// record and the models failed, and the engine's error says so.
class ChatPageAfterAFailedStart : public ChatPage
{
protected:
    ChatPageAfterAFailedStart() { startReachable = false; }

    void bringTheServiceBack() { service.setDefault (testsupport::FakeService::behaviour ({ { "service", "assistant" } })); }

    int requestsFor (const juce::String& pathStart) const { return requestsTo ("GET", pathStart).size(); }
};

TEST_F (ChatPage, PromptsAreSentOnlyWhenTheyCanBe)
{
    auto& p = showPage (500, 500);
    EXPECT_EQ (p.postButton.getBounds(), juce::Rectangle<int> (454, 500 - 8 - 24, 24, 24)); // x = W - 46
    EXPECT_EQ (p.promptEditor.getBounds(), juce::Rectangle<int> (6, 500 - 8 - 24, 500 - 68, 24));
    EXPECT_EQ (p.conversationComponent->getBounds(), juce::Rectangle<int> (0, 0, 500, 500 - 8 - 24 - 8));
    EXPECT_EQ (p.promptEditor.getTextToShowWhenEmpty(), juce::String ("ask V.Q."));
    EXPECT_GT (p.promptEditor.getAlpha(), 0.0f);

    // Empty: nothing goes, by button or by Return.
    EXPECT_FALSE (p.postButton.isEnabled());
    pressReturn();
    EXPECT_EQ (roundPosts(), 0);

    // The first character switches the button on, deleting it off again.
    type ("x");
    EXPECT_TRUE (pumpUntil ([&] { return p.postButton.isEnabled(); }, 5000));
    EXPECT_FLOAT_EQ (p.promptEditor.getAlpha(), 1.0f);
    p.promptEditor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! p.postButton.isEnabled(); }, 5000));

    // Signed out: nothing may be sent, whatever the prompt holds.
    type ("glue");
    ASSERT_TRUE (pumpUntil ([&] { return p.postButton.isEnabled(); }, 5000));
    const auto user = server->user;
    server->user = nullptr;
    server->sendUserChanged();
    EXPECT_FALSE (p.postButton.isEnabled());
    pressReturn();
    EXPECT_EQ (p.promptEditor.getText(), juce::String ("glue"));
    server->user = user;
    server->sendUserChanged();
    EXPECT_TRUE (p.postButton.isEnabled());

    // While a post runs, neither Return nor the button sends another.
    service.setRoute ("POST /conversations/cv-2/rounds",
                      testsupport::FakeService::behaviour ({ { "service", "assistant" }, { "delay", 2.0 } }));
    pressReturn();
    EXPECT_TRUE (p.promptEditor.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return roundPosts() == 1; }, 20000));
    type ("more");
    EXPECT_FALSE (p.postButton.isEnabled());
    pressReturn();
    EXPECT_EQ (p.promptEditor.getText(), juce::String ("more"));

    // The answer arrives: the button is back on for the text waiting.
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && p.postButton.isEnabled(); }, 20000));
    EXPECT_EQ (roundPosts(), 1);
}

TEST_F (ChatPage, ThePromptRowGrowsWithItsTextUpTo100Pixels)
{
    auto& p = showPage (500, 500);
    type ("a");
    const auto rowOf = [&] { return p.promptEditor.getHeight(); };
    EXPECT_EQ (rowOf(), 24); // one line and its indents stay under 25

    auto previous = rowOf();
    bool grew = false;
    for (int i = 0; i < 40; ++i)
    {
        type (" more words that wrap");
        EXPECT_GE (rowOf(), previous);
        grew = grew || rowOf() > previous;
        previous = rowOf();
        EXPECT_EQ (p.promptEditor.getBottom(), 500 - 8);
        EXPECT_EQ (p.conversationComponent->getHeight(), p.promptEditor.getY() - 8);
        EXPECT_TRUE (p.promptEditor.hasKeyboardFocus (true));
    }
    EXPECT_TRUE (grew);
    EXPECT_EQ (rowOf(), 100);
    EXPECT_EQ (p.postButton.getY(), p.promptEditor.getY() + (100 - 24) / 2);

    // And shrinks again.
    p.promptEditor.selectAll();
    p.promptEditor.insertTextAtCaret ("b");
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return rowOf() == 24; }, 5000));
}

// A long prompt posted: the emptied field is one line again at once, not at
// the next key, and the view shows the new round at its bottom, also when
// an earlier round is the selected one.
TEST_F (ChatPage, AfterAPostThePromptIsOneLineAgainAndTheViewShowsTheNewRound)
{
    auto& p = showPage (500, 300);

    // Enough rounds that the view scrolls, the first one selected.
    auto& conversation = *server->selectedConversation;
    for (int i = 0; i < 6; ++i)
        conversation.localRounds.push_back (localRound (Role::user, {}, settingsOf (-1.0 * i),
                                                        "An earlier change, described at some length " + juce::String (i)));
    conversation.selectedRoundId = conversation.localRounds.front()->id;
    conversation.sendRoundsChanged();
    settle();

    for (int i = 0; i < 12; ++i)
        type (" a long prompt that wraps onto more lines");
    ASSERT_EQ (p.promptEditor.getHeight(), 100);
    ASSERT_TRUE (p.postButton.isEnabled()) << conversation.error << " " << (int) conversation.localRounds.back()->role;

    service.setRoute ("POST /conversations/cv-2/rounds",
                      testsupport::FakeService::behaviour ({ { "service", "assistant" }, { "delay", 2.0 } }));
    pressReturn();

    // No key pressed since.
    EXPECT_TRUE (p.promptEditor.isEmpty());
    EXPECT_EQ (p.promptEditor.getHeight(), 24);
    EXPECT_EQ (p.promptEditor.getBottom(), 300 - 8);
    EXPECT_EQ (p.conversationComponent->getHeight(), p.promptEditor.getY() - 8);

    const auto atBottom = [&p]
    {
        auto& viewport = p.conversationComponent->viewport;
        const auto limit = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
        return limit > 0 && viewport.getViewPositionY() == limit;
    };
    EXPECT_TRUE (atBottom());
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty(); }, 20000));
}

TEST_F (ChatPage, TheEnginesErrorReplacesThePageUntilClosed)
{
    auto& p = showPage (500, 500);
    server->error = "The service could not be reached.";
    server->sendErrorChanged();

    EXPECT_TRUE (p.errorComponent.isVisible());
    EXPECT_FALSE (p.promptEditor.isVisible());
    EXPECT_FALSE (p.postButton.isVisible());
    EXPECT_FALSE (p.conversationComponent->isVisible());
    EXPECT_EQ (p.errorComponent.label.getText(), juce::String ("ERROR: The service could not be reached."));
    EXPECT_EQ (p.errorComponent.getBounds(), p.getLocalBounds());
    const auto label = p.errorComponent.label.getBounds();
    EXPECT_EQ (label.getX(), 40);
    EXPECT_EQ (label.getWidth(), 420);
    EXPECT_NEAR (label.getCentreY(), 250, 1);
    EXPECT_EQ (p.errorComponent.closeButton.getBounds(), juce::Rectangle<int> (225, label.getBottom() + 12, 50, 20));
    EXPECT_EQ (p.errorComponent.closeButton.getButtonText(), juce::String ("CLOSE"));

    p.errorComponent.closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! p.errorComponent.isVisible(); }, 5000));
    EXPECT_TRUE (server->error.isEmpty());
    EXPECT_TRUE (p.promptEditor.isVisible());
    EXPECT_TRUE (p.postButton.isVisible());
    EXPECT_TRUE (p.conversationComponent->isVisible());
}

TEST_F (ChatPage, ClickingThePlansHotSpotPutsItOnTheClipboard)
{
    auto plan = vq::Plan { std::make_shared<vq::PlanEntry> (vq::PlanEntry { "dynamics", "Glue the drums.", { "gainDB" } }) };
    storedRound ("a1", Role::assistant, "glue", settingsOf (1.0), "Glued.", { "orc", "wrk", "dsc" }, plan);
    auto c = conversation ("c9", "Drums", Intent::create, { "a1" });
    server->appendConversation (c, false, false);
    auto& p = showPage (500, 500);
    auto* answer = lastAnswer();
    ASSERT_NE (answer, nullptr);
    auto& line = answer->modelInfoLine;
    ASSERT_TRUE (line.isShowing());
    ASSERT_TRUE (line.isHotSpotActive()) << line.planText << "|" << line.names.orchestratorModelName;

    const auto now = juce::Time::getCurrentTime();
    line.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 8.0f, 8.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, &line, &line, now, { 8.0f, 8.0f }, now, 1, false));
    ASSERT_TRUE (p.tooltipWindow.has_value()); // the page is shown
    EXPECT_TRUE ((*p.tooltipWindow)->isVisible());
    EXPECT_EQ ((*p.tooltipWindow)->getParentComponent(), &p);
    // The copy is offered on X by the page's window once its loop has run;
    // another client then asks for it.
    juce::String copied;
    for (int attempt = 0; attempt < 5 && copied.isEmpty(); ++attempt)
    {
        if (attempt > 0)
            line.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 8.0f, 8.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                            0.0f, &line, &line, now, { 8.0f, 8.0f }, now, 1, false));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        copied = guitest::readClipboard ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }, 10000);
    }
    EXPECT_EQ (copied, juce::String ("1. dynamics [gainDB]\nGlue the drums."));
    EXPECT_TRUE (pumpUntil ([&] { return ! (*p.tooltipWindow)->isVisible() && ! line.isTimerRunning(); }, 5000)); // gone after 1.5 s
}

// The window gives its pages the library's look-and-feel by adding them and
// sending one look-and-feel change, in either order with its layout. A page
// built while another look-and-feel was the default must then look exactly
// like one built under the library's: prompt font, hint and the stacking of
// rounds whose height follows their fonts.
TEST_F (ChatPage, APageTakesItsLookFromTheWindowWithOneChange)
{
    juce::String answer;
    while (answer.length() < 400)
        answer << "The **glue** comes from a slower release and a gentle ratio. ";

    std::vector<juce::String> ids;
    for (int i = 1; i <= 3; ++i)
    {
        ids.push_back ("lf" + juce::String (i));
        storedRound (ids.back(), Role::assistant, "prompt " + juce::String (i), settingsOf (-(double) i), answer, { "orc", "wrk", "dsc" });
    }
    server->appendConversation (conversation ("cv-lf", "Look", Intent::create, ids), false, false);
    settle();

    const auto show = [this] (juce::Component& window, ChatComponent& page, bool sizedFirst)
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (500, 500);
        if (sizedFirst)
            page.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (page);
        page.sendLookAndFeelChange();
        if (! sizedFirst)
            page.setBounds (window.getLocalBounds());
    };

    juce::Component referenceWindow;
    ChatComponent reference (*server);
    show (referenceWindow, reference, true);
    ASSERT_NE (reference.conversationComponent, nullptr);
    const auto expected = vquitest::paintAll (reference);

    for (const bool sizedFirst : { true, false })
    {
        SCOPED_TRACE (sizedFirst ? "sized, then given the look" : "given the look, then sized");
        juce::LookAndFeel_V4 otherDefault;
        juce::LookAndFeel::setDefaultLookAndFeel (&otherDefault);
        {
            juce::Component window;
            ChatComponent page (*server);
            show (window, page, sizedFirst);

            EXPECT_EQ (page.promptEditor.getFont(), reference.promptEditor.getFont());
            EXPECT_EQ (page.promptEditor.getTextToShowWhenEmpty(), juce::String ("ask V.Q."));
            ASSERT_NE (page.conversationComponent, nullptr);
            const auto& rounds = page.conversationComponent->roundComponents;
            ASSERT_EQ (rounds.size(), reference.conversationComponent->roundComponents.size());
            for (size_t i = 0; i < rounds.size(); ++i)
            {
                EXPECT_EQ (rounds[i]->getBounds(), reference.conversationComponent->roundComponents[i]->getBounds()) << i;
                EXPECT_EQ (rounds[i]->getHeight(), rounds[i]->getIntrinsicHeight()) << i;
            }
            EXPECT_EQ (vquitest::differingPixels (vquitest::paintAll (page), expected), 0);

            window.removeChildComponent (&page);
            window.setLookAndFeel (nullptr);
        }
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    referenceWindow.removeChildComponent (&reference);
    referenceWindow.setLookAndFeel (nullptr);
}

// Delivers a click at once, the way the button hands its own click to the
// view. triggerClick only posts the click, and a view rebuilt before the loop
// delivers it takes the posted click down with it.
static void clickNow (vq::RoundComponent::DescriptionComponent& answer, juce::Button& button)
{
    answer.buttonClicked (&button);
}

TEST_F (ChatPage, EveryButtonOfTheAnswerViewWorksThroughARealView)
{
    // Each action rebuilds the view its button sits in during the click.
    // The processor's echoes of applied settings would add rounds of the
    // user's own changes meanwhile; the host reports nothing here.
    client->attach (nullptr);
    std::vector<juce::String> ids;
    for (int i = 1; i <= 3; ++i)
    {
        ids.push_back ("r" + juce::String (i));
        storedRound (ids.back(), Role::assistant, "prompt " + juce::String (i), settingsOf (-(double) i), "answer " + juce::String (i),
                     { "orc", "wrk", "dsc" });
    }
    auto userRound = localRound (Role::user, "", settingsOf (-9.0), "gainDB");
    auto c = conversation ("cv-9", "Drums", Intent::create, ids, { userRound });
    server->appendConversation (c, false, false);
    auto& p = showPage (500, 500);

    const auto answerAt = [&] (size_t i) { return &p.conversationComponent->roundComponents.at (i)->descriptionComponent; };

    // select, discard
    clickNow (*answerAt (0), answerAt (0)->selectButton);
    ASSERT_TRUE (pumpUntil ([&] { return c->selectedRoundId == "r1"; }, 5000));
    clickNow (*answerAt (3), answerAt (3)->discardButton);
    ASSERT_TRUE (pumpUntil ([&] { return c->localRounds.empty(); }, 5000));

    // retry a failed description, then redo the last prompt
    server->getRound ("r3", false)->error = "no description";
    server->getRound ("r3", false)->description = {};
    server->getRound ("r3", false)->sendChanged();
    ASSERT_TRUE (answerAt (2)->retryButton.isVisible());
    clickNow (*answerAt (2), answerAt (2)->retryButton);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("PATCH", "/rounds/r3").size() == 1; }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty(); }, 20000));

    service.setRoute ("POST /conversations/cv-9/rounds", testsupport::FakeService::behaviour ({ { "status", 500 }, { "json", object ({ { "errorMessage", "overloaded" } }) } }));
    ASSERT_TRUE (answerAt (2)->redoButton.isVisible());
    clickNow (*answerAt (2), answerAt (2)->redoButton);
    ASSERT_TRUE (pumpUntil ([&] { return c->error.isNotEmpty(); }, 20000));

    // The failed post: cancel, then again and retry.
    auto* failed = lastAnswer();
    ASSERT_TRUE (failed->cancelButton.isVisible());
    clickNow (*failed, failed->cancelButton);
    ASSERT_TRUE (pumpUntil ([&] { return c->error.isEmpty() && c->localRounds.empty(); }, 5000));

    server->post ("again");
    ASSERT_TRUE (pumpUntil ([&] { return c->error.isNotEmpty(); }, 20000));
    clickNow (*lastAnswer(), lastAnswer()->retryButton);
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("POST", "/conversations/cv-9/rounds").size() == 3; }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && c->error.isNotEmpty(); }, 20000));

    // continue
    clickNow (*lastAnswer(), lastAnswer()->cancelButton);
    ASSERT_TRUE (pumpUntil ([&] { return c->localRounds.empty(); }, 5000));
    clickNow (*answerAt (0), answerAt (0)->continueButton);
    ASSERT_TRUE (pumpUntil ([&] { return server->selectedConversation != c; }, 5000));
    EXPECT_EQ (server->selectedConversation->roundIds, (std::vector<juce::String> { "r1" }));
    EXPECT_EQ (p.conversationComponent->conversation, server->selectedConversation);
}

//==============================================================================
class ChatPageEndToEnd : public ChatPage,
                         public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P (ChatPageEndToEnd, APromptBecomesADescribedAnswerAndAFailedOneIsRetried)
{
    const auto [width, height] = GetParam();
    const auto size = juce::String (width) + "x" + juce::String (height);
    vquitest::SteppedClock clock;
    SteppedAnswerTiming timing;
    auto& p = showPage (width, height);

    // The new conversation: its greeting only.
    ASSERT_NE (p.conversationComponent, nullptr);
    ASSERT_EQ (p.conversationComponent->roundComponents.size(), 1u);
    EXPECT_FALSE (p.conversationComponent->roundComponents[0]->promptComponent.isVisible());
    shoot ("empty-" + size);

    // The conversation is made on the service ("cv-2" after its greeting
    // "rd-1"); the answer is held a while so the tree can be watched.
    const juce::String prompt = "warm glue for the drum bus";
    service.setRoute ("POST /conversations/cv-2/rounds",
                      testsupport::FakeService::behaviour ({ { "status", 201 }, { "delay", 6.0 },
                                                             { "json", object ({ { "rounds", juce::Array<juce::var> { answerRecord (answerId, "rd-1", prompt, 4.5, "") } },
                                                                                 { "plan", juce::JSON::parse (R"([{"section": "dynamics", "workerPrompt": "Raise the gain.", "parameters": ["gainDB"]}])") } }) } }));
    service.setRoute (juce::String ("PATCH /rounds/") + answerId,
                      testsupport::FakeService::behaviour ({ { "json", object ({ { "round", answerRecord (answerId, "rd-1", prompt, 4.5, "Warm glue: +4.5 dB into the drum bus.") } }) } }));

    type (prompt);
    pressReturn();
    ASSERT_TRUE (pumpUntil ([&] { return lastAnswer() != nullptr && lastAnswer()->round->role == Role::assistant; }, 20000));
    // Made on the service, the conversation's intent is known: a new sound.
    ASSERT_TRUE (pumpUntil ([&] { return lastAnswer()->getStatusMarkdown() == "generating new sound"; }, 20000));
    auto* waiting = lastAnswer();
    EXPECT_TRUE (waiting->busyLogo.isVisible());
    EXPECT_TRUE (p.conversationComponent->roundComponents.back()->promptComponent.isVisible());
    EXPECT_FALSE (p.postButton.isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return p.conversationComponent->viewport.animation.isActive(); }, 20000));

    // Grow the tree for a few cycles of its clock, then hold it still.
    for (int i = 0; i < 400 && ! server->busy.empty(); ++i)
    {
        clock.advance (33);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    if (! server->busy.empty())
        shoot ("running-" + size);

    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && lastAnswer() != nullptr
                                        && lastAnswer()->getStatusMarkdown().startsWith ("Warm glue"); }, 30000));
    EXPECT_FALSE (p.conversationComponent->viewport.animation.isActive());
    EXPECT_EQ (server->selectedConversation->selectedRoundId, juce::String (answerId));
    EXPECT_NEAR (gainOfProcessor(), 4.5f, 0.01f);
    EXPECT_EQ (requestsTo ("PATCH", juce::String ("/rounds/") + answerId).size(), 1);
    auto* answered = lastAnswer();
    EXPECT_TRUE (answered->selectButton.getToggleState());
    EXPECT_TRUE (answered->redoButton.isVisible());
    EXPECT_TRUE (answered->modelInfoLine.planText.isNotEmpty());
    shoot ("answered-" + size);

    // A post that fails: RETRY and CANCEL; posting stays off until one of them.
    service.setRoute ("POST /conversations/cv-2/rounds",
                      testsupport::FakeService::behaviour ({ { "status", 503 }, { "json", object ({ { "errorMessage", "busy, try later" } }) } }));
    type ("and a touch brighter");
    pressReturn();
    ASSERT_TRUE (pumpUntil ([&] { return server->selectedConversation->error.isNotEmpty() && server->busy.empty(); }, 20000));
    auto* failed = lastAnswer();
    EXPECT_EQ (failed->getStatusMarkdown(), juce::String ("settings generation failed"));
    EXPECT_TRUE (failed->retryButton.isVisible());
    EXPECT_TRUE (failed->cancelButton.isVisible());
    type ("x");
    EXPECT_FALSE (p.postButton.isEnabled());
    shoot ("failed-" + size);

    service.setRoute ("POST /conversations/cv-2/rounds",
                      testsupport::FakeService::behaviour ({ { "status", 201 },
                                                             { "json", object ({ { "rounds", juce::Array<juce::var> { answerRecord (retriedAnswerId, answerId, "and a touch brighter", 2.0, "") } },
                                                                                 { "plan", juce::Array<juce::var>() } }) } }));
    service.setRoute (juce::String ("PATCH /rounds/") + retriedAnswerId,
                      testsupport::FakeService::behaviour ({ { "json", object ({ { "round", answerRecord (retriedAnswerId, answerId, "and a touch brighter", 2.0, "Brighter.") } }) } }));
    failed->retryButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && server->selectedConversation->error.isEmpty()
                                        && lastAnswer() != nullptr && lastAnswer()->getStatusMarkdown() == "Brighter."; }, 30000));
    EXPECT_NEAR (gainOfProcessor(), 2.0f, 0.01f);
    EXPECT_TRUE (p.postButton.isEnabled());

    // The engine's own error strip.
    server->error = "Your session has ended. Sign in again to go on.";
    server->sendErrorChanged();
    shoot ("error-" + size);
    p.errorComponent.closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return p.promptEditor.isVisible(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P (Sizes, ChatPageEndToEnd, ::testing::Values (std::pair (500, 500), std::pair (1000, 800)));
} // namespace

// White space only is no prompt, in Unicode's sense of white space and not
// only ASCII's, and neither are characters that draw nothing: the button
// stays off, the prompt as dim as an empty one, and neither Return nor the
// button sends anything to the service. One visible character among the
// same characters makes a prompt of it, sent as typed.
TEST_F (ChatPage, APromptOfWhiteSpaceOnlyCountsAsEmpty)
{
    auto& p = showPage (500, 500);
    const auto emptyAlpha = p.promptEditor.getAlpha();
    ASSERT_LT (emptyAlpha, 1.0f);

    const auto text = [] (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String result;
        for (auto c : characters)
            result += juce::String::charToString (c);
        return result;
    };

    const auto sentToTheService = [this]
    {
        int count = 0;
        for (const auto& request : service.requests())
            count += request["method"].toString() != "GET" ? 1 : 0;
        return count;
    };

    struct Case
    {
        const char* name;
        juce::String prompt;
        bool isAPrompt;
    };

    const Case cases[] = {
        { "spaces", "   ", false },
        { "a tab among spaces", " \t  ", false },
        { "no-break spaces", text ({ 0xa0, 0xa0, 0xa0 }), false },
        { "an em space", text ({ 0x2003 }), false },
        { "a thin space", text ({ 0x2009 }), false },
        { "an ideographic space", text ({ 0x3000 }), false },
        { "mixed with tabs and line breaks", text ({ '\t', 0xa0, '\n', 0x3000, ' ', 0x2009, '\n', 0x2003 }), false },
        { "a visible character among them", text ({ 0xa0, 0x3000, 'x', 0x2003 }), true },

        // Not white space to Unicode, and no more visible: each draws as
        // nothing or as a box.
        { "zero widths and joiners", text ({ 0x200b, 0x200c, 0x200d }), false },
        { "a word joiner and the invisible operators", text ({ 0x2060, 0x2061, 0x2062, 0x2063, 0x2064 }), false },
        { "a byte order mark, a soft hyphen, a grapheme joiner, a vowel separator", text ({ 0xfeff, 0xad, 0x34f, 0x180e }), false },
        { "the Hangul fillers and the blank Braille pattern", text ({ 0x115f, 0x1160, 0x3164, 0xffa0, 0x2800 }), false },
        { "invisible characters mixed with white space", text ({ 0x200b, ' ', 0xfeff, '\t', 0x2003, 0x2060, '\n', 0xad, 0xa0, 0x2800, 0x3164 }), false },
        { "a visible character among invisible ones", text ({ 0x200b, 0xfeff, 0x2060, 'x', 0xad, 0x3164, 0x2800 }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.promptEditor.clear();
        settle();
        const auto sentBefore = sentToTheService();
        const auto localRoundsBefore = server->selectedConversation->localRounds.size();

        type (c.prompt);
        EXPECT_EQ (p.promptEditor.getText(), c.prompt);
        EXPECT_EQ (p.postButton.isEnabled(), c.isAPrompt);
        EXPECT_FLOAT_EQ (p.promptEditor.getAlpha(), c.isAPrompt ? 1.0f : emptyAlpha);

        if (! c.isAPrompt)
        {
            pressReturn();
            p.postButton.triggerClick();
            settle();
            pumpUntil ([] { return false; }, 200);
            EXPECT_EQ (sentToTheService(), sentBefore);
            EXPECT_EQ (server->selectedConversation->localRounds.size(), localRoundsBefore);
            EXPECT_EQ (p.promptEditor.getText(), c.prompt);

            if (c.prompt.containsChar (0x3000) && c.prompt.containsChar ('\t'))
            {
                shoot ("white-space-only-500x500");
                p.setSize (300, 300);
                shoot ("white-space-only-300x300");
                p.setSize (500, 500);
            }

            if (c.prompt.containsChar (0x200b) && c.prompt.containsChar ('\t'))
                shoot ("invisible-only-500x500");

            continue;
        }

        // The control: the same kind of text with something to read in it
        // is sent as typed.
        pressReturn();
        ASSERT_TRUE (pumpUntil ([&] { return sentToTheService() > sentBefore; }, 20000));

        // What this case sent first carries the prompt: the new
        // conversation's creation, or the round posted to the conversation
        // an earlier case made.
        juce::var first;
        int sent = 0;
        for (const auto& request : service.requests())
            if (request["method"].toString() != "GET" && sent++ == sentBefore)
                first = request;

        const auto body = first["body_json"];
        const auto* rounds = body["rounds"].getArray();
        EXPECT_EQ (rounds != nullptr && ! rounds->isEmpty() ? rounds->getFirst()["prompt"].toString() : body["prompt"].toString(), c.prompt)
            << first["path"].toString();

        // Its answer in, before the next case counts what is sent.
        ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && lastAnswer() != nullptr
                                            && lastAnswer()->round->role == Role::assistant; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());
    }
}

// The service back, CLOSE on the error of the failed start is enough: the
// user's record and the models are asked for again, the page says what it
// waits for meanwhile, and then the chat posts.
TEST_F (ChatPageAfterAFailedStart, AfterCloseTheChatPostsWithoutSigningInAgain)
{
    auto& p = showPage (500, 500);
    EXPECT_TRUE (p.errorComponent.isVisible());
    EXPECT_EQ (server->user, nullptr);
    const auto meAsked = requestsFor ("/me");
    const auto modelsAsked = requestsFor ("/models");

    // CLOSE while it is still unreachable: asked again, and the error again.
    p.errorComponent.closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return requestsFor ("/me") == meAsked + 1 && p.errorComponent.isVisible(); }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return requestsFor ("/models") == modelsAsked + 1 && ! server->fetchingModels; }, 20000));

    // Held back, the record leaves the page waiting, and saying for what.
    bringTheServiceBack();
    const auto hold = juce::File::createTempFile ("hold");
    service.setRoute ("GET /me", testsupport::FakeService::behaviour ({ { "service", "assistant" }, { "hold", hold.getFullPathName() } }));
    p.errorComponent.closeButton.triggerClick();
    settle();
    EXPECT_FALSE (p.errorComponent.isVisible());
    EXPECT_TRUE (p.waitingLabel.isVisible());
    EXPECT_EQ (p.waitingLabel.getText(), juce::String (ChatComponent::waitingText));
    EXPECT_FALSE (p.promptEditor.isVisible());
    EXPECT_FALSE (p.postButton.isVisible());
    EXPECT_FALSE (p.conversationComponent->isVisible());
    shoot ("waiting");

    ASSERT_TRUE (hold.create());
    ASSERT_TRUE (pumpUntil ([&] { return server->user != nullptr && p.promptEditor.isVisible(); }, 20000));
    EXPECT_FALSE (p.waitingLabel.isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return server->modelsArrived; }, 20000));
    hold.deleteFile();

    type ("glue");
    ASSERT_TRUE (p.postButton.isEnabled());
    pressReturn();
    ASSERT_TRUE (pumpUntil ([&] { return roundPosts() == 1; }, 20000));
}

// Besides CLOSE, showing the window and any later request of the engine
// that the service answers bring the missing user and models.
TEST_F (ChatPageAfterAFailedStart, ShowingTheWindowOrALaterAnswerAlsoFetchesWhatIsMissing)
{
    struct Case
    {
        const char* name;
        std::function<void (vq::VqAssistantServer&)> trigger;
    };

    const Case cases[] = {
        { "the window shown", [] (vq::VqAssistantServer& s)
          {
              s.setVisible (false);
              s.setVisible (true);
          } },
        { "a page of past conversations", [] (vq::VqAssistantServer& s) { s.fetchMoreConversations(); } },
        { "a round read", [] (vq::VqAssistantServer& s) { s.getRound ("rd-77", true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        releaseServer();
        service.setDefault (testsupport::FakeService::behaviour ({ { "drop", true } }));
        server = dynamic_cast<vq::VqAssistantServer*> (vq::VqAssistantServer::create (api, "zstl", "ada", schema.c_str(), "You set a compressor.",
                                                                                       nullptr, &testsupport::freeHostText, client.get()));
        ASSERT_NE (server, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return server->error.isNotEmpty() && ! server->fetchingModels; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());
        const auto meAsked = requestsFor ("/me");

        // Nothing is asked for again on its own.
        pumpUntil ([] { return false; }, 300);
        EXPECT_EQ (requestsFor ("/me"), meAsked);

        bringTheServiceBack();
        c.trigger (*server);
        ASSERT_TRUE (pumpUntil ([&] { return server->user != nullptr && server->modelsArrived; }, 20000));
        EXPECT_EQ (requestsFor ("/me"), meAsked + 1);
    }
}

// A start that failed shows its error. Once the service is back and the
// user's record and the models have come, because the window was shown or
// because a later request was answered, that error is out of date: it goes
// by itself, without CLOSE, and the chat posts. An error about anything
// else stays: a failed post's reason, and an engine error that is not the
// start's.
TEST_F (ChatPageAfterAFailedStart, TheStartsErrorGoesOnceTheAccountAndTheModelsHaveCome)
{
    using testsupport::FakeService;

    struct Failure
    {
        const char* name;
        juce::var behaviour;
        const char* shown;
    };

    const Failure failures[] = {
        { "an internal error", FakeService::behaviour ({ { "status", 500 }, { "json", object ({ { "message", "Internal error" } }) } }),
          "ERROR: Internal error" },
        { "no connection", FakeService::behaviour ({ { "drop", true } }), "ERROR: Could not reach 127.0.0.1 (connection failed)" },
    };

    struct Trigger
    {
        const char* name;
        std::function<void (vq::VqAssistantServer&)> run;
    };

    const Trigger triggers[] = {
        { "the window shown", [] (vq::VqAssistantServer& s) { s.setVisible (true); } },
        { "a later answer", [] (vq::VqAssistantServer& s) { s.fetchMoreConversations(); } },
    };

    const auto startFailing = [&] (const Failure& failure, int size)
    {
        page.reset();
        client->attach (nullptr);
        releaseServer();
        service.reset (failure.behaviour);
        server = dynamic_cast<vq::VqAssistantServer*> (vq::VqAssistantServer::create (api, "zstl", "ada", schema.c_str(), "You set a compressor.",
                                                                                       nullptr, &testsupport::freeHostText, client.get()));
        EXPECT_NE (server, nullptr);
        client->attach (server);
        EXPECT_TRUE (pumpUntil ([this] { return server->error.isNotEmpty() && ! server->fetchingModels; }, 20000));
        EXPECT_TRUE (pumpUntilIdle());
        return std::ref (showPage (size, size));
    };

    int caseNumber = 0;

    for (const auto& failure : failures)
    {
        for (const auto& trigger : triggers)
        {
            SCOPED_TRACE (juce::String (failure.name) + ", then " + trigger.name);
            const auto size = caseNumber++ % 2 == 0 ? 500 : 300;
            auto& p = startFailing (failure, size).get();
            ASSERT_NE (server, nullptr);
            EXPECT_TRUE (p.errorComponent.isVisible());
            EXPECT_EQ (p.errorComponent.label.getText(), juce::String (failure.shown));
            EXPECT_FALSE (p.promptEditor.isVisible());

            bringTheServiceBack();
            trigger.run (*server);
            ASSERT_TRUE (pumpUntil ([&] { return server->user != nullptr && server->modelsArrived; }, 20000));

            // Gone with the answers, and still gone a while later. The
            // window goes out of the screenshot's way.
            server->setVisible (false);
            pumpUntil ([] { return false; }, 300);
            EXPECT_FALSE (p.errorComponent.isVisible());
            EXPECT_TRUE (server->error.isEmpty());
            EXPECT_TRUE (p.promptEditor.isVisible());
            EXPECT_TRUE (p.postButton.isVisible());
            ASSERT_NE (p.conversationComponent, nullptr);
            EXPECT_TRUE (p.conversationComponent->isVisible());
            EXPECT_FALSE (p.waitingLabel.isVisible());
            shoot ("recovered-" + juce::String (size) + "x" + juce::String (size));

            const auto creations = requestsTo ("POST", "/products/zstl/conversations").size();
            type ("glue");
            EXPECT_TRUE (p.postButton.isEnabled());
            pressReturn();
            ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("POST", "/products/zstl/conversations").size() == creations + 1; }, 20000));
        }
    }

    // The last page, its first answer in: the next post fails, and a later
    // answer of the service leaves its reason where it is.
    auto& p = *page;
    ASSERT_TRUE (pumpUntil ([&] { return server->busy.empty() && server->selectedConversation->id.isNotEmpty()
                                        && lastAnswer() != nullptr && lastAnswer()->round->role == Role::assistant; }, 20000));
    ASSERT_TRUE (pumpUntilIdle());
    service.setRoute ("POST /conversations/" + server->selectedConversation->id + "/rounds",
                      FakeService::behaviour ({ { "status", 503 }, { "json", object ({ { "errorMessage", "busy, try later" } }) } }));
    type ("and a touch brighter");
    pressReturn();
    ASSERT_TRUE (pumpUntil ([&] { return server->selectedConversation->error.isNotEmpty() && server->busy.empty(); }, 20000));

    const auto conversationsAsked = requestsTo ("GET", "/products/zstl/conversations").size();
    server->setVisible (true);
    server->fetchMoreConversations();
    ASSERT_TRUE (pumpUntil ([&] { return requestsTo ("GET", "/products/zstl/conversations").size() > conversationsAsked
                                        && ! server->fetchingConversations; }, 20000));
    pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (server->selectedConversation->error, juce::String ("busy, try later"));
    ASSERT_NE (lastAnswer(), nullptr);
    EXPECT_TRUE (lastAnswer()->reasonLabel.isVisible());
    EXPECT_EQ (lastAnswer()->reasonLabel.getText(), juce::String ("busy, try later"));
    EXPECT_FALSE (p.postButton.isEnabled());
    server->setVisible (false);

    // An engine error that came after the start's is not answered by the
    // account and the models.
    auto& q = startFailing (failures[0], 500).get();
    ASSERT_NE (server, nullptr);
    server->error = "Your session has ended. Sign in again to go on.";
    server->sendErrorChanged();
    bringTheServiceBack();
    server->fetchMoreConversations();
    ASSERT_TRUE (pumpUntil ([&] { return server->user != nullptr && server->modelsArrived; }, 20000));
    pumpUntil ([] { return false; }, 300);
    EXPECT_TRUE (q.errorComponent.isVisible());
    EXPECT_EQ (q.errorComponent.label.getText(), juce::String ("ERROR: Your session has ended. Sign in again to go on."));
}
