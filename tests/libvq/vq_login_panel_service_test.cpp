#include "libvq/BrowserStandIn.h"
#include "libvq/LoginTestSupport.h"
#include "libvq/SignInServiceSupport.h"
#include "support/TempFolder.h"

// The sign-in panel driving a real browser sign-in against the fake login
// service: its buttons start and cancel it, and its account line follows
// the Auth while a stand-in browser (first on PATH as xdg-open) opens the
// login page and follows the redirect back.
namespace
{
using vqtest::members;
using vqtest::Panel;

// Upper limit of each wait here. Running out fails the test, except in TearDown, which ignores the
// result.
constexpr int outcomeWaitMs = 30000;

class LoginPanelSignIn : public vqtest::SignInService
{
protected:
    void SetUp() override
    {
        // A fatal failure during set-up skips the test body but not TearDown, hence the null check
        // on auth there.
        SignInService::SetUp();
        ASSERT_TRUE (browser.isReady());
    }

    void TearDown() override
    {
        // A sign-in still waiting for the browser ends with the test.
        if (auth != nullptr && auth->getSessionState() == vq::Auth::signingInState)
        {
            auth->cancelSignIn();
            vqtest::pumpUntil ([this] { return auth->getSessionState() != vq::Auth::signingInState; }, outcomeWaitMs);
        }

        SignInService::TearDown();
    }

    int loginPageRequests() const
    {
        int count = 0;

        // Matching by prefix also counts a path that carries a query, such as /login?state=abc.
        for (const auto& request : service.requests())
            if (request["method"].toString() == "GET" && request["path"].toString().startsWith ("/login"))
                ++count;

        return count;
    }

    // Declared before browser, whose initialiser needs the folder; members are destroyed in
    // reverse, so the folder also outlives it.
    testsupport::TempFolder bin { "login-panel-browser" };
    vqtest::BrowserStandInOnPath browser { bin.get() };
};

TEST_F (LoginPanelSignIn, SignInButtonSignsInThroughTheBrowser)
{
    service.setRoute ("GET /login", members ({ { "login_page", members ({}) } }));
    Panel panel (*auth);

    panel.account().signInButton.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedInState; }, outcomeWaitMs)) << auth->error;

    EXPECT_EQ (panel.status(), "Signed in");
    EXPECT_TRUE (panel.visibleButtons().isEmpty());
    EXPECT_EQ (auth->error, "");
    EXPECT_EQ (loginPageRequests(), 1);
}

TEST_F (LoginPanelSignIn, CancelWhileTheBrowserWaitsReturnsToSignIn)
{
    // The login page takes its time, as a person signing in does.
    service.setRoute ("GET /login", members ({ { "login_page", members ({}) }, { "delay", 6 } }));
    Panel panel (*auth), other (*auth);

    panel.account().signInButton.triggerClick();
    // Waiting for the request, not just the state, makes the cancel fall while the page's reply is
    // still held back.
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return loginPageRequests() == 1; }, outcomeWaitMs));

    for (auto* p : { &panel, &other })
    {
        EXPECT_EQ (p->status(), "Signing in...");
        EXPECT_EQ (p->visibleButtons(), juce::StringArray ("CANCEL"));
    }

    const auto image = vquitest::paintAll (panel.component);
    auto& cancel = panel.account().cancelButton;
    // The image is in the panel's coordinates, so the button's area is converted before clipping.
    const auto cancelArea = panel.component.getLocalArea (&cancel, cancel.getLocalBounds());
    EXPECT_GT (vquitest::countPixels (image.getClippedImage (cancelArea), [] (juce::Colour c) { return c.getGreen() > 180; }), 20);

    panel.account().cancelButton.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedOutState; }, outcomeWaitMs));

    for (auto* p : { &panel, &other })
    {
        EXPECT_EQ (p->status(), "Sign in to your account to use V.Q.");
        EXPECT_EQ (p->visibleButtons(), juce::StringArray ("SIGN IN"));
    }

    // A cancel must not count as a failure: an error would replace SIGN IN with DISMISS.
    EXPECT_EQ (auth->error, "");
}

TEST_F (LoginPanelSignIn, AFailedSignInShowsItsErrorUntilDismissed)
{
    service.setRoute ("GET /login", members ({ { "login_page", members ({ { "outcome", "error" }, { "error", "access_denied" },
                                                                          { "error_description", "The user said no" } }) } }));
    Panel panel (*auth);

    panel.account().signInButton.triggerClick();
    // Signed out is also the state before the click is handled, so the state alone would end the
    // wait at once.
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedOutState && auth->error.isNotEmpty(); },
                                    outcomeWaitMs));

    EXPECT_EQ (panel.status(), auth->error);
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("DISMISS"));

    panel.account().dismissButton.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->error.isEmpty(); }, outcomeWaitMs));
    EXPECT_EQ (panel.status(), "Sign in to your account to use V.Q.");
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("SIGN IN"));
}
} // namespace
