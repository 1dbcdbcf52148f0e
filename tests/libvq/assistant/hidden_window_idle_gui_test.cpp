#include "libvq/api/VqDataDirectory.h"
#include "libvq/assistant/AssistantEngineTestSupport.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "support/MessageLoopWakeUps.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

#include <thread>

// A hidden assistant costs nothing: signed in, its window made and hidden
// again, nothing reported, the library runs no timer and posts nothing (the
// session file's folder is watched, not polled; the settings drain waits for
// a report; the logo and the always-on-top rule wait for the window). A
// change the host reports still reaches the round on the loop's next turn.

namespace
{
using vqtest::AssistantEngine;
using vqtest::pumpUntil;
using testsupport::runOneTurn;
using testsupport::sleepsOfThreadsNamed;
using testsupport::wakeUpsWithWorkOver;

// What follows activity and then stops: the settings file saved a few
// seconds after a change, the session file looked at again.
constexpr int settleMs = 4000;

class HiddenAssistant : public AssistantEngine
{
protected:
    void SetUp() override
    {
        // An X server of its own, before anything opens the display: on a
        // shared one, other programs' windows coming and going send this
        // process events, which are work, not a timer.
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();

        AssistantEngine::SetUp();

        // Signed in, the session file's folder is there to be watched (the
        // session file's poll finds it and hands over to the watch).
        vq::VqDataDirectory::get().createDirectory();

        // The window the built library makes.
        vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                     std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                                 {
                                                     return std::make_unique<vq::AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                                 });
    }

    void showThenHide()
    {
        server->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return server->isVisible(); }, 10000));
        pumpUntil ([] { return false; }, 500);
        server->setVisible (false);
        ASSERT_TRUE (pumpUntil ([this] { return ! server->isVisible(); }, 10000));
    }
};
} // namespace

TEST_F (HiddenAssistant, NothingFiresOverTwoSecondsAndAReportedChangeStillMakesItsRound)
{
    createServer();
    server->post ("glue");
    ASSERT_TRUE (waitForRequests ("POST", "/conversations/", 1));
    ASSERT_TRUE (pumpUntilIdle());
    const auto conversation = server->selectedConversation;
    ASSERT_NE (conversation, nullptr);

    showThenHide();

    // Start-up and the window's last frames are not what is measured.
    wakeUpsWithWorkOver (settleMs);
    EXPECT_EQ (wakeUpsWithWorkOver (2000), 0);

    // Reported on another thread, as a host's audio thread does: recorded
    // on the loop's next turn, with no timer to wait for.
    const auto roundsBefore = conversation->localRounds.size();
    std::thread audio ([this] { server->settingsChanged ("threshold"); });
    audio.join();
    runOneTurn();

    ASSERT_EQ (conversation->localRounds.size(), roundsBefore + 1);
    EXPECT_EQ (conversation->localRounds.back()->description, "*user modifications:*\nthreshold");

    // And quiet again once the round has gone out.
    ASSERT_TRUE (pumpUntilIdle());
    wakeUpsWithWorkOver (settleMs);
    EXPECT_EQ (wakeUpsWithWorkOver (2000), 0);
}

// Signed out on a machine where no instance ever ran: no data folder, nor
// the folder above it. The library still looks at nothing while nothing
// changes (the nearest folder that exists is watched), and JUCE's timer
// thread, with no timer of the library's to count down, sleeps throughout.
TEST_F (HiddenAssistant, SignedOutWithNoDataFolderNothingWakesNotEvenTheTimerThread)
{
    api->auth->signOut (false);
    ASSERT_TRUE (pumpUntil ([this] { return api->auth->getSessionState() == vq::Auth::signedOutState; }, 10000));
    ASSERT_TRUE (vq::VqDataDirectory::get().getParentDirectory().deleteRecursively());

    createServer();
    showThenHide();

    wakeUpsWithWorkOver (settleMs);
    const auto timerSleepsBefore = sleepsOfThreadsNamed ("JUCE Timer");

    // Longer than the session file's poll would wait.
    EXPECT_EQ (wakeUpsWithWorkOver (vq::Auth::filePollIntervalMs + 1000), 0);

    const auto timerSleeps = sleepsOfThreadsNamed ("JUCE Timer") - timerSleepsBefore;
    EXPECT_LE (timerSleeps, 1) << "the timer thread woke " << timerSleeps << " times";
}
