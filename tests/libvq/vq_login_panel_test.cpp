#include "libvq/AuthTestSupport.h"
#include "libvq/LoginTestSupport.h"
#include "libvq/ui/FittedText.h"
#include "platform/Clipboard.h"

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
    EXPECT_FALSE (panel.account().addressEditor.isVisible());

    // No browser could be started: the page's address, to be selected or
    // copied whole, above COPY and CANCEL; all of it inside the panel.
    const juce::String address = "http://127.0.0.1:9/login?client_id=client&response_type=code&code_challenge="
                                 "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG&code_challenge_method=S256&scope=email+openid"
                                 "&redirect_uri=http%3A%2F%2Flocalhost%3A49152&state=abcdefghijklmnopqrstuvwxyzABCDEFG0123456789";
    auth->manualSignInAddress = address;
    auth->sendSessionChanged();

    for (auto* p : { &panel, &other })
    {
        auto& account = p->account();
        EXPECT_EQ (p->status(), vq::LoginComponent::AccountComponent::manualAddressText);
        EXPECT_EQ (p->visibleButtons(), juce::StringArray ({ "COPY", "CANCEL" }));
        ASSERT_TRUE (account.addressEditor.isVisible());
        EXPECT_EQ (account.addressEditor.getText(), address);
        EXPECT_TRUE (account.addressEditor.isReadOnly());
        EXPECT_GT (account.addressEditor.getHeight(), 0);
        EXPECT_LE (account.addressEditor.getBottom(), account.copyAddressButton.getY());
        EXPECT_TRUE (p->component.getLocalBounds().contains (account.getBounds()));
        EXPECT_EQ (account.copyAddressButton.getY(), account.cancelButton.getY());
        EXPECT_LE (account.copyAddressButton.getRight(), account.cancelButton.getX());

        // Selectable: the whole address can be taken from the field.
        account.addressEditor.selectAll();
        EXPECT_EQ (account.addressEditor.getHighlightedText(), address);
    }

    juce::StringArray copies;
    const auto previous = Clipboard::setSink ([&copies] (const juce::String& text) { copies.add (text); });
    panel.account().copyAddressButton.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return ! copies.isEmpty(); }, 5000));
    Clipboard::setSink (previous);
    EXPECT_EQ (copies, juce::StringArray (address));

    auth->manualSignInAddress.clear();
    auth->signingIn = false;
    auth->sendSessionChanged();
}

// COPY says it copied, as the dataset page's copy does: "COPIED" for two
// seconds in place of its caption, then "COPY" again.
TEST_F (LoginPanel, CopyingTheAddressSaysCopiedForAMoment)
{
    Panel panel (*auth);
    auto& copy = panel.account().copyAddressButton;
    auth->signingIn = true;
    auth->manualSignInAddress = "http://127.0.0.1:9/login?client_id=client&state=abc";
    auth->sendSessionChanged();
    ASSERT_TRUE (copy.isVisible());

    // The caption as the button draws it.
    const auto caption = [&copy]
    {
        struct Captions : public vq::FittedText::Recorder
        {
            Captions() { vq::FittedText::setRecorder (this); }
            ~Captions() override { vq::FittedText::setRecorder (nullptr); }
            void textDrawn (const vq::FittedText::Drawn& d) override { texts.add (d.whole ? d.text : "<cut>"); }
            juce::StringArray texts;
        } captions;

        copy.createComponentSnapshot (copy.getLocalBounds());
        return captions.texts.joinIntoString ("|");
    };

    EXPECT_EQ (caption(), "COPY");

    juce::StringArray copies;
    const auto previous = Clipboard::setSink ([&copies] (const juce::String& text) { copies.add (text); });
    const auto start = juce::Time::getMillisecondCounter();
    copy.triggerClick();
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return ! copies.isEmpty(); }, 5000));
    EXPECT_EQ (copies, juce::StringArray (auth->manualSignInAddress));
    EXPECT_EQ (caption(), "COPIED");

    ASSERT_TRUE (vqtest::pumpUntil ([&] { return caption() == "COPY"; }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1990u);
    Clipboard::setSink (previous);

    auth->manualSignInAddress.clear();
    auth->signingIn = false;
    auth->sendSessionChanged();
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

        // The logo a third of the way down but never above the panel's
        // 8 px margin; the introduction 16 px under it, as high as its lines
        // at full size where the panel has the room.
        const auto font = panel.lookAndFeel.getFont().withHeight (12.0f);
        const auto need = vq::FittedText::wrappedHeight (vq::LoginComponent::introduction, font, (float) c.textWidth);
        const auto logoY = std::max (8, c.h / 3 - 98);
        EXPECT_EQ (component.logoArea.getX(), (c.w - 180) / 2);
        EXPECT_EQ (component.logoArea.getY(), logoY);
        EXPECT_EQ (component.logoArea.getWidth(), 180);
        EXPECT_LE (component.logoArea.getHeight(), 60);
        EXPECT_GE (component.logoArea.getHeight(), 30);
        EXPECT_EQ (component.textArea, juce::Rectangle<int> ((c.w - c.textWidth) / 2, component.logoArea.getBottom() + 16,
                                                             c.textWidth, component.textArea.getHeight()));
        EXPECT_LE (component.textArea.getHeight(), need);
        EXPECT_EQ (component.backgroundLogo.getBounds(), juce::Rectangle<int> ((c.w - 4 * c.w / 5) / 2, 0, 4 * c.w / 5, c.h));

        // The account line: the status text's height, 16 px, the 20 px
        // button row; centred vertically, the button 80 wide in the middle,
        // unless centred it would cover the introduction (a low panel, as in
        // the window at its default size): then 12 px below it. It always
        // ends inside the panel.
        auto& account = panel.account();
        const auto textHeight = account.statusLabel.getHeight();
        EXPECT_GT (textHeight, 5);

        const auto centred = (c.h - (textHeight + 36)) / 2;
        const auto top = std::max (centred, component.textArea.getBottom() + 12);

        EXPECT_EQ (account.getBounds(), juce::Rectangle<int> (0, top, c.w, textHeight + 36));
        EXPECT_LE (account.getBottom(), c.h);
        EXPECT_EQ (account.statusLabel.getBounds(), juce::Rectangle<int> (16, 0, c.w - 32, textHeight));
        EXPECT_EQ (account.signInButton.getBounds(), juce::Rectangle<int> ((c.w - 80) / 2, textHeight + 16, 80, 20));
        EXPECT_EQ (account.dismissButton.getBounds(), account.signInButton.getBounds());

        // Roomy panels show the whole introduction at full size.
        if (c.h >= 468)
            EXPECT_EQ (component.textArea.getHeight(), need);
    }

    // The text's height is that of its glyphs, laid out as the label is:
    // a long error wraps and the line grows with it.
    Panel narrow (*auth, 200, 600);
    const auto oneLine = narrow.account().statusLabel.getHeight();
    auth->error = "Sign-in could not start: no thread for the sign-in listener, please try again later";
    auth->sendErrorChanged();
    EXPECT_GT (narrow.account().statusLabel.getHeight(), oneLine);

    auto& label = narrow.account().statusLabel;
    const auto border = label.getLookAndFeel().getLabelBorderSize (label);
    const auto wrapped = vq::FittedText::wrappedHeight (auth->error, label.getLookAndFeel().getLabelFont (label),
                                                        (float) (200 - 32 - border.getLeftAndRight()));
    EXPECT_EQ (label.getHeight(), wrapped + border.getTopAndBottom());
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

// The panel's own painting with its introduction over it, and nothing of
// the account line or the background logo.
juce::Image paintPanelAndIntroduction (vq::LoginComponent& component)
{
    return vquitest::paintImage (component.getWidth(), component.getHeight(), [&component] (juce::Graphics& g)
    {
        component.paint (g);
        auto& introduction = component.introductionText;

        if (introduction.isVisible())
        {
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (introduction.getPosition());
            introduction.paintEntireComponent (g, true);
        }
    });
}

TEST_F (LoginPanel, PaintsLogoAndTextOnlyUnderTheLibraryLookAndFeel)
{
    Panel panel (*auth, 500, 600);
    auto& component = panel.component;
    const auto image = paintPanelAndIntroduction (component);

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
    const auto plain = paintPanelAndIntroduction (component);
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
