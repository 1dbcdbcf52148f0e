#include "libvq/AuthTestSupport.h"
#include "libvq/LoginTestSupport.h"

#include <algorithm>
#include <cmath>

// The sign-in panel over a real Auth whose state is set the way its own
// operations set it: the account line in every state, the layout, the
// environment strip and the painting.
namespace
{
using vqtest::Panel;

class LoginPanel : public vqtest::AuthTest
{
protected:
    void TearDown() override
    {
        if (auth != nullptr)
            auth->signingIn = false;

        auth.reset();
        AuthTest::TearDown();
    }

    std::shared_ptr<vq::Auth> auth = vqtest::makeAuth();
};

TEST_F (LoginPanel, AccountLineFollowsTheStateAndAnErrorWinsWithDismiss)
{
    Panel panel (*auth), other (*auth);

    EXPECT_EQ (panel.status(), "Sign in to your account to use V.Q.");
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("SIGN IN"));
    EXPECT_FALSE (panel.account().accountLink.isVisible());
    EXPECT_EQ (panel.account().accountLink.getText(), "go to my account");

    // Signed in: the text and no button at all.
    vqtest::install (*auth, vqtest::sessionJson ("ada", "access-1", vqtest::nowSeconds()));
    auth->sendSessionChanged();
    EXPECT_EQ (panel.status(), "Signed in");
    EXPECT_TRUE (panel.visibleButtons().isEmpty());

    // Signing out shows until the loop turns, SIGN OUT visible but disabled.
    auth->signOut (true);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingOutState);
    EXPECT_EQ (panel.status(), "Signing out...");
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("SIGN OUT (disabled)"));
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedOutState; }, 10000));
    EXPECT_EQ (panel.status(), "Sign in to your account to use V.Q.");
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("SIGN IN"));

    // An error in place of any state, with DISMISS only, in every panel.
    auth->error = "The login service could not be reached";
    auth->sendErrorChanged();

    for (auto* p : { &panel, &other })
    {
        EXPECT_EQ (p->status(), "The login service could not be reached");
        EXPECT_EQ (p->visibleButtons(), juce::StringArray ("DISMISS"));
    }

    // DISMISS empties the error in the Auth and every panel returns.
    panel.account().dismissButton.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->error.isEmpty(); }, 10000));

    for (auto* p : { &panel, &other })
    {
        EXPECT_EQ (p->status(), "Sign in to your account to use V.Q.");
        EXPECT_EQ (p->visibleButtons(), juce::StringArray ("SIGN IN"));
    }

    // Signing in (as a running browser sign-in shows it): CANCEL.
    auth->signingIn = true;
    auth->sendSessionChanged();
    EXPECT_EQ (panel.status(), "Signing in...");
    EXPECT_EQ (panel.visibleButtons(), juce::StringArray ("CANCEL"));
}

TEST_F (LoginPanel, LayoutAtEveryWidth)
{
    struct Case { int w, h, textWidth; };
    const Case cases[] = { { 400, 600, 368 }, { 431, 500, 399 }, { 432, 500, 400 }, { 500, 700, 400 }, { 900, 300, 400 },
                           { 500, 468, 400 }, { 300, 268, 268 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        Panel panel (*auth, c.w, c.h);
        auto& component = panel.component;

        EXPECT_EQ (component.logoArea, juce::Rectangle<int> ((c.w - 180) / 2, c.h / 3 - 98, 180, 60));
        EXPECT_EQ (component.textArea, juce::Rectangle<int> ((c.w - c.textWidth) / 2, c.h / 3 - 22, c.textWidth, 120));
        EXPECT_EQ (component.backgroundLogo.getBounds(), juce::Rectangle<int> ((c.w - 4 * c.w / 5) / 2, 0, 4 * c.w / 5, c.h));

        // The account line: the status text's height, 16 px, the 20 px
        // button row; centred vertically, the button 80 wide in the middle,
        // unless centred it would cover the introduction's lines (a low
        // panel, as in the window at its default size): then 12 px below them.
        auto& account = panel.account();
        const auto textHeight = account.statusLabel.getHeight();
        EXPECT_GT (textHeight, 5);

        juce::GlyphArrangement introduction;
        introduction.addFittedText (panel.lookAndFeel.getFont().withHeight (12.0f), vq::LoginComponent::introduction,
                                    (float) component.textArea.getX(), (float) component.textArea.getY(),
                                    (float) component.textArea.getWidth(), 120.0f, juce::Justification::centredTop, 10);
        const auto introductionBottom = (int) std::ceil (introduction.getBoundingBox (0, -1, true).getBottom());
        const auto centred = (c.h - (textHeight + 36)) / 2;
        const auto top = std::max (centred, introductionBottom + 12);

        EXPECT_EQ (account.getBounds(), juce::Rectangle<int> (0, top, c.w, textHeight + 36));
        EXPECT_GE (account.getY(), introductionBottom + 12);
        EXPECT_EQ (account.statusLabel.getBounds(), juce::Rectangle<int> (0, 0, c.w, textHeight));
        EXPECT_EQ (account.signInButton.getBounds(), juce::Rectangle<int> ((c.w - 80) / 2, textHeight + 16, 80, 20));
        EXPECT_EQ (account.dismissButton.getBounds(), account.signInButton.getBounds());
    }

    // The text's height is that of its glyphs, laid out as the label is:
    // a long error wraps and the line grows with it.
    Panel narrow (*auth, 200, 600);
    const auto oneLine = narrow.account().statusLabel.getHeight();
    auth->error = "Sign-in could not start: no thread for the sign-in listener, please try again later";
    auth->sendErrorChanged();
    EXPECT_GT (narrow.account().statusLabel.getHeight(), oneLine);

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (narrow.account().statusLabel.getFont(), auth->error, 0.0f, 0.0f, 200.0f, juce::Justification::centred);
    EXPECT_EQ (narrow.account().statusLabel.getHeight(), (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight()));
}

TEST_F (LoginPanel, EnvironmentStripOnlyOutsideProduction)
{
    {
        Panel panel (*auth, 500, 600);
        EXPECT_EQ (panel.component.environmentLabel.getParentComponent(), nullptr);
        const auto image = vquitest::paintAll (panel.component);
        EXPECT_EQ (vquitest::countPixels (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80; }), 0);
    }

    auto staging = vqtest::makeAuth ("staging");
    Panel panel (*staging, 500, 600);
    auto& label = panel.component.environmentLabel;
    EXPECT_EQ (label.getParentComponent(), &panel.component);
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getText(), "staging");
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 560, 500, 40));

    const auto image = vquitest::paintAll (panel.component);
    const auto red = vquitest::inkBounds (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80; });
    EXPECT_FALSE (red.isEmpty());
    EXPECT_GE (red.getY(), 560);
    EXPECT_NEAR (red.getCentreX(), 250, 3);
}

TEST_F (LoginPanel, PaintsLogoAndTextOnlyUnderTheLibraryLookAndFeel)
{
    Panel panel (*auth, 500, 600);
    auto& component = panel.component;
    const auto image = vquitest::paintOwn (component);

    // Background, the logo in its box in green, the introduction in its box.
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (5, 5), vq::VqLookAndFeel::DarkGrey));
    const auto notBackground = [] (juce::Colour c) { return c != vq::VqLookAndFeel::DarkGrey; };
    const auto logoInk = vquitest::inkBounds (image.getClippedImage (component.logoArea), notBackground);
    EXPECT_GT (logoInk.getWidth(), 160);
    EXPECT_GT (logoInk.getHeight(), 50);
    const auto textInk = vquitest::inkBounds (image.getClippedImage (component.textArea), notBackground);
    EXPECT_GT (textInk.getHeight(), 60);
    EXPECT_EQ (vquitest::inkBounds (image, notBackground),
               logoInk.translated (component.logoArea.getX(), component.logoArea.getY())
                   .getUnion (textInk.translated (component.textArea.getX(), component.textArea.getY())));

    // The logo is green at the top and darker at the bottom.
    const auto logoImage = image.getClippedImage (component.logoArea);
    const auto brightestInRows = [&logoImage] (int from, int to)
    {
        float most = 0.0f;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < logoImage.getWidth(); ++x)
                most = juce::jmax (most, logoImage.getPixelAt (x, y).getBrightness());
        return most;
    };
    EXPECT_GT (brightestInRows (0, 15), brightestInRows (45, 60) + 0.1f);

    // Under another look-and-feel only the background is painted.
    juce::LookAndFeel_V4 otherLookAndFeel;
    component.setLookAndFeel (&otherLookAndFeel);
    const auto plain = vquitest::paintOwn (component);
    const auto first = plain.getPixelAt (0, 0);
    EXPECT_EQ (first.getAlpha(), 255);
    EXPECT_EQ (vquitest::countPixels (plain, [first] (juce::Colour c) { return c != first; }), 0);
    component.setLookAndFeel (&panel.lookAndFeel);
}

TEST_F (LoginPanel, LeavesTheListenersWhenDestroyed)
{
    {
        Panel panel (*auth);
        EXPECT_EQ (auth->listeners.size(), 1);
    }

    EXPECT_EQ (auth->listeners.size(), 0);
    auth->sendSessionChanged();
    auth->sendErrorChanged();
}
} // namespace
