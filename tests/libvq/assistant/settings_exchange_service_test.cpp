/*
 * Puts both directions of the settings exchange under the test's control. A name given to
 * settingsChanged stays pending until drained() lets the message loop run, so a test decides which
 * reports share one drain. The outcome is read in two places: the description of the
 * conversation's local rounds, which lists the names, and the host's record of the settings it was
 * given. The last test alone reports from other threads, while the loop is running.
 */
#include "libvq/assistant/AssistantEngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <thread>

// The host's changes reported through settingsChanged, queued without
// locks and recorded on the message thread, and the selected round's
// settings pushed to the host.
namespace
{
using vqtest::AssistantEngine;
using vqtest::members;
using vqtest::pumpUntil;

class SettingsExchange : public AssistantEngine
{
protected:
    // A conversation on the service whose answer is selected.
    std::shared_ptr<vq::ClientConversation> answered()
    {
        // The answer is finished before a test begins: the request has been seen and the engine is
        // idle. What the host was given until then is forgotten, so that a test counts only what
        // its own changes apply.
        createServer();
        server->post ("glue");
        EXPECT_TRUE (waitForRequests ("POST", "/conversations/", 1));
        EXPECT_TRUE (pumpUntilIdle());
        host.forgetApplied();
        return server->selectedConversation;
    }

    // Runs the engine's drain as its timer does, until nothing is pending.
    void drained()
    {
        EXPECT_TRUE (pumpUntil ([this] { return ! server->settingsChangePending.load(); }, 20000));
    }

    // Ends in a line break, while the names after it are joined by line breaks with none at the
    // end. A round without a single name is therefore described by exactly this text.
    static juce::String heading() { return "*user modifications:*\n"; }
};

TEST_F (SettingsExchange, ReportedNamesAsTheyAreRecorded)
{
    struct Case
    {
        const char* name;
        std::function<void (vq::AssistantServer&)> report;
        juce::String description;
    };

    // The two sides of the limit on a name's length: 127 characters and the closing zero fill 128
    // bytes, and one character more is too many.
    const std::string longest (127, 'n');
    const std::string tooLong (128, 'm');
    std::vector<std::string> many;

    // More names than can wait for one drain: p0 to p255 are kept, and p256 to p299 are lost
    // without disturbing the earlier ones.
    for (int i = 0; i < 300; ++i)
        many.push_back ("p" + std::to_string (i));

    juce::StringArray first256;

    for (int i = 0; i < 256; ++i)
        first256.add (many[(size_t) i]);

    // Repeats are folded only when the names match exactly, so ten times gain gives one line,
    // while Gain and gain give two. A null name adds no line and does not keep the mix after it
    // from being recorded.
    const Case cases[] = {
        { "127 bytes", [&] (auto& s) { s.settingsChanged (longest.c_str()); }, heading() + juce::String (longest) },
        { "128 bytes: lost, yet an update runs", [&] (auto& s) { s.settingsChanged (tooLong.c_str()); }, heading() },
        { "300 names before the loop runs", [&] (auto& s) { for (const auto& n : many) s.settingsChanged (n.c_str()); },
          heading() + first256.joinIntoString ("\n") },
        { "ten repeats", [] (auto& s) { for (int i = 0; i < 10; ++i) s.settingsChanged ("gain"); }, heading() + "gain" },
        { "names differing in case", [] (auto& s) { s.settingsChanged ("Gain"); s.settingsChanged ("gain"); }, heading() + "Gain\ngain" },
        { "null", [] (auto& s) { s.settingsChanged (nullptr); s.settingsChanged ("mix"); }, heading() + "mix" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The conversation belongs to the server: it goes before the server does.
        {
            const auto conversation = answered();
            const auto roundsBefore = conversation->localRounds.size();

            // Nothing runs on the message thread in between: the test holds it.
            c.report (*server);
            drained();

            // One round for the whole drain, however many reports it took: the 300 names add a
            // single round, and so does the one name that was lost.
            ASSERT_EQ (conversation->localRounds.size(), roundsBefore + 1);
            const auto round = conversation->localRounds.back();
            EXPECT_EQ (round->role, vq::ClientRound::Role::user);
            EXPECT_EQ (round->description, c.description);
            EXPECT_EQ (conversation->selectedRoundId, round->id);

            // Its settings are the host's own, and go back to it.
            const auto applied = host.appliedSoFar();
            ASSERT_EQ (applied.size(), 1u);
            EXPECT_FALSE (applied[0].newConversation);
            EXPECT_EQ ((double) applied[0].settings["threshold"], -6.0);
        }

        // The next case makes a server of its own, so names and rounds of this case cannot show up
        // there.
        releaseServer();
    }
}

TEST_F (SettingsExchange, TwoDrainsAddToTheSelectedRound)
{
    const auto conversation = answered();
    server->settingsChanged ("gain");
    drained();
    // The second drain finds gain already listed and adds only mix, so the names stay in the order
    // in which they were first reported.
    server->settingsChanged ("mix");
    server->settingsChanged ("gain");
    drained();

    ASSERT_EQ (conversation->localRounds.size(), 1u);
    EXPECT_EQ (conversation->localRounds[0]->description, "*user modifications:*\ngain\nmix");

    // After the next answer a change makes a new round.
    server->post ("again");
    ASSERT_TRUE (pumpUntilIdle());
    // The answer has left no local rounds, so the next list starts under a new heading, without
    // gain and mix.
    ASSERT_TRUE (conversation->localRounds.empty());
    server->settingsChanged ("attack");
    drained();
    ASSERT_EQ (conversation->localRounds.size(), 1u);
    EXPECT_EQ (conversation->localRounds[0]->description, "*user modifications:*\nattack");
}

TEST_F (SettingsExchange, ChangesBeforeTheFirstPostOnlyChangeTheGreeting)
{
    service.setRoute ("GET /products/zstl/conversations", members ({ { "json", members ({ { "conversations", juce::Array<juce::var>() } }) } }));
    createServer();
    server->startNewConversation (false, {}, {}, true);
    const auto conversation = server->selectedConversation;
    EXPECT_EQ (conversation->localRounds[0]->description, vq::VqAssistantServer::WelcomeText);

    // The greeting is itself the conversation's one local round. A change swaps its text and sets
    // settingsModified, but gain is not listed and no second round appears.
    server->settingsChanged ("gain");
    drained();
    ASSERT_EQ (conversation->localRounds.size(), 1u);
    EXPECT_EQ (conversation->localRounds[0]->description, vq::VqAssistantServer::WelcomeTextModify);
    EXPECT_TRUE (server->settingsModified.load());
}

TEST_F (SettingsExchange, WhatTheHostReceivesForTheSelectedRound)
{
    struct Case
    {
        const char* name;
        juce::var settings;
        juce::var expected; // void: nothing applied
    };

    const auto array = juce::Array<juce::var> { juce::var (1), juce::var ("two") };

    // Objects and arrays reach the host unchanged. A bare number is replaced by the fallback
    // object, and void must cause no call at all, not a call with empty settings.
    const Case cases[] = {
        { "an object", members ({ { "ratio", 3 } }), members ({ { "ratio", 3 } }) },
        { "the number 3: the fallback", 3, members ({ { "threshold", -10 }, { "mode", "clean" } }) },
        { "an array", array, array },
        { "void: nothing", juce::var(), juce::var() },
    };

    createServer();
    const auto conversation = server->selectedConversation;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One server serves all the cases, so an apply left over from the case before would be
        // counted again.
        host.forgetApplied();
        auto round = vq::ClientRound::local (*server, vq::ClientRound::Role::user, {}, c.settings, "d");
        conversation->localRounds.push_back (round);
        conversation->selectRound (round->id);

        // Read without running the message loop: selectRound must have called the host by the time
        // it returns.
        const auto applied = host.appliedSoFar();

        if (c.expected.isVoid())
        {
            EXPECT_TRUE (applied.empty());
        }
        else
        {
            ASSERT_EQ (applied.size(), 1u);
            // Compared as JSON text, because two juce::var values holding objects are equal only
            // if they hold the same object, not if the contents match.
            EXPECT_EQ (juce::JSON::toString (applied[0].settings, true), juce::JSON::toString (c.expected, true));
        }
    }
}

TEST_F (SettingsExchange, ReportsDuringApplySettingsAreIgnoredAndAThrowingHostStillReports)
{
    const auto conversation = answered();

    // A host that reports its own changes while it applies, then throws.
    bool throwing = true;
    host.onApplySettings = [&]
    {
        server->settingsChanged ("inside");

        if (throwing)
            throw std::runtime_error ("host failed");
    };

    auto round = vq::ClientRound::local (*server, vq::ClientRound::Role::user, {}, members ({ { "ratio", 3 } }), "d");
    conversation->localRounds.push_back (round);
    conversation->selectRound (round->id);
    // The exception must not get out of selectRound, and the flag must be down again after it.
    // Left up, it would have the later report ignored as well.
    EXPECT_FALSE (server->applyingSettings.load());
    EXPECT_FALSE (server->settingsChangePending.load()) << "the report inside applySettings triggered nothing";

    throwing = false;
    // A drain applies settings to the host too, so with the callback still in place the next one
    // would report from inside again.
    host.onApplySettings = nullptr;
    server->settingsChanged ("after");
    drained();
    EXPECT_EQ (conversation->localRounds.back()->description, "*user modifications:*\nafter");
}

TEST_F (SettingsExchange, ManyWritersAtOnce)
{
    const auto conversation = answered();
    // Together 80000 reports, far more than can wait at once, so some may be lost. The test
    // therefore does not ask for all eight names, only for no heap use, no name twice and a ring
    // that still works afterwards.
    constexpr int writers = 8;
    constexpr int reports = 10000;

    std::atomic<bool> go { false };
    std::atomic<size_t> heapOperations { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < writers; ++t)
    {
        threads.emplace_back ([&, t]
        {
            // Built before the counter starts, so that the name's own memory is not counted
            // against settingsChanged.
            const std::string name = "param-" + std::to_string (t);

            while (! go.load())
                std::this_thread::yield();

            testsupport::AllocationCounter counter;

            for (int i = 0; i < reports; ++i)
                server->settingsChanged (name.c_str());

            heapOperations += counter.count();
        });
    }

    go = true;

    // The message thread drains while they write.
    pumpUntil ([&] { return server->settingsChangeRing.getWriteCount() >= 256 * 4; }, 20000);

    // Joined before the last drain: a writer still running could raise the pending flag again just
    // after it was seen down.
    for (auto& thread : threads)
        thread.join();

    drained();
    EXPECT_EQ (heapOperations.load(), 0u);

    // A name reported now reaches the round at a later drain.
    server->settingsChanged ("last");
    ASSERT_TRUE (pumpUntil ([&] { return conversation->localRounds.back()->description.endsWith ("\nlast"); }, 20000));
    // Equal counts mean that each entry written was also read, with none left stuck by the
    // writers' contention.
    EXPECT_EQ (server->settingsChangeRing.getReadCount(), server->settingsChangeRing.getWriteCount());

    // The heading is one of these lines and counts once on both sides of the comparison.
    const auto names = juce::StringArray::fromLines (conversation->localRounds.back()->description);
    EXPECT_EQ (names.size(), (int) std::set<juce::String> (names.begin(), names.end()).size()) << "each name once";
}
} // namespace
