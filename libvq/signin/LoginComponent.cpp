#include "libvq/signin/LoginComponent.h"

#include "libvq/signin/AccountPage.h"
#include "libvq/ui/LogoDocument.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
LoginComponent::AccountComponent::AccountComponent (Auth& authToFollow)
    : auth (authToFollow),
      accountLink (accountPageUrl(), "go to my account")
{
    for (auto* label : { &statusLabel, static_cast<juce::Label*> (&accountLink) })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    }

    addAndMakeVisible (statusLabel);
    addChildComponent (accountLink);

    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
    {
        addChildComponent (*button);
        button->addListener (this);
    }

    update();
}

LoginComponent::AccountComponent::~AccountComponent()
{
    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->removeListener (this);
}

void LoginComponent::AccountComponent::update()
{
    // The link stays hidden: the account page is for those who are signed
    // in, and they never see this panel.
    accountLink.setVisible (false);

    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->setVisible (false);

    if (auth.error.isNotEmpty())
    {
        statusLabel.setText (auth.error, juce::dontSendNotification);
        dismissButton.setVisible (true);
        return;
    }

    switch (auth.getSessionState())
    {
        case Auth::signingInState:
            statusLabel.setText ("Signing in...", juce::dontSendNotification);
            cancelButton.setEnabled (true);
            cancelButton.setVisible (true);
            break;

        case Auth::signedInState:
            statusLabel.setText ("Signed in", juce::dontSendNotification);
            break;

        case Auth::signingOutState:
            statusLabel.setText ("Signing out...", juce::dontSendNotification);
            signOutButton.setEnabled (false);
            signOutButton.setVisible (true);
            break;

        default:
            statusLabel.setText ("Sign in to your account to use V.Q.", juce::dontSendNotification);
            signInButton.setVisible (true);
            break;
    }
}

int LoginComponent::AccountComponent::getTextHeight() const
{
    const auto text = statusLabel.getText();

    if (text.isEmpty())
        return 0;

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (statusLabel.getFont(), text, 0.0f, 0.0f, (float) getWidth(), statusLabel.getJustificationType());
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight());
}

int LoginComponent::AccountComponent::getContentHeight() const
{
    return getTextHeight() + (accountLink.isVisible() ? 52 : 16) + 20;
}

void LoginComponent::AccountComponent::resized()
{
    const auto w = getWidth();
    const auto textHeight = getTextHeight();

    statusLabel.setBounds (0, 0, w, textHeight);

    auto rowY = textHeight + 16;

    if (accountLink.isVisible())
    {
        accountLink.setBounds (0, textHeight + 16, w, 20);
        rowY = textHeight + 52;
    }

    // One place for all four: only one shows at a time.
    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->setBounds ((w - 80) / 2, rowY, 80, 20);
}

void LoginComponent::AccountComponent::buttonClicked (juce::Button* button)
{
    if (button == &signInButton)
    {
        auth.signIn();
    }
    else if (button == &signOutButton)
    {
        auth.signOut (true);
    }
    else if (button == &cancelButton)
    {
        auth.cancelSignIn();
    }
    else if (button == &dismissButton)
    {
        auth.error.clear();
        auth.sendErrorChanged();
    }
}

LoginComponent::LoginComponent (Auth& authToFollow)
    : auth (authToFollow), account (authToFollow)
{
    // Only the logo's periodic highlight shows, faintly, behind the text.
    backgroundLogo.setColour (VqLookAndFeel::logoColourId, juce::Colour (0x00000000));
    backgroundLogo.setAlpha (0.2f);

    addAndMakeVisible (backgroundLogo);
    addAndMakeVisible (account);

    if (auth.environment != "production")
    {
        environmentLabel.setText (auth.environment, juce::dontSendNotification);
        environmentLabel.setColour (juce::Label::textColourId, juce::Colours::red);
        environmentLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
        environmentLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (environmentLabel);
    }

    auth.addListener (this);
}

LoginComponent::~LoginComponent()
{
    auth.removeListener (this);
}

void LoginComponent::authSessionChanged()
{
    account.update();
    resized();
}

void LoginComponent::authErrorChanged()
{
    account.update();
    resized();
}

void LoginComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    backgroundLogo.setBounds ((w - 4 * w / 5) / 2, 0, 4 * w / 5, h);
    logoArea = { (w - 180) / 2, h / 3 - 98, 180, 60 };

    const auto textWidth = w < 432 ? w - 32 : 400;
    textArea = { (w - textWidth) / 2, h / 3 - 22, textWidth, 120 };

    // The account line's height follows its text at the panel's width.
    account.setBounds (0, account.getY(), w, account.getHeight());
    const auto accountHeight = account.getContentHeight();
    // Centred, unless that would put it over the introduction (a low panel,
    // such as the window's default 500 x 468 content): then just below it.
    account.setBounds (0, juce::jmax ((h - accountHeight) / 2, introductionBottom() + 12), w, accountHeight);
    account.resized();

    environmentLabel.setBounds (0, h - 40, w, 40);
}

// Where the introduction's last line ends, as paint draws it; the top of
// its area when the look-and-feel draws no text.
int LoginComponent::introductionBottom() const
{
    auto* lookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel());

    if (lookAndFeel == nullptr)
        return textArea.getY();

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (lookAndFeel->getFont().withHeight (12.0f), introduction,
                          (float) textArea.getX(), (float) textArea.getY(), (float) textArea.getWidth(), (float) textArea.getHeight(),
                          juce::Justification::centredTop, 10);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getBottom());
}

void LoginComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (VqLookAndFeel::loginBackgroundColourId));

    auto* lookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel());

    if (lookAndFeel == nullptr)
        return;

    if (! logoOutline.has_value())
        logoOutline = LogoDocument::createOutline();

    const auto outlineBounds = logoOutline->getBounds();

    if (! outlineBounds.isEmpty())
    {
        const auto box = logoArea.toFloat();
        const auto scale = juce::jmin (box.getWidth() / outlineBounds.getWidth(), box.getHeight() / outlineBounds.getHeight());
        const auto fitted = outlineBounds.withSize (outlineBounds.getWidth() * scale, outlineBounds.getHeight() * scale)
                                         .withCentre (box.getCentre());

        auto logo = *logoOutline;
        logo.applyTransform (juce::AffineTransform::translation (-outlineBounds.getX(), -outlineBounds.getY())
                                 .scaled (scale)
                                 .translated (fitted.getX(), fitted.getY()));

        const auto top = VqLookAndFeel::VqVintageGreen;
        const auto bottom = juce::Colour::fromRGBA ((juce::uint8) (top.getRed() * 0.625f), (juce::uint8) (top.getGreen() * 0.625f),
                                                    (juce::uint8) (top.getBlue() * 0.625f), top.getAlpha());

        // The gradient of the box, seen through the logo's shape: filled
        // into the shape directly, which JUCE does far faster than a clip to
        // it.
        g.setGradientFill (juce::ColourGradient::vertical (top, box.getY(), bottom, box.getBottom()));
        g.fillPath (logo);
    }

    g.setColour (VqLookAndFeel::VqVintageGreen.withAlpha ((juce::uint8) 0xcc));
    g.setFont (lookAndFeel->getFont().withHeight (12.0f));
    g.drawFittedText (introduction, textArea, juce::Justification::centredTop, 10);
}
} // namespace vq
