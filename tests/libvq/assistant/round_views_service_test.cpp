/*
 * Stores rounds on the server, opens a conversation that names them by id in a laid-out view, and
 * then reads the view's public members for text, visibility, bounds and timers. Rounds have to be
 * stored before the view is made, and a conversation shows its stored rounds first and its local
 * rounds after them, which is the order the view indices count in. Round, conversation and server
 * objects are shared with the views, so a test changes them directly and sends a change to see the
 * view follow. Clicks arrive through the message loop and are waited for, while time is stepped by
 * hand and timer callbacks are called directly.
 */
#include "libvq/assistant/ChatViewTestSupport.h"
#include "platform/Clipboard.h"
#include "platform/EmojiFont.h"

// The conversation view, its round views and the answer view, over a real
// engine with conversations and rounds built in every state the answer
// knows: what each shows, where, and what its buttons do.
namespace
{
using namespace vqtest;

// The order of the fields is the order in which shownBy fills the aggregate. As all are bool,
// swapping two of them would still compile and give the wrong names.
struct Shown
{
    bool select, continueButton, redo, discard, error, retry, cancel, busy;
};

Shown shownBy (const AnswerView& a)
{
    return { a.selectButton.isVisible(), a.continueButton.isVisible(), a.redoButton.isVisible(), a.discardButton.isVisible(),
             a.errorIcon.isVisible(), a.retryButton.isVisible(), a.cancelButton.isVisible(), a.busyLogo.isVisible() };
}

// Turns the flags into one line of names, so that a case can state its whole set of buttons as
// text and a failure prints which ones differ. Nothing visible gives an empty string.
juce::String describe (const Shown& s)
{
    juce::StringArray names;
    // The order here is the order of the words in the result, so expected texts must follow it: a
    // round with select, redo and busy reads "select redo busy", whatever their places on screen.
    const std::pair<bool, const char*> all[] = { { s.select, "select" }, { s.continueButton, "continue" }, { s.redo, "redo" },
                                                 { s.discard, "discard" }, { s.error, "error" }, { s.retry, "retry" },
                                                 { s.cancel, "cancel" }, { s.busy, "busy" } };
    for (const auto& [on, name] : all)
        if (on)
            names.add (name);
    return names.joinIntoString (" ");
}

class RoundViews : public ChatViews
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the server that the tests and their views work
        // on.
        ChatViews::SetUp();
        createServer();
    }
};

//==============================================================================
TEST_F (RoundViews, EveryStateOfTheAnswerShowsItsTextsButtonsAndLayout)
{
    // Lives for the whole test, so every view made in the loop below runs under the stepped clock
    // and no message or dot changes between the checks.
    SteppedAnswerTiming timing;
    const ClientRound::ModelInfo models { "orchestra-1", "worker-2", "describer-3" };

    // One state of an answer and what it has to look like. The conversation is built by a function
    // rather than stored in the table, so a case's rounds exist only from its own turn in the
    // loop.
    struct Case
    {
        const char* name;
        std::function<std::pair<std::shared_ptr<ClientConversation>, size_t>()> make; // conversation, index of the view
        const char* shown;
        const char* text;
        float alpha;
        bool indented;
    };

    // The flags are set after storing but before a view exists, so no change needs to be sent.
    // Both are written on each call, which matters because several cases use the id "a1" again:
    // nothing of an earlier case's state is left in it.
    const auto stored = [&] (const juce::String& id, const juce::String& description, bool generating = false,
                             const juce::String& error = {}) {
        auto r = storedRound (id, Role::assistant, "warm bass", settingsOf (-3.0), description, models);
        r->generatingDescription = generating;
        r->error = error;
        return r;
    };

    const Case cases[] = {
        { "placeholder while its post runs",
          [&] {
              // The local round is the placeholder, at index 1 after the stored "w1". Its own
              // description is not what gets shown: for a create conversation with one stored
              // round the text is the first processing message, "generating new sound".
              auto welcome = stored ("w1", "hello");
              return std::pair (conversation ("c1", "Bass", Intent::create, { "w1" }, { localRound (Role::assistant, "warm bass", {}, "*generating settings") }), (size_t) 1);
          },
          "busy", "generating new sound", 0.5f, false },
        { "placeholder after a failed post",
          [&] {
              stored ("w1", "hello");
              auto c = conversation ("c1", "Bass", Intent::create, { "w1" }, { localRound (Role::assistant, "warm bass", {}, "*generating settings") });
              // The error of a failed post belongs to the conversation, since the round it was to
              // make does not exist yet. The placeholder shows it as the tooltip of its error
              // icon, checked further down.
              c->error = "the service is down";
              return std::pair (c, (size_t) 1);
          },
          "error retry cancel", "settings generation failed", 0.5f, false },
        { "stored answer, description being made",
          [&] {
              stored ("a1", "", true);
              return std::pair (conversation ("c1", "Bass", Intent::create, { "a1" }), (size_t) 0);
          },
          "select continue redo busy", "settings ready, preparing description", 0.5f, false },
        { "stored answer, description failed",
          [&] {
              // Here the error belongs to the stored round itself. Its settings are there and can
              // be selected and continued from, so only retry is added, without cancel, and the
              // text is at full opacity.
              stored ("a1", "", false, "no description");
              return std::pair (conversation ("c1", "Bass", Intent::create, { "a1" }), (size_t) 0);
          },
          "select continue redo error retry", "description generation failed", 1.0f, false },
        { "stored answer, done, not the last",
          [&] {
              // Two finished answers, looked at through the first: redo is missing because it is
              // offered on the last round only.
              stored ("a1", "Warm and round.");
              stored ("a2", "Brighter.");
              return std::pair (conversation ("c1", "Bass", Intent::create, { "a1", "a2" }), (size_t) 0);
          },
          "select continue", "Warm and round.", 1.0f, false },
        { "stored answer, done, the last",
          [&] {
              stored ("a1", "Warm and round.");
              return std::pair (conversation ("c1", "Bass", Intent::create, { "a1" }), (size_t) 0);
          },
          "select continue redo", "Warm and round.", 1.0f, false },
        { "welcome round",
          [&] {
              return std::pair (conversation ("", "New", Intent::none, {}, { localRound (Role::system, "", settingsOf (0.0), "Welcome!") }), (size_t) 0);
          },
          "select", "Welcome!", 1.0f, false },
        { "user round not stored yet",
          [&] {
              stored ("a1", "Warm and round.");
              return std::pair (conversation ("c1", "Bass", Intent::modify, { "a1" }, { localRound (Role::user, "", settingsOf (1.0), "gainDB") }), (size_t) 1);
          },
          "select discard", "gainDB", 1.0f, true },
        { "user round while a post runs",
          [&] {
              stored ("a1", "Warm and round.");
              // The assistant placeholder after the user round stands for a running post. It takes
              // discard away from the user round, which the case before this one still shows.
              return std::pair (conversation ("c1", "Bass", Intent::modify, { "a1" },
                                              { localRound (Role::user, "", settingsOf (1.0), "gainDB"), localRound (Role::assistant, "more", {}, "") }),
                                (size_t) 1);
          },
          "select", "gainDB", 1.0f, true },
        { "placeholder of a round not read yet",
          [&] {
              // No round is stored under this id, so the view has nothing but the id to go by. It
              // shows no button and no busy logo, and its text does not animate.
              return std::pair (conversation ("c1", "Bass", Intent::create, { "unknown-round" }), (size_t) 0);
          },
          "", "loading", 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Builds the case's rounds and conversation first; the view then reads them in their final
        // state.
        auto [conv, index] = c.make();
        auto& v = view (conv, 400);
        auto& a = answerOf (v, index);

        EXPECT_EQ (describe (shownBy (a)), juce::String (c.shown));
        EXPECT_EQ (a.getStatusMarkdown(), juce::String (c.text));
        // The status is compared a second time through the markup that is drawn, with its tags
        // removed, so that the two cannot drift apart.
        EXPECT_EQ (vq::MessageComponent::stripMarkup (a.getMarkupText()).trim(), juce::String (c.text));
        EXPECT_FLOAT_EQ (a.getTextAlpha(), c.alpha);
        EXPECT_EQ (a.getTextEditor(), nullptr);
        // Half opacity alone does not mean animation: after a failed post the text is at 0.5 but
        // nothing is running, so the timer must be stopped. It runs only where the busy logo is
        // part of the state.
        EXPECT_EQ (a.isTimerRunning(), c.alpha < 1.0f && juce::String (c.shown).contains ("busy"));

        const auto H = a.getIntrinsicHeight();
        const auto W = a.getWidth(); // the view's 400 less the round's margins
        // 400 less 6 pixels on either side; the positions worked out below all rest on this 388.
        EXPECT_EQ (W, 388);
        EXPECT_EQ (a.getHeight(), H);

        if (a.selectButton.isVisible())
        {
            // The right-most slot, then continue, redo and discard leftwards
            // at 30 pixels each; the model line takes what is left.
            const auto top = H - 30;
            // With W at 388 the button spans 348 to 382, which leaves 6 pixels to the right edge.
            EXPECT_EQ (a.selectButton.getBounds(), juce::Rectangle<int> (W - 40, top + 6, 34, 20));
            // The running right limit starts at 342. With continue and redo visible it goes to 312
            // and then 282, placing them at x 320 and 290, and the model line is 282 wide from 8,
            // ending exactly where redo begins.
            auto r = W - 46;
            for (auto* b : { &a.continueButton, &a.redoButton, &a.discardButton })
            {
                // A hidden button takes no slot, so those after it move right: on a user round,
                // which has no continue or redo, discard stands at 320.
                if (! b->isVisible())
                    continue;
                r -= 30;
                EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (r + 8, top + 8, 30, 16)) << b->getName();
            }
            EXPECT_EQ (a.modelInfoLine.getBounds(), juce::Rectangle<int> (8, top + 8, r, 16));
            if (a.busyLogo.isVisible())
                EXPECT_TRUE (a.busyLogo.getBounds().isEmpty()); // no place beside the select button
        }
        else if (a.busyLogo.isVisible())
        {
            // Without a select button the logo gets the very rectangle that button would have had.
            EXPECT_EQ (a.busyLogo.getBounds(), juce::Rectangle<int> (W - 40, H - 30 + 6, 34, 20));
        }

        if (a.cancelButton.isVisible())
        {
            // Under the text: cancel centred in the left half, retry in the right.
            const auto textBottom = a.cancelButton.getY() - 8;
            // Each half of the 388 is 194 wide. A button of 100 leaves 47 on both sides, hence x
            // 47 for cancel and 194 + 47 = 241 for retry.
            EXPECT_EQ (a.cancelButton.getBounds(), juce::Rectangle<int> (47, textBottom + 8, 100, 20));
            EXPECT_EQ (a.retryButton.getBounds(), juce::Rectangle<int> (241, textBottom + 8, 100, 20));
            // Centred on the height of the text, not of the whole answer, as the row of buttons
            // lies below it. The lower end of the text is worked back from the cancel button, so
            // no font height is written into the test.
            EXPECT_EQ (a.errorIcon.getBounds(), juce::Rectangle<int> (W - 31, (textBottom - 16) / 2, 16, 16));
            EXPECT_EQ (H, textBottom + 44 + 6);
            EXPECT_EQ (a.errorIcon.getTooltip(), juce::String ("the service is down"));
        }
        else if (a.retryButton.isVisible())
        {
            // Beside the text, on a stored round.
            EXPECT_EQ (a.retryButton.getX(), W - 46 - 16 - 100 + 8);
            EXPECT_EQ (a.errorIcon.getX(), W - 31);
            EXPECT_EQ (a.errorIcon.getTooltip(), juce::String ("no description"));
        }

        EXPECT_EQ (a.isIndented(), c.indented);
        if (! a.selectButton.isVisible() && ! a.busyLogo.isVisible() && ! a.continueButton.isVisible() && ! a.discardButton.isVisible())
            EXPECT_EQ (a.modelInfoLine.getBounds(), juce::Rectangle<int>()); // never placed without a bottom row

        // The next case may store a round under the same id, so this case's view is gone before
        // that happens.
        views.clear();
    }
}

TEST_F (RoundViews, TheStatusWalksThroughTheProcessingMessagesWithCyclingDots)
{
    // The first message depends on the intent and on how many rounds are stored, not counting the
    // placeholder. Modify starts with "understanding request" even at zero; create and none have a
    // text of their own up to one stored round and join the others from two on.
    struct Case
    {
        Intent intent;
        int storedRounds;
        const char* first;
    };
    const Case cases[] = { { Intent::modify, 0, "understanding request" },
                           { Intent::modify, 3, "understanding request" },
                           { Intent::create, 0, "generating new sound" },
                           { Intent::create, 1, "generating new sound" },
                           { Intent::create, 2, "understanding request" },
                           { Intent::none, 1, "processing" },
                           { Intent::none, 2, "understanding request" } };

    for (const auto& c : cases)
    {
        // Gives each row its own number, as the counts stay below ten: the tens tell the intent,
        // the last digit the stored rounds.
        SCOPED_TRACE ((int) c.intent * 10 + c.storedRounds);
        // Made anew for each case, so the clock starts over with the view. The 8999 checked below
        // is 5000 more than the value passed here.
        SteppedAnswerTiming timing (3999); // each message stays 8999 ms
        std::vector<juce::String> ids;
        for (int i = 0; i < c.storedRounds; ++i)
        {
            ids.push_back ("s" + juce::String (i));
            storedRound (ids.back(), Role::assistant, "p", settingsOf (0.0), "d");
        }

        auto& v = view (conversation ("c1", "Bass", c.intent, ids, { localRound (Role::assistant, "more", {}, "") }));
        // The placeholder follows all the stored rounds, so their count is its index.
        auto& a = answerOf (v, (size_t) c.storedRounds);
        EXPECT_EQ (a.getStatusMarkdown(), juce::String (c.first));
        EXPECT_EQ (a.messageDurationMs, 8999);
        EXPECT_EQ (a.getTimerInterval(), 750);

        // The dots go one, two, three, none. The text starts without dots, so the first tick
        // already adds one, and the four ticks together use up 3000 ms of the message's 8999.
        const juce::String expected[] = { "*" + juce::String (c.first) + ".*", "*" + juce::String (c.first) + "..*",
                                          "*" + juce::String (c.first) + "...*", "*" + juce::String (c.first) + "*" };
        for (const auto& text : expected)
        {
            // The clock is moved before the callback, which reads it to decide on the message.
            // Calling the callback by hand keeps the number of ticks exact.
            timing.now += 750;
            a.timerCallback();
            EXPECT_EQ (a.getMarkupText(), vq::MessageComponent::convertFromMarkdown (text));
        }

        // After its duration the second message, then the third, which stays.
        timing.now += 8999 - 3000;
        a.timerCallback();
        EXPECT_EQ (a.getStatusMarkdown(), juce::String ("investigating plug-in parameters"));
        EXPECT_EQ (a.getMarkupText(), vq::MessageComponent::convertFromMarkdown ("*investigating plug-in parameters.*"));
        // One millisecond short of the second message's duration, counted from when it appeared;
        // the single millisecond added next completes 8999 and brings the third.
        timing.now += 8998;
        a.timerCallback();
        EXPECT_EQ (a.getStatusMarkdown(), juce::String ("investigating plug-in parameters"));
        timing.now += 1;
        a.timerCallback();
        EXPECT_EQ (a.getStatusMarkdown(), juce::String ("generating updated settings"));
        // Far longer than any one message lasts: the index stays at 2, the last message, and
        // neither runs past the end nor starts again.
        timing.now += 100000;
        a.timerCallback();
        EXPECT_EQ (a.getStatusMarkdown(), juce::String ("generating updated settings"));
        EXPECT_EQ (a.messageIndex, 2);

        views.clear();
    }
}

TEST_F (RoundViews, AStoredAnswerWithItsDescriptionShowsItAtOnceAndAFailedOneWithoutRetryOfItsOwn)
{
    // The returned round is the same object the view shows, which lets the test change it later
    // without going through the server.
    auto answered = storedRound ("a1", Role::assistant, "p", settingsOf (1.0), "Punchy.");
    auto& v = view (conversation ("c1", "Bass", Intent::create, { "a1" }));
    auto& a = answerOf (v, 0);
    EXPECT_EQ (a.getStatusMarkdown(), juce::String ("Punchy."));
    EXPECT_FALSE (a.isTimerRunning());

    // The description arrives for a round being described: the view
    // follows the round and stops animating.
    answered->generatingDescription = true;
    // Setting a field alone tells the view nothing; this call does, and the view has followed by
    // the time it returns, so no waiting is needed.
    answered->sendChanged();
    EXPECT_EQ (a.getStatusMarkdown(), juce::String ("settings ready, preparing description"));
    EXPECT_TRUE (a.isTimerRunning());
    answered->generatingDescription = false;
    answered->description = "Punchier.";
    answered->sendChanged();
    EXPECT_EQ (a.getStatusMarkdown(), juce::String ("Punchier."));
    EXPECT_FALSE (a.isTimerRunning());
}

TEST_F (RoundViews, ContinuedConversationsAreNamedWithOneCopyAndCutTo256Characters)
{
    // Longer than the limit, so that nothing of the added " copy" is left after the cut.
    const auto longName = juce::String::repeatedString ("n", 300);
    EXPECT_EQ (AnswerView::continuedName ("Bass copy"), juce::String ("Bass copy"));
    EXPECT_EQ (AnswerView::continuedName ("Bass"), juce::String ("Bass copy"));
    EXPECT_EQ (AnswerView::continuedName (""), juce::String (" copy"));
    EXPECT_EQ (AnswerView::continuedName (longName), longName.substring (0, 256));
    // 254 characters and the five of " copy" make 259. The cut to 256 falls inside the added word
    // and leaves a space and "c".
    EXPECT_EQ (AnswerView::continuedName (juce::String::repeatedString ("n", 254)), juce::String::repeatedString ("n", 254) + " c");
}

TEST_F (RoundViews, ContinuingFromTheSecondOfFiveRoundsSelectsACopyEndingThere)
{
    std::vector<juce::String> ids;
    for (int i = 1; i <= 5; ++i)
    {
        ids.push_back ("r" + juce::String (i));
        // Each round's gain is its own number made negative, so the value that reaches the host
        // tells which round was selected.
        storedRound (ids.back(), Role::assistant, "prompt " + juce::String (i), settingsOf (-(double) i), "answer " + juce::String (i));
    }

    auto original = conversation ("c1", "Bass", Intent::modify, ids);
    // The original has to be the selected conversation before the click, because the wait below
    // ends as soon as another one is.
    select (original);
    auto& v = view (original);
    auto& second = answerOf (v, 1);
    ASSERT_TRUE (second.continueButton.isVisible());
    EXPECT_FALSE (second.redoButton.isVisible());

    // A triggered click is posted to the message loop, not carried out here, so its effect has to
    // be waited for.
    second.continueButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server->selectedConversation != original; }, 5000));

    const auto copy = server->selectedConversation;
    // The copy has no id of its own yet, but it keeps the intent and refers to the same stored
    // rounds by id, up to and including the one continued from. Its date in the distant future
    // goes with its place at the head of the list.
    EXPECT_TRUE (copy->id.isEmpty());
    EXPECT_EQ (copy->name, juce::String ("Bass copy"));
    EXPECT_EQ (copy->intent, Intent::modify);
    EXPECT_EQ (copy->roundIds, (std::vector<juce::String> { "r1", "r2" }));
    EXPECT_TRUE (copy->localRounds.empty());
    EXPECT_EQ (copy->modifiedAt, ClientConversation::DistantFuture);
    EXPECT_EQ (server->conversations.front(), copy);
    // The settings reach the host separately from the selection. The -2.0 is the gain of "r2", the
    // last round of the copy.
    ASSERT_TRUE (pumpUntil ([&] { return ! host.appliedSoFar().empty(); }, 5000));
    EXPECT_EQ ((double) host.appliedSoFar().back().settings["gainDB"], -2.0);

    auto& copied = view (copy);
    ASSERT_EQ (copied.roundComponents.size(), 2u);
    // The second round was in the middle of the original and had no redo; in the copy it is the
    // last and gets one.
    EXPECT_TRUE (answerOf (copied, 1).redoButton.isVisible());
    EXPECT_FALSE (answerOf (copied, 0).redoButton.isVisible());

    // A round outside the conversation's stored list continues nothing.
    auto stray = storedRound ("stray", Role::assistant, "p", settingsOf (0.0), "d");
    auto& other = view (conversation ("c2", "Other", Intent::modify, { "r1" }, {}));
    // Added behind the view's back, so the round components have to be rebuilt before there is an
    // answer view at index 1.
    other.conversation->localRounds.push_back (stray);
    other.rebuildRoundComponents();
    const auto before = server->conversations.size();
    // Called directly rather than through a click, so it has run when the count is compared and
    // works whether or not the button is visible.
    answerOf (other, 1).buttonClicked (&answerOf (other, 1).continueButton);
    EXPECT_EQ (server->conversations.size(), before);
}

TEST_F (RoundViews, SelectingARoundSendsItsSettingsAndKeepsTheLeftLocalRoundsSettings)
{
    storedRound ("r1", Role::assistant, "p1", settingsOf (-1.0), "one");
    auto userRound = localRound (Role::user, "", settingsOf (-9.0), "gainDB");
    auto c = conversation ("c1", "Bass", Intent::modify, { "r1" }, { userRound });
    select (c);
    // Selecting the conversation takes its last round as the selected one, here the local user
    // round.
    ASSERT_EQ (c->selectedRoundId, userRound->id);
    auto& v = view (c);
    auto& first = answerOf (v, 0);
    auto& second = answerOf (v, 1);
    EXPECT_FALSE (first.selectButton.getToggleState());
    EXPECT_TRUE (second.selectButton.getToggleState());

    // Clicking the selected round does nothing.
    second.selectButton.triggerClick();
    // The click is only posted, so an empty list of applied settings proves something only once it
    // has had its chance to arrive.
    settle();
    EXPECT_TRUE (host.appliedSoFar().empty());

    // The host moved on; choosing the stored round keeps that in the user
    // round and plays the stored round's settings.
    host.setSettings (object ({ { "gainDB", 4.5 } }));
    first.selectButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! host.appliedSoFar().empty(); }, 5000));
    EXPECT_EQ (c->selectedRoundId, juce::String ("r1"));
    EXPECT_EQ ((double) host.appliedSoFar().back().settings["gainDB"], -1.0);
    // Only the local round is updated on leaving it. Going back to it would otherwise lose what
    // the user had changed in the host since.
    EXPECT_EQ ((double) userRound->settings["gainDB"], 4.5);
    EXPECT_TRUE (first.selectButton.getToggleState());
    EXPECT_FALSE (second.selectButton.getToggleState());
}

TEST_F (RoundViews, DiscardRemovesAUserRoundAndSelectsTheLastWhenItWasSelected)
{
    storedRound ("r1", Role::assistant, "p1", settingsOf (-1.0), "one");
    auto userRound = localRound (Role::user, "", settingsOf (-9.0), "gainDB");
    auto c = conversation ("c1", "Bass", Intent::modify, { "r1" }, { userRound });
    select (c);
    auto& v = view (c);
    ASSERT_TRUE (answerOf (v, 1).discardButton.isVisible());

    // The view rebuilds itself during the click, destroying the button's
    // own answer view.
    answerOf (v, 1).discardButton.triggerClick();
    // From here on the old answer view is gone, which is why no reference to it was kept. The wait
    // looks at the conversation, and the view is then asked anew for its rounds.
    ASSERT_TRUE (pumpUntil ([&] { return c->localRounds.empty(); }, 5000));
    EXPECT_EQ (c->selectedRoundId, juce::String ("r1"));
    EXPECT_EQ (v.roundComponents.size(), 1u);
}

TEST_F (RoundViews, TheModelLineReadsEmojiAndNamesAndItsHotSpotCopiesThePlan)
{
    // The plan has a null entry in the middle and a last one with neither text nor parameters. The
    // null is skipped without using up a number, and the last gives a bare heading with no
    // brackets, as the expected plan text further down shows.
    auto plan = vq::Plan { std::make_shared<vq::PlanEntry> (vq::PlanEntry { "dynamics", "Set threshold.", { "threshold", "ratio" } }),
                           nullptr,
                           std::make_shared<vq::PlanEntry> (vq::PlanEntry { "character", "", {} }) };
    storedRound ("a1", Role::assistant, "p", settingsOf (0.0), "d", { "orc", "wrk", "dsc" }, plan);
    storedRound ("a2", Role::assistant, "p", settingsOf (0.0), "d", { "", "", "dsc" }, plan);
    auto& v = view (conversation ("c1", "Bass", Intent::create, { "a1", "a2" }));
    auto& line = answerOf (v, 0).modelInfoLine;

    const auto brain = juce::String::charToString ((juce::juce_wchar) 0x1F9E0);
    // The second character is the variation selector that asks for the emoji form of the one
    // before it. It belongs to the expected text, so leaving it out would make the comparison
    // fail.
    const auto lifter = juce::String::charToString ((juce::juce_wchar) 0x1F3CB) + juce::String::charToString ((juce::juce_wchar) 0xFE0F);
    const auto hand = juce::String::charToString ((juce::juce_wchar) 0x270D) + juce::String::charToString ((juce::juce_wchar) 0xFE0F);

    const auto text = line.buildLine();
    EXPECT_EQ (text.getText(), brain + " orc   " + lifter + " wrk   " + hand + " dsc");
    ASSERT_EQ (text.getNumAttributes(), 6); // runs of one font merge: emoji, " orc   ", emoji, ...
    EXPECT_EQ (text.getAttribute (0).font.getTypefaceName(), juce::String (PlatformFonts::emojiTypefaceName));
    EXPECT_FLOAT_EQ (text.getAttribute (0).font.getHeight(), 12.0f);
    EXPECT_EQ (text.getAttribute (1).font.getTypefaceName(), lookAndFeel.getFont().getTypefaceName());
    EXPECT_FLOAT_EQ (text.getAttribute (1).font.getHeight(), 10.0f);
    EXPECT_EQ (text.getAttribute (2).font.getTypefaceName(), juce::String (PlatformFonts::emojiTypefaceName));
    EXPECT_EQ (text.getAttribute (4).font.getTypefaceName(), juce::String (PlatformFonts::emojiTypefaceName));
    // A model without a name is left out together with its emoji and the spaces around it, so this
    // line starts directly with the third.
    EXPECT_EQ (answerOf (v, 1).modelInfoLine.buildLine().getText(), hand + " dsc");

    // The emoji are really in the embedded face, not a fallback's boxes.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (text.getAttribute (0).font, brain, 0.0f, 0.0f);
    ASSERT_GT (glyphs.getNumGlyphs(), 0);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());

    EXPECT_EQ (line.planText, juce::String ("1. dynamics [threshold, ratio]\nSet threshold.\n\n2. character"));
    EXPECT_TRUE (line.isHotSpotActive());
    EXPECT_FALSE (answerOf (v, 1).modelInfoLine.isHotSpotActive()); // no orchestrator shown

    // The tip shows inside the view, as the chat page holds the tooltip
    // window, not as a window of its own.
    juce::SharedResourcePointer<vq::WindowTooltip> tooltips;
    v.addAndMakeVisible (*tooltips);

    juce::String copied;
    int copies = 0;
    // The sink receives copied text in place of the clipboard. It refers to local variables of
    // this test, so the previous sink must be put back before they go out of scope.
    const auto previous = Clipboard::setSink ([&] (const juce::String& t) { copied = t; ++copies; });

    const auto now = juce::Time::getCurrentTime();
    // A mouse event on the first line at the given x and a fixed height of 8; the flag says
    // whether the mouse was dragged before its release.
    const auto event = [&] (float x, bool dragged) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 8.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &line, &line, now, { x, 8.0f }, now, 1, dragged);
    };

    line.mouseUp (event (10.0f, true)); // a drag copies nothing
    // The hot spot lies at the left end of the line: 16 is within it and 40 is not.
    line.mouseUp (event (40.0f, false)); // past the hot spot
    EXPECT_EQ (copies, 0);
    line.mouseUp (event (16.0f, false));
    EXPECT_EQ (copies, 1);
    EXPECT_EQ (copied, line.planText);
    // The tip's time is 1500 ms. Its end is brought about below by calling the timer callback, so
    // the test does not wait for it.
    EXPECT_EQ (line.getTimerInterval(), 1500);
    EXPECT_TRUE (tooltips->isVisible());

    // The line holds the tooltip window only while its tip shows.
    EXPECT_TRUE (line.tooltipWindow.has_value());
    line.timerCallback();
    EXPECT_FALSE (tooltips->isVisible());
    EXPECT_FALSE (line.tooltipWindow.has_value());
    EXPECT_FALSE (line.isTimerRunning());

    // This line was given the same plan but has no active hot spot, so even a click at its far
    // left must leave the count at one.
    auto& other = answerOf (v, 1).modelInfoLine;
    other.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 4.0f, 8.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &other, &other, now, { 4.0f, 8.0f }, now, 1, false));
    EXPECT_EQ (copies, 1);
    Clipboard::setSink (previous);
}

//==============================================================================
TEST_F (RoundViews, RoundsStackWithTheirMarginsAndAnEmptyConversationIs40High)
{
    auto& empty = view (conversation ("", "New", Intent::none, {}));
    EXPECT_TRUE (empty.roundComponents.empty());
    // Just the 20 pixels above the first round and the 20 below the last, with nothing between
    // them.
    EXPECT_EQ (empty.content.getHeight(), 40);
    EXPECT_EQ (empty.content.getWidth(), 400);

    auto& welcome = view (conversation ("", "New", Intent::none, {}, { localRound (Role::system, "", settingsOf (0.0), "Welcome!") }));
    ASSERT_EQ (welcome.roundComponents.size(), 1u);
    EXPECT_FALSE (welcome.roundComponents[0]->promptComponent.isVisible());
    // The hidden prompt takes up no height, so the answer starts at the very top of its round.
    EXPECT_EQ (welcome.roundComponents[0]->descriptionComponent.getY(), 0);

    std::vector<juce::String> ids;
    for (int i = 0; i < 6; ++i)
    {
        // Numbered from zero, so the digit in an id is also the round's index in the view. Six
        // wrapped prompts make the content taller than the 300 pixels of the view, which the
        // scrolling checks need.
        ids.push_back ("r" + juce::String (i));
        storedRound (ids.back(), Role::assistant, "a prompt that is long enough to wrap onto a second line at this width " + juce::String (i),
                     settingsOf (0.0), "answer " + juce::String (i));
    }
    auto c = conversation ("c1", "Bass", Intent::create, ids);
    auto& v = view (c, 400, 300);
    ASSERT_EQ (v.roundComponents.size(), 6u);

    // Follows the stack downwards: 20 pixels to the first round, then each round's bottom plus 8
    // to the next.
    auto y = 20;
    for (auto& r : v.roundComponents)
    {
        EXPECT_EQ (r->getBounds(), juce::Rectangle<int> (6, y, 388, r->getIntrinsicHeight()));
        EXPECT_TRUE (r->promptComponent.isVisible());
        EXPECT_EQ (r->promptComponent.getBounds(), juce::Rectangle<int> (0, 0, 388, r->promptComponent.getIntrinsicHeight()));
        EXPECT_EQ (r->descriptionComponent.getY(), r->promptComponent.getBottom());
        EXPECT_EQ (r->getHeight(), r->promptComponent.getHeight() + r->descriptionComponent.getHeight());
        y = r->getBottom() + 8;
    }
    EXPECT_EQ (v.content.getHeight(), v.roundComponents.back()->getBottom() + 20);

    // Rebuilt: at the bottom. Laid out again with a round selected: that
    // round at the top.
    const auto limit = v.content.getHeight() - v.viewport.getHeight();
    ASSERT_GT (limit, 0);
    v.rebuildRoundComponents();
    EXPECT_EQ (v.viewport.getViewPositionY(), limit);
    c->selectedRoundId = "r1";
    v.layoutRoundComponents();
    EXPECT_EQ (v.viewport.getViewPositionY(), v.roundComponents[1]->getY());
    // The last round cannot be brought to the top, as the content ends too soon below it, so the
    // position stops at the limit. Resizing lays the rounds out again, and the limit follows the
    // new height of 320.
    c->selectedRoundId = "r5";
    v.setSize (400, 320);
    EXPECT_EQ (v.viewport.getViewPositionY(), v.content.getHeight() - 320);
    // With no round selected a new layout leaves the view at the bottom.
    c->selectedRoundId = {};
    v.layoutRoundComponents();
    EXPECT_EQ (v.viewport.getViewPositionY(), v.content.getHeight() - 320);

    // A short conversation stays at the top.
    auto& shortOne = view (conversation ("c2", "Short", Intent::create, { "r0" }), 400, 800);
    EXPECT_EQ (shortOne.viewport.getViewPositionY(), 0);
}

// A view made and laid out before it has the library's look-and-feel (made
// while another one is the default) and then given it by its parent with one
// change: its rounds, whose heights follow their fonts, stack exactly as in a
// view made under the library's look-and-feel.
TEST_F (RoundViews, OneLookAndFeelChangeFromTheParentRestacksTheRounds)
{
    std::vector<juce::String> ids;
    for (int i = 0; i < 3; ++i)
    {
        ids.push_back ("lf" + juce::String (i));
        storedRound (ids.back(), Role::assistant, "prompt " + juce::String (i), settingsOf (0.0),
                     "An answer long enough to wrap over a few lines at this width, and in any face. " + juce::String (i));
    }
    auto c = conversation ("c1", "Bass", Intent::create, ids);
    // Made while the library's look-and-feel is still the default, so its bounds serve as the
    // expected ones.
    auto& reference = view (c, 400, 300);

    juce::LookAndFeel_V4 otherDefault;
    juce::LookAndFeel::setDefaultLookAndFeel (&otherDefault);
    {
        // The inner block makes sure this view and its parent are destroyed before the default is
        // switched back and the temporary look-and-feel goes away.
        vq::ConversationComponent late (*server, c);
        late.setSize (400, 300);
        juce::Component parent;
        // Set on the parent before the view is added, so the one change sent below already finds
        // the library's look-and-feel through it.
        parent.setLookAndFeel (&lookAndFeel);
        parent.addAndMakeVisible (late);
        late.sendLookAndFeelChange();

        ASSERT_EQ (late.roundComponents.size(), reference.roundComponents.size());
        for (size_t i = 0; i < late.roundComponents.size(); ++i)
            EXPECT_EQ (late.roundComponents[i]->getBounds(), reference.roundComponents[i]->getBounds()) << i;
        EXPECT_EQ (late.content.getHeight(), reference.content.getHeight());

        // Taken out of the parent first, so that clearing the parent's look-and-feel no longer
        // reaches the view.
        parent.removeChildComponent (&late);
        parent.setLookAndFeel (nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

TEST_F (RoundViews, APlaceholderFillsInItsBubbleInPlaceWhenItsRoundArrives)
{
    auto c = conversation ("c1", "Bass", Intent::create, { "not-yet" });
    auto& v = view (c);
    ASSERT_EQ (v.roundComponents.size(), 1u);
    // Kept as a plain pointer to show later that the same component was filled in and not replaced
    // by a new one.
    auto* roundView = v.roundComponents[0].get();
    EXPECT_FALSE (roundView->promptComponent.isVisible());
    EXPECT_EQ (roundView->descriptionComponent.getStatusMarkdown(), juce::String ("loading"));

    // Returns the very object the waiting view is listening to. All fields are filled before the
    // one change is sent, so the view never shows a half-read round.
    auto round = server->getRound ("not-yet", false);
    round->role = Role::assistant;
    round->parentId = "p";
    round->prompt = "fatter kick";
    round->settings = settingsOf (2.0);
    round->description = "Fatter.";
    round->sendChanged();

    EXPECT_EQ (v.roundComponents[0].get(), roundView);
    EXPECT_TRUE (roundView->promptComponent.isVisible());
    EXPECT_EQ (vq::MessageComponent::stripMarkup (roundView->promptComponent.getMarkupText()).trim(), juce::String ("fatter kick"));
    EXPECT_GT (roundView->promptComponent.getHeight(), 0);
    EXPECT_EQ (roundView->descriptionComponent.getY(), roundView->promptComponent.getBottom());
    EXPECT_EQ (roundView->descriptionComponent.getStatusMarkdown(), juce::String ("Fatter."));
    EXPECT_TRUE (roundView->descriptionComponent.selectButton.isVisible());
}

TEST_F (RoundViews, ThePromptBubbleIsTintedAtHalfOpacityOverTheWholeWidth)
{
    storedRound ("r1", Role::assistant, "fatter kick", settingsOf (0.0), "Fatter.");
    auto& v = view (conversation ("c1", "Bass", Intent::create, { "r1" }));
    auto& bubble = v.roundComponents[0]->promptComponent;
    const auto tint = lookAndFeel.findColour (vq::VqLookAndFeel::promptBackgroundColourId);
    const auto image = vquitest::paintOwn (bubble);

    // Both outermost columns and one further in, near the top edge: the tint has to reach the full
    // width with no rounded or inset side.
    for (const auto x : { 0, 20, bubble.getWidth() - 1 })
    {
        const auto pixel = image.getPixelAt (x, 2);
        EXPECT_EQ (pixel.getAlpha(), 0x80) << x;
        // Opacity was checked on its own, so both colours are made opaque before they are
        // compared. The tolerance of 3 allows for the rounding that colour values suffer when
        // stored at half opacity.
        EXPECT_TRUE (vquitest::nearColour (pixel.withAlpha ((juce::uint8) 0xff), tint.withAlpha ((juce::uint8) 0xff), 3)) << x;
    }
}

TEST_F (RoundViews, TheTreeGrowsWhileTheEngineIsBusyUnlessSwitchedOff)
{
    auto c = conversation ("c1", "Bass", Intent::create, {});
    auto& v = view (c);
    EXPECT_FALSE (v.viewport.animation.isActive());

    // The busy state is set for this conversation, and the animation has started or stopped by the
    // time the call returns.
    server->setBusy (c.get(), true);
    EXPECT_TRUE (v.viewport.animation.isActive());
    server->setBusy (c.get(), false);
    EXPECT_FALSE (v.viewport.animation.isActive());

    // Switched while the conversation is idle, so it is the next start of the animation that must
    // respect it. Afterwards busy is cleared and the switch put back to where it was.
    server->backgroundAnimationEnabled = false;
    server->setBusy (c.get(), true);
    EXPECT_FALSE (v.viewport.animation.isActive());
    server->setBusy (c.get(), false);
    server->backgroundAnimationEnabled = true;
}
} // namespace
