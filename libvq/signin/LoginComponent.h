#pragma once

#include "libvq/signin/Auth.h"
#include "libvq/ui/AnimatedLogo.h"
#include "libvq/ui/CopyTextButton.h"
#include "libvq/ui/HyperlinkLabel.h"
#include "libvq/ui/ScrollingText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace vq
{
// What the assistant window shows while nobody is signed in: a dark panel
// with the logo, a short introduction and an account line that says what
// the sign-in is doing and offers the one button that makes sense then.
// It follows the Auth it is given, which outlives it.
class LoginComponent : public juce::Component,
                       public Auth::Listener
{
public:
    // The account line: a status text and one of four buttons.
    class AccountComponent : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        explicit AccountComponent (Auth& auth);
        ~AccountComponent() override;

        // Shows the error (with DISMISS) or the state's text and button.
        void update();

        void resized() override;
        void lookAndFeelChanged() override;
        void buttonClicked (juce::Button*) override;

        // The bottom edge of the button row at this width.
        int getContentHeight() const;

        Auth& auth;
        juce::Label statusLabel;
        HyperlinkLabel accountLink;
        juce::TextButton signInButton { "SIGN IN" };
        juce::TextButton signOutButton { "SIGN OUT" };
        juce::TextButton cancelButton { "CANCEL" };
        juce::TextButton dismissButton { "DISMISS" };

        // The sign-in page's address while no browser could be started:
        // selectable, scrolled when it is taller than its field, and copied
        // whole by copyAddressButton.
        juce::TextEditor addressEditor;
        CopyTextButton copyAddressButton;

        static constexpr const char* manualAddressText =
            "Your web browser could not be started. Open this address in a browser to sign in:";
        static constexpr int sideMargin = 16;
        static constexpr int maxAddressHeight = 52;
        static constexpr int addressScrollBarThickness = 8;

    private:
        std::array<juce::TextButton*, 5> allButtons();
        int getTextHeight() const;
        int getAddressHeight() const;
        juce::Font textFont() const;

        JUCE_DECLARE_NON_COPYABLE (AccountComponent)
    };

    explicit LoginComponent (Auth& auth);
    ~LoginComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    void authSessionChanged() override;
    void authErrorChanged() override;

    static constexpr const char* introduction =
        "V.Q. is a human language interface for music production.\n\n"
        "A tool that allows you to control VST, AU, and AAX plug-ins naturally in the language you already know.\n\n"
        "Helping people of all skill levels produce music in an engaging way with real, professional, tools.";

    Auth& auth;
    AccountComponent account;
    AnimatedLogo backgroundLogo;
    juce::Label environmentLabel;
    // The introduction, in textArea: made smaller on a low panel, and
    // scrolled once it would be smaller than a person reads.
    ScrollingText introductionText;
    juce::Rectangle<int> textArea;
    juce::Rectangle<int> logoArea;

    static constexpr int margin = 8;
    static constexpr int minimumLogoHeight = 30;

private:
    int introductionHeight (int width) const;

    // The logo's outline, parsed at the first paint that needs it; the
    // background logo repaints the panel 30 times a second.
    std::optional<juce::Path> logoOutline;

    JUCE_DECLARE_NON_COPYABLE (LoginComponent)
};
} // namespace vq
