#include "AssistantTestSupport.h"

#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

// The assistant's window as hosts drive it: through the built libvq.so.4
// from the host's own threads, where the library moves the work to its
// message thread ("vq::messages"), and, linked in, on the library's message
// thread itself (here the test's main thread), where it runs in place.
using testsupport::BuiltVqLibrary;
using namespace assistanttest;

namespace
{
// The first show builds the window, its fonts and its pictures on the
// library's thread, which takes many seconds on a loaded machine under the
// sanitizers. A wait ends as soon as what it waits for holds.
constexpr int deadlineMs = 30000;

// The assistant's window is the one top-level window of this process that
// is more than one of JUCE's 1 x 1 helper windows (other tests may show
// windows on the same display).
bool isAssistantWindow (const guitest::TopLevelWindow& window)
{
    return window.pid == (int) ::getpid() && window.bounds.getWidth() > 1 && window.bounds.getHeight() > 1;
}

// The assistant's window as the X server shows it, if it is mapped.
std::optional<guitest::TopLevelWindow> shownWindow()
{
    for (const auto& window : guitest::topLevelWindows())
        if (isAssistantWindow (window) && window.viewable)
            return window;

    return std::nullopt;
}

// For failure messages: every top-level window there is.
std::string describeWindows()
{
    juce::String text;

    for (const auto& window : guitest::topLevelWindows())
        text << "\"" << window.name << "\" " << window.bounds.toString() << (window.viewable ? " viewable" : "") << "; ";

    return text.toStdString();
}

bool anyAssistantWindow()
{
    for (const auto& window : guitest::topLevelWindows())
        if (isAssistantWindow (window))
            return true;

    return false;
}

// Opens and closes only when told, with a deadline.
struct Gate
{
    void wait() { vqtest::waitUntil ([this] { return open.load(); }, 20000); }
    std::atomic<bool> open { false };
};

class AssistantWindowThroughTheLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ignoreXErrors();
        api = BuiltVqLibrary::createApi ("http://127.0.0.1:9", "http://127.0.0.1:9");
        ASSERT_NE (api, nullptr);
        server = BuiltVqLibrary::createServer (api, "P", "", "{}", "", nullptr, testsupport::freeHostText, &client);
        ASSERT_NE (server, nullptr);
    }

    void TearDown() override
    {
        BuiltVqLibrary::releaseServer (server);
        BuiltVqLibrary::releaseApi (api);
        EXPECT_TRUE (vqtest::waitUntil ([] { return ! anyAssistantWindow(); }, deadlineMs));
    }

    vq::VqApi* api = nullptr;
    vq::AssistantServer* server = nullptr;
    testsupport::RecordingClient client;
};
} // namespace

TEST_F (AssistantWindowThroughTheLibrary, SetVisibleFromAHostThreadReturnsAtOnceAndRunsOnTheLibrarysThread)
{
    Gate gate;
    std::atomic<bool> visibleInCallback { false }, held { false };
    client.onVisibilityChanged = [&]
    {
        // The call is recorded before this runs: the test waits for what the
        // callback saw, published last, not for the record.
        visibleInCallback = server->isVisible();
        held = true;
        gate.wait();
    };

    EXPECT_FALSE (server->isVisible());

    // Returns while the library's thread is held inside the host's callback.
    server->setVisible (true);
    ASSERT_TRUE (vqtest::waitUntil ([&] { return held.load(); }, deadlineMs));
    EXPECT_EQ (client.count ("visibilityChanged"), 1u);
    gate.open = true;

    EXPECT_EQ (client.callsNamed ("visibilityChanged")[0].thread, "vq::messages");
    EXPECT_TRUE (visibleInCallback);
    EXPECT_TRUE (server->isVisible());
    ASSERT_TRUE (vqtest::waitUntil ([] { return shownWindow().has_value(); }, deadlineMs)) << describeWindows();

    // The window as the screen shows it, 500 x 500, for a look.
    // The window paints itself on the library's thread a moment after it
    // is mapped: its title bar is the part that is not black.
    juce::Image shot;
    EXPECT_TRUE (vqtest::waitUntil ([&]
    {
        shot = guitest::grabScreen (shownWindow()->bounds);

        for (int y = 0; y < shot.getHeight(); y += 2)
            for (int x = 0; x < shot.getWidth(); x += 2)
                if (shot.getPixelAt (x, y).getBrightness() > 0.2f)
                    return true;

        return false;
    }, deadlineMs));
    EXPECT_EQ (shot.getWidth(), 500);
    juce::File (CORVELL_SCREENSHOT_DIR).createDirectory();
    EXPECT_TRUE (guitest::savePng (shot, juce::File (CORVELL_SCREENSHOT_DIR).getChildFile ("assistant-window-shown.png")));

    server->setVisible (false);
    EXPECT_TRUE (vqtest::waitUntil ([&] { return client.count ("visibilityChanged") == 2; }, deadlineMs));
    EXPECT_FALSE (server->isVisible());
    EXPECT_TRUE (vqtest::waitUntil ([] { return ! shownWindow().has_value(); }, deadlineMs));
}

TEST_F (AssistantWindowThroughTheLibrary, InsideACallbackSetVisibleHasRunWhenItReturns)
{
    std::atomic<bool> hiddenOnReturn { false }, calledOnReturn { false }, outerReturned { false };
    std::atomic<int> depth { 0 };

    client.onVisibilityChanged = [&]
    {
        if (++depth == 1)
        {
            server->setVisible (false);
            hiddenOnReturn = ! server->isVisible();
            calledOnReturn = client.count ("visibilityChanged") == 2;

            // Last: the nested call is recorded before the lines above run,
            // so only this says that they have.
            outerReturned = true;
        }
    };

    server->setVisible (true);
    ASSERT_TRUE (vqtest::waitUntil ([&] { return outerReturned.load(); }, deadlineMs));
    EXPECT_TRUE (hiddenOnReturn);
    EXPECT_TRUE (calledOnReturn);
    EXPECT_EQ (client.count ("visibilityChanged"), 2u);
}

TEST_F (AssistantWindowThroughTheLibrary, BoundsGivenBeforeTheFirstShowApplyTheLast)
{
    server->setBounds (10, 20, 300, 310);
    server->setBounds (40, 50, 320, 330);
    server->setBounds (70, 80, 440, 450);
    server->setVisible (true);

    ASSERT_TRUE (vqtest::waitUntil ([] { return shownWindow().has_value(); }, deadlineMs)) << describeWindows();
    EXPECT_TRUE (vqtest::waitUntil ([] { return shownWindow()->bounds == juce::Rectangle<int> (70, 80, 440, 450); }, deadlineMs))
        << shownWindow()->bounds.toString();

    // Once there, the window moves at once.
    server->setBounds (100, 110, 400, 420);
    EXPECT_TRUE (vqtest::waitUntil ([] { return shownWindow()->bounds == juce::Rectangle<int> (100, 110, 400, 420); }, deadlineMs))
        << shownWindow()->bounds.toString();
}

TEST_F (AssistantWindowThroughTheLibrary, AReleaseWaitsForARunningCallbackAndThenNoCallComes)
{
    Gate gate;
    std::atomic<bool> callbackReturned { false };
    client.onVisibilityChanged = [&]
    {
        gate.wait();
        callbackReturned = true;
    };

    server->setVisible (true);
    ASSERT_TRUE (vqtest::waitUntil ([&] { return client.count ("visibilityChanged") == 1; }, deadlineMs));

    // Queued behind the running callback: it still runs, but calls nobody.
    server->setVisible (false);

    std::atomic<bool> released { false };
    std::thread releaser ([&]
    {
        BuiltVqLibrary::releaseServer (server);
        released = true;
    });

    // The release cannot pass the callback.
    EXPECT_FALSE (vqtest::waitUntil ([&] { return released.load(); }, 300));
    gate.open = true;
    releaser.join();
    server = nullptr;

    EXPECT_TRUE (callbackReturned);
    vqtest::waitUntil ([] { return false; }, 300);
    EXPECT_EQ (client.count ("visibilityChanged"), 1u);
}

TEST_F (AssistantWindowThroughTheLibrary, AReleaseFromAHostThreadRemovesTheWindow)
{
    server->setVisible (true);
    ASSERT_TRUE (vqtest::waitUntil ([] { return shownWindow().has_value(); }, deadlineMs)) << describeWindows();

    // The host waits briefly, and the window goes at once on a machine at
    // rest, within moments on a busy one.
    BuiltVqLibrary::releaseServer (server);
    server = nullptr;
    EXPECT_TRUE (vqtest::waitUntil ([] { return ! anyAssistantWindow(); }, deadlineMs)) << describeWindows();
}

//==============================================================================
// Linked in: the test's main thread is the library's message thread.
namespace
{
class AssistantWindowInPlace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ignoreXErrors();
        vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                     std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                                 {
                                                     return std::make_unique<vq::AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                                 });
        api = makeApi();
        server = makeServer (api.get(), &client);
        recorder = std::make_unique<EngineRecorder> (engine (server));
    }

    void TearDown() override
    {
        recorder.reset();
        server.reset();
        api.reset();
    }

    testsupport::RecordingClient client;
    ApiPointer api;
    ServerPointer server;
    std::unique_ptr<EngineRecorder> recorder;
};
} // namespace

TEST_F (AssistantWindowInPlace, AFirstHideStillBuildsTheWindowAndTellsEveryone)
{
    server->setVisible (false);

    // Ran before setVisible returned.
    ASSERT_NE (engine (server).window, nullptr);
    EXPECT_FALSE (engine (server).window->isVisible());
    EXPECT_EQ (client.count ("visibilityChanged"), 1u);
    EXPECT_EQ (recorder->events, juce::StringArray ({ "hidden" }));

    // The window's look-and-feel is everyone's while the window lives.
    EXPECT_EQ (&engine (server).window->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_NE (dynamic_cast<vq::VqLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    recorder.reset();
    server.reset();
    EXPECT_EQ (dynamic_cast<vq::VqLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (AssistantWindowInPlace, TheCloseButtonHidesTheSameWindowItShowsAgain)
{
    server->setVisible (true);
    auto* window = engine (server).window.get();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (server->isVisible());
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_EQ (window->getHeight(), 500);

    window->closeButtonPressed();
    EXPECT_FALSE (server->isVisible());
    EXPECT_EQ (client.count ("visibilityChanged"), 2u);
    EXPECT_EQ (recorder->events, juce::StringArray ({ "visible", "hidden" }));

    server->setVisible (true);
    EXPECT_EQ (engine (server).window.get(), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (server->isVisible());
}

TEST_F (AssistantWindowInPlace, BoundsWaitForTheWindow)
{
    server->setBounds (1, 2, 300, 301);
    server->setBounds (5, 6, 310, 311);
    EXPECT_EQ (engine (server).pendingBounds, juce::Rectangle<int> (5, 6, 310, 311));

    server->setVisible (true);
    EXPECT_EQ (engine (server).window->getBounds(), juce::Rectangle<int> (5, 6, 310, 311));
    EXPECT_FALSE (engine (server).pendingBounds.has_value());

    server->setBounds (7, 8, 320, 321);
    EXPECT_EQ (engine (server).window->getBounds(), juce::Rectangle<int> (7, 8, 320, 321));
}
