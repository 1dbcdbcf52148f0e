#include "libvq/signin/LoginComponent.h"

#include "libvq/signin/AccountPage.h"
#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/FittedText.h"
#include "libvq/ui/LogoDocument.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "platform/Clipboard.h"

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

    for (auto* button : allButtons())
    {
        addChildComponent (*button);
        button->addListener (this);
    }

    addressEditor.setReadOnly (true);
    addressEditor.setMultiLine (true, true);
    addressEditor.setScrollbarsShown (true);
    addressEditor.setScrollBarThickness (addressScrollBarThickness);
    addressEditor.setCaretVisible (false);
    addressEditor.setPopupMenuEnabled (true);
    addChildComponent (addressEditor);

    update();
}

LoginComponent::AccountComponent::~AccountComponent()
{
    for (auto* button : allButtons())
        button->removeListener (this);
}

void LoginComponent::AccountComponent::update()
{
    // The link stays hidden: the account page is for those who are signed
    // in, and they never see this panel.
    accountLink.setVisible (false);

    for (auto* button : allButtons())
        button->setVisible (false);

    const auto manual = auth.error.isEmpty() && auth.getSessionState() == Auth::signingInState
                        && auth.manualSignInAddress.isNotEmpty();
    addressEditor.setVisible (manual);
    copyAddressButton.setVisible (manual);

    if (manual && addressEditor.getText() != auth.manualSignInAddress)
        addressEditor.setText (auth.manualSignInAddress, false);

    if (auth.error.isNotEmpty())
    {
        statusLabel.setText (auth.error, juce::dontSendNotification);
        dismissButton.setVisible (true);
        return;
    }

    switch (auth.getSessionState())
    {
        case Auth::signingInState:
            statusLabel.setText (manual ? manualAddressText : "Signing in...", juce::dontSendNotification);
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

std::array<juce::TextButton*, 5> LoginComponent::AccountComponent::allButtons()
{
    return { &signInButton, &signOutButton, &cancelButton, &dismissButton, &copyAddressButton };
}

juce::Font LoginComponent::AccountComponent::textFont() const
{
    auto& lookAndFeel = const_cast<AccountComponent*> (this)->getLookAndFeel();
    return lookAndFeel.getLabelFont (const_cast<juce::Label&> (statusLabel));
}

// The status text wrapped to the line's width, as the label draws it.
int LoginComponent::AccountComponent::getTextHeight() const
{
    const auto border = const_cast<AccountComponent*> (this)->getLookAndFeel()
                            .getLabelBorderSize (const_cast<juce::Label&> (statusLabel));
    const auto width = (float) (getWidth() - 2 * sideMargin - border.getLeftAndRight());
    const auto height = FittedText::wrappedHeight (statusLabel.getText(), textFont(), width);
    return height == 0 ? 0 : height + border.getTopAndBottom();
}

int LoginComponent::AccountComponent::getAddressHeight() const
{
    if (! addressEditor.isVisible())
        return 0;

    const auto width = (float) (getWidth() - 2 * sideMargin - addressEditor.getLeftIndent() - 8);
    const auto text = FittedText::wrappedHeight (addressEditor.getText(), addressEditor.getFont(), width);
    return juce::jmin (maxAddressHeight, text + 2 * addressEditor.getTopIndent());
}

int LoginComponent::AccountComponent::getContentHeight() const
{
    const auto address = getAddressHeight();
    return getTextHeight() + (accountLink.isVisible() ? 52 : 16) + (address > 0 ? address + 12 : 0) + 20;
}

void LoginComponent::AccountComponent::resized()
{
    const auto w = getWidth();
    const auto textHeight = getTextHeight();
    const auto lineWidth = juce::jmax (0, w - 2 * sideMargin);

    statusLabel.setBounds (sideMargin, 0, lineWidth, textHeight);

    auto rowY = textHeight + 16;

    if (accountLink.isVisible())
    {
        accountLink.setBounds (0, textHeight + 16, w, 20);
        rowY = textHeight + 52;
    }

    if (const auto addressHeight = getAddressHeight(); addressHeight > 0)
    {
        addressEditor.setBounds (sideMargin, rowY, lineWidth, addressHeight);
        rowY += addressHeight + 12;
    }

    // One place for all four: only one shows at a time. Beside the copy
    // button, the one that shows moves right.
    const auto buttonsWidth = copyAddressButton.isVisible() ? 176 : 80;
    const auto left = (w - buttonsWidth) / 2;
    copyAddressButton.setBounds (left, rowY, 80, 20);

    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->setBounds (left + buttonsWidth - 80, rowY, 80, 20);
}

void LoginComponent::AccountComponent::lookAndFeelChanged()
{
    if (auto* lookAndFeel = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel()))
    {
        addressEditor.setFont (lookAndFeel->getFont().withHeight (12.0f));
        addressEditor.applyFontToAllText (addressEditor.getFont());
    }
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
    else if (button == &copyAddressButton)
    {
        Clipboard::copyText (auth.manualSignInAddress);
        copyAddressButton.showCopied();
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
    introductionText.setText (introduction);
    introductionText.setJustification (juce::Justification::centredTop);
    introductionText.setTextColour (VqLookAndFeel::VqVintageGreen.withAlpha ((juce::uint8) 0xcc));
    addChildComponent (introductionText);
    addAndMakeVisible (account);

    if (auth.environment != "production")
    {
        environmentLabel.setText (auth.environment, juce::dontSendNotification);
        environmentLabel.setColour (juce::Label::textColourId, juce::Colours::red);
        environmentLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
        environmentLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (environmentLabel);
    }

    // The introduction's face, should no look-and-feel change come before
    // the panel is first shown.
    lookAndFeelChanged();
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

    const auto textWidth = w < 432 ? w - 32 : 400;

    // The account line's height follows its text at the panel's width.
    account.setBounds (0, account.getY(), w, account.getHeight());
    const auto accountHeight = account.getContentHeight();

    // The logo a third of the way down, the introduction under it, the
    // account line centred or else just below the introduction. A low panel
    // (the window's minimum) gives up the logo's room above it first, then
    // some of the logo's size, then the introduction's size: nothing is
    // cut at an edge or by the account line.
    const auto introductionNeed = introductionHeight (textWidth);
    auto logoHeight = 60;
    auto logoY = juce::jmax (margin, h / 3 - 98);
    const auto spare = [&] { return h - margin - accountHeight - 12 - (logoY + logoHeight + 16) - introductionNeed; };

    if (spare() < 0)
        logoHeight = juce::jmax (minimumLogoHeight, logoHeight + spare());

    const auto textY = logoY + logoHeight + 16;
    const auto introduction = juce::jlimit (0, introductionNeed, h - margin - accountHeight - 12 - textY);

    const auto previousLogoArea = logoArea;
    logoArea = { (w - 180) / 2, logoY, 180, logoHeight };

    // The logo is drawn by the panel itself, not by a child whose move
    // would repaint where it was: when the account line's text changes its
    // height on a low panel, the logo grows or shrinks, and the pixels of
    // its old size would stay on screen until something else drew over
    // them. A pixel of room for the edges' smoothing.
    if (logoArea != previousLogoArea)
        repaint (logoArea.getUnion (previousLogoArea).expanded (2));
    textArea = { (w - textWidth) / 2, textY, textWidth, introduction };
    introductionText.setBounds (textArea);

    account.setBounds (0, juce::jmax ((h - accountHeight) / 2, textArea.getBottom() + 12), w, accountHeight);
    account.resized();

    environmentLabel.setBounds (0, h - 40, w, 40);
}

// The introduction's height at full size, wrapped to `width`; the
// look-and-feel's label face, which paint draws it in.
int LoginComponent::introductionHeight (int width) const
{
    auto* lookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel());

    if (lookAndFeel == nullptr)
        return 0;

    return FittedText::wrappedHeight (introduction, lookAndFeel->getFont().withHeight (12.0f), (float) width);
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
}

// The introduction in the look-and-feel's label face; under any other
// look-and-feel the panel shows its background only.
void LoginComponent::lookAndFeelChanged()
{
    auto* lookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel());
    introductionText.setVisible (lookAndFeel != nullptr);

    if (lookAndFeel != nullptr)
        introductionText.setFont (lookAndFeel->getFont().withHeight (12.0f));

    resized();
}
} // namespace vq
