// The sign-in panel on the screen as a user sees it: the built libvq.so.4
// driven by a host through its C functions, its window under a real window
// manager (openbox on the test's own X server), clicked with the pointer and
// read back from the screen. What the screen shows after each step must be
// what a fresh paint of the same state shows (the window hidden and shown
// again); a part of the panel left unpainted by a change of layout stays on
// the screen until something else happens to draw over it.

#include "AssistantTestSupport.h"
#include "XWindowState.h"

#include "libvq/BrowserStandIn.h"
#include "tests/support/FakeService.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace
{
using testsupport::BuiltVqLibrary;

xstate::WindowManager& windowManager()
{
    static xstate::WindowManager manager;
    return manager;
}

// The assistant's window as the window manager shows it: this process's one
// managed, mapped window.
std::optional<juce::Rectangle<int>> assistantWindow()
{
    const auto bounds = xstate::managedWindowOfProcess ((int) ::getpid());
    return bounds.isEmpty() ? std::nullopt : std::optional<juce::Rectangle<int>> (bounds);
}

void sleepFor (int milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

// The panel below the window's title bar (whose logo shows activity).
juce::Rectangle<int> panelOf (juce::Rectangle<int> window)
{
    constexpr int titleBarHeight = 32;
    return window.withTrimmedTop (titleBarHeight);
}

// The lowest button of the panel, found on the screen: the sign-in panel's
// one button (80 x 20, outlined in the panel's green) sits below its texts,
// so the lowest row with a long green run is its bottom edge. Its centre.
std::optional<juce::Point<int>> lowestButtonCentre (const juce::Image& panel, juce::Point<int> origin)
{
    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 90 && c.getGreen() > c.getRed() + 25 && c.getGreen() > c.getBlue() + 25; };

    for (int y = panel.getHeight() - 1; y >= 20; --y)
    {
        int run = 0, longest = 0, end = 0;

        for (int x = 0; x < panel.getWidth(); ++x)
        {
            run = isGreen (panel.getPixelAt (x, y)) ? run + 1 : 0;

            if (run > longest)
            {
                longest = run;
                end = x;
            }
        }

        if (longest >= 60)
            return origin + juce::Point<int> (end - longest / 2, y - 9);
    }

    return std::nullopt;
}

// The pixels that differ, leaving out the window's resize corner at the
// bottom right, which is drawn brighter while the window is the active one
// (it is after a click, and may not be after it is shown again).
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();

    const juce::Rectangle<int> corner (a.getWidth() - 20, a.getHeight() - 20, 20, 20);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! corner.contains (x, y) && a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++differing;

    return differing;
}

class SignInPanelOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ASSERT_TRUE (windowManager().isRunning());
        guitest::ignoreXErrors();
        ASSERT_TRUE (browser.isReady());
        ASSERT_TRUE (service.isRunning());

        // The login page sends the browser back with a refusal.
        auto page = juce::var (new juce::DynamicObject());
        page.getDynamicObject()->setProperty ("outcome", "error");
        page.getDynamicObject()->setProperty ("error", "access_denied");
        page.getDynamicObject()->setProperty ("error_description", "The user refused to sign in");
        service.setRoute ("GET /login", testsupport::FakeService::behaviour ({ { "login_page", page } }));

        const auto base = service.baseUrl();
        api = BuiltVqLibrary::createApi (base, base, "production", base);
        ASSERT_NE (api, nullptr);
        server = BuiltVqLibrary::createServer (api, "P", "", "{}", "", nullptr, testsupport::freeHostText, &client);
        ASSERT_NE (server, nullptr);
    }

    void TearDown() override
    {
        BuiltVqLibrary::releaseServer (server);
        BuiltVqLibrary::releaseApi (api);
    }

    // The panel as the screen shows it now.
    juce::Image grabPanel() const
    {
        const auto window = assistantWindow();
        return window.has_value() ? guitest::grabScreen (panelOf (*window)) : juce::Image();
    }

    // The panel as a fresh paint of the same state shows it: the window
    // hidden and shown again, once the screen holds still.
    juce::Image freshPanel()
    {
        server->setVisible (false);
        EXPECT_TRUE (vqtest::waitUntil ([] { return ! assistantWindow().has_value(); }, 10000));
        server->setVisible (true);
        EXPECT_TRUE (vqtest::waitUntil ([] { return assistantWindow().has_value(); }, 10000));
        return settledPanel();
    }

    juce::Image settledPanel() const
    {
        juce::Image last;
        vqtest::waitUntil ([&]
        {
            sleepFor (150);
            auto now = grabPanel();
            const bool still = last.isValid() && now.isValid() && differingPixels (now, last) == 0;
            last = now;
            return still;
        }, 10000);
        return last;
    }

    bool click (juce::Point<int> where)
    {
        // Made once the test's X server is up: it connects to $DISPLAY.
        static guitest::XTestInput input;

        if (! input.isAvailable())
            return false;

        // As a hand does: the pointer comes to rest before the press.
        input.moveToScreen (where);
        sleepFor (200);
        input.press (guitest::XTestInput::left);
        sleepFor (50);
        input.release (guitest::XTestInput::left);
        return true;
    }

    std::optional<juce::Point<int>> lowestButton() const
    {
        const auto window = assistantWindow();
        return window.has_value() ? lowestButtonCentre (grabPanel(), panelOf (*window).getPosition()) : std::nullopt;
    }

    testsupport::FakeService service;
    testsupport::TempFolder bin { "vq-panel-browser" };
    vqtest::BrowserStandInOnPath browser { bin.get() };
    testsupport::RecordingClient client;
    vq::VqApi* api = nullptr;
    vq::AssistantServer* server = nullptr;
};
} // namespace

// The window at its smallest, where the panel's layout gives up room as the
// account line's text grows (an error is longer than the invitation): after
// DISMISS the screen shows the panel as it is, not the logo of the error's
// layout behind the logo of the new one.
TEST_F (SignInPanelOnScreen, AfterDismissTheScreenShowsAFreshPaintAtTheSmallestSize)
{
    server->setBounds (120, 120, 300, 300);
    server->setVisible (true);
    ASSERT_TRUE (vqtest::waitUntil ([] { return assistantWindow().has_value(); }, 20000));
    ASSERT_EQ (assistantWindow()->getWidth(), 300);

    // The panel's background logo sweeps a highlight across itself for the
    // first 5 s of every 30 s after it is shown; the steps below run in
    // the still part of that cycle.
    sleepFor (5500);
    const auto shownAt = std::chrono::steady_clock::now();

    const juce::File screenshots (CORVELL_SCREENSHOT_DIR);
    screenshots.createDirectory();
    const auto signedOut = settledPanel();
    guitest::savePng (signedOut, screenshots.getChildFile ("signin-panel-300-signed-out.png"));

    const auto signIn = lowestButton();
    ASSERT_TRUE (signIn.has_value()) << "no SIGN IN on the screen";
    ASSERT_TRUE (click (*signIn));

    // The refusal comes back through the browser: the panel shows it, with
    // DISMISS, and holds still.
    const auto beforeError = grabPanel();
    const auto changed = vqtest::waitUntil ([&] { return differingPixels (grabPanel(), beforeError) > 0; }, 20000);
    guitest::savePng (grabPanel(), screenshots.getChildFile ("signin-panel-300-after-sign-in.png"));
    ASSERT_TRUE (changed) << "clicked at " << signIn->toString() << " in " << assistantWindow()->toString() << "; "
                          << service.requests().size() << " requests";
    const auto errorShown = settledPanel();
    const auto dismiss = lowestButton();
    ASSERT_TRUE (dismiss.has_value()) << "no DISMISS on the screen";
    ASSERT_TRUE (click (*dismiss));

    // A user sees the change within 100 ms. A sanitizer build runs many
    // times slower than the shipped library and is given a second; the
    // fault this catches lasted until the window was next hidden.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    sleepFor (1000);
#else
    sleepFor (100);
#endif
    const auto afterDismiss = grabPanel();
    const auto fresh = freshPanel();

    // All of it within the logo's still part of its cycle.
    ASSERT_LT (std::chrono::steady_clock::now() - shownAt, std::chrono::seconds (24)) << "too slow to compare";

    guitest::savePng (errorShown, screenshots.getChildFile ("signin-panel-300-error.png"));
    guitest::savePng (afterDismiss, screenshots.getChildFile ("signin-panel-300-after-dismiss.png"));
    guitest::savePng (fresh, screenshots.getChildFile ("signin-panel-300-fresh.png"));

    EXPECT_GT (differingPixels (errorShown, fresh), 0) << "DISMISS changed nothing on the screen";
    EXPECT_EQ (differingPixels (afterDismiss, fresh), 0);
}
