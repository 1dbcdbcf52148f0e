/*
 * Two tests put library components into real windows, save what the screen shows and check a few
 * facts about it. The first builds a Showcase, hosts it in a Window, holds the logos at a fixed
 * point of their animation, then moves and clicks the pointer through the X server. The second
 * changes an auth object's state step by step and takes a picture after each change. Both use the
 * Window class and a stepped clock, so the logos do not depend on real time. Look and feel,
 * content and window are created in that order and go away in reverse, because each uses the one
 * before it.
 */
#include "libvq/AuthTestSupport.h"
#include "libvq/LoginTestSupport.h"
#include "libvq/ScreenshotSupport.h"
#include "libvq/ui/AnimatedLogo.h"
#include "libvq/ui/CopyButton.h"
#include "libvq/ui/ExitButton.h"
#include "libvq/ui/HyperlinkLabel.h"
#include "libvq/ui/MessageComponent.h"
#include "libvq/ui/PostButton.h"
#include "libvq/ui/RotatingLogo.h"
#include "libvq/ui/SelectorButton.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

// The library's look in real windows on a private X server: every icon and
// text button in each state, both logos mid-sweep, a message block of every
// construct, a tooltip, scroll bars, the hyperlink label, a title bar with
// its close button, and the sign-in panel in its five states. The screens
// are saved as PNG files in the build folder for a person to look at.
namespace
{
using vq::VqLookAndFeel;

// The path is fixed at compile time; the fixture's SetUp creates the folder before a test saves
// into it.
juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// Markers that must format something stand next to ones with nothing to format: the lone star in
// "2 * 3", the "<" in "x < y" and the underscore in "mix_level". The four backslashes in the
// table's next line are two in the string itself.
const char* const everyConstruct =
    "# Heading\n"
    "## **Bold heading**\n"
    "Plain text with **bold**, *italic* and _italic_, 2 * 3, and <code>code</code>.\n"
    "- bullet item\n"
    "* star item with __bold__\n"
    "  + nested plus item\n"
    "1. first\n"
    "  12. twelfth\n"
    "See ![logo](a.png) and [the guide](https://example.com/guide) or <mailto:help@example.com>; x < y.\n"
    "| name | value |\n"
    "|------|-------|\n"
    "| mix_level | 0.5 |\n"
    "Line one\\\\line two\n"
    "###### six hashes stay plain";

// Paints through a function: the tooltip has no component of its own here.
class Painter : public juce::Component
{
public:
    // The function must not be empty, since paint calls it without a check.
    explicit Painter (std::function<void (juce::Graphics&)> f) : function (std::move (f)) {}
    void paint (juce::Graphics& g) override { function (g); }

private:
    // The function may hold pointers to its creator, as Showcase's does, so the Painter must not
    // outlive what it captures.
    std::function<void (juce::Graphics&)> function;
};

class Showcase : public juce::Component
{
public:
    // The tooltip's function captures this and not the look and feel: lnf is declared last, so it
    // is bound after the tooltip is built. That is in time, because the function runs only when
    // the tooltip paints.
    explicit Showcase (VqLookAndFeel& lookAndFeel)
        : block (everyConstruct, true),
          link (juce::URL ("https://vq.example.com/account"), "go to my account"),
          disabledLink (juce::URL ("https://vq.example.com/account"), "disabled link"),
          tooltip ([this] (juce::Graphics& g) { lnf.drawTooltip (g, tipText, tooltip.getWidth(), tooltip.getHeight()); }),
          lnf (lookAndFeel)
    {
        // An opaque component has to cover its whole area, which the single fill in paint does.
        setOpaque (true);

        // Rows of icon buttons: normal, over, down, disabled.
        const juce::Button::ButtonState states[] = { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown,
                                                     juce::Button::buttonNormal };

        // One pass makes a column of seven buttons: post, exit, copy, three selectors and a text
        // button. The last column takes the normal state a second time and is told apart by being
        // disabled.
        for (int column = 0; column < 4; ++column)
        {
            std::vector<std::unique_ptr<juce::Button>> row;
            row.push_back (std::make_unique<vq::PostButton> (2));
            row.push_back (std::make_unique<vq::ExitButton> (2));
            row.push_back (std::make_unique<vq::CopyButton> (2));

            // The selector's own state, 0 to 2, is separate from the button state of the column,
            // so the grid shows their combinations.
            for (int state = 0; state < 3; ++state)
            {
                auto selector = std::make_unique<vq::SelectorButton>();
                selector->state = state;
                row.push_back (std::move (selector));
            }

            auto text = std::make_unique<juce::TextButton> ("SIGN IN");
            row.push_back (std::move (text));

            for (size_t i = 0; i < row.size(); ++i)
            {
                // The reference is to the button, not to the pointer that holds it, so it stays
                // good when the pointer moves into the buttons list below.
                auto& button = *row[i];
                const bool isText = dynamic_cast<juce::TextButton*> (&button) != nullptr;
                const bool isSelector = dynamic_cast<vq::SelectorButton*> (&button) != nullptr;
                addAndMakeVisible (button);
                // Columns are 110 pixels apart and rows 34. The selector at i = 4 in column 2
                // lands at x = 20 + 220 = 240, y = 20 + 136 = 156, 30 by 20 pixels.
                button.setBounds (20 + column * 110 + (isText ? 0 : 0), 20 + (int) i * 34,
                                  isText ? 80 : (isSelector ? 30 : 24), isText ? 20 : (isSelector ? 20 : 24));
                button.setEnabled (column != 3);
                // Set last: a JUCE button works out its state afresh when its visibility or
                // enablement changes, which would undo a state given earlier.
                button.setState (states[column]);
                buttons.push_back (std::move (row[i]));
            }
        }

        addAndMakeVisible (animated);
        animated.setBounds (480, 20, 300, 115);
        addAndMakeVisible (rotating);
        rotating.setBounds (800, 20, 60, 80);

        addAndMakeVisible (block);
        addAndMakeVisible (link);
        link.setBounds (480, 150, 200, 20);
        addAndMakeVisible (disabledLink);
        disabledLink.setBounds (680, 150, 200, 20);
        disabledLink.setEnabled (false);

        addAndMakeVisible (tooltip);
        // Only the width and height are used. The point and the area merely satisfy the call; the
        // tooltip is then placed at a fixed spot under the buttons.
        const auto tip = lnf.getTooltipBounds (tipText, { 500, 420 }, { 0, 0, 1000, 800 });
        tooltip.setBounds (20, 290, tip.getWidth(), tip.getHeight());

        addAndMakeVisible (vertical);
        vertical.setRangeLimits (0.0, 100.0);
        // The second number is a size, not an end: this thumb covers 20 to 50 of 100, and the
        // horizontal one 50 to 75.
        vertical.setCurrentRange (20.0, 30.0);
        vertical.setBounds (440, 180, 10, 200);
        addAndMakeVisible (horizontal);
        horizontal.setRangeLimits (0.0, 100.0);
        horizontal.setCurrentRange (50.0, 25.0);
        horizontal.setBounds (20, 400, 410, 10);

        addAndMakeVisible (label);
        label.setText ("A label in the regular face", juce::dontSendNotification);
        label.setFont (juce::Font (20.0f, juce::Font::bold));
        label.setBounds (20, 360, 400, 20);

        // The window takes its size from this one, so it has to be set before the Showcase is
        // handed over.
        setSize (900, 900);
        layOutBlock();
    }

    // Again once the block has its fonts.
    void layOutBlock()
    {
        // The width goes in first, with no height, so that the height asked for next belongs to a
        // block 420 pixels wide.
        block.setBounds (470, 180, 420, 0);
        block.setBounds (470, 180, 420, block.getIntrinsicHeight());
    }

    // The conversation's background, so that the tooltip's and the scroll
    // bars' own backgrounds show.
    void paint (juce::Graphics& g) override { g.fillAll (VqLookAndFeel::VqVeryDarkTurquoise); }

    // Shared by the measuring in the constructor and the drawing in the tooltip's function, so the
    // box fits the text drawn in it.
    const juce::String tipText = "Send the prompt to the assistant; it answers with settings for the plug-in.";
    // Owns the buttons, since a JUCE parent does not own its children. The first entry is the post
    // button in the normal state, which the pointer test takes with front().
    std::vector<std::unique_ptr<juce::Button>> buttons;
    vq::AnimatedLogo animated;
    vq::RotatingLogo rotating;
    vq::MessageComponent block;
    vq::HyperlinkLabel link, disabledLink;
    Painter tooltip;
    juce::ScrollBar vertical { true }, horizontal { false };
    juce::Label label;
    VqLookAndFeel& lnf;
};

// Hosts a content component that belongs to the caller, which must keep it and the look and feel
// alive longer than the window.
class Window : public juce::DocumentWindow
{
public:
    Window (const juce::String& name, VqLookAndFeel& lookAndFeel, juce::Component& content)
        : juce::DocumentWindow (name, VqLookAndFeel::MiddleGrey, juce::DocumentWindow::closeButton)
    {
        // DocumentWindow gets its title bar buttons from the look and feel, so this is what makes
        // the close button an ExitButton.
        setLookAndFeel (&lookAndFeel);
        setUsingNativeTitleBar (false);
        setTitleBarHeight (26);
        // The true makes the window fit itself around the content's present size.
        setContentNonOwned (&content, true);

        // As the assistant window does: its content picks up the fonts.
        content.sendLookAndFeelChange();
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    ~Window() override
    {
        // The content is let go while it still exists, and the look and feel is dropped because
        // JUCE asserts when one is destroyed while a component still refers to it.
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    // Counts instead of closing, so the test can see the click and go on using the window.
    void closeButtonPressed() override { ++closePresses; }

    int closePresses = 0;
};

class LibraryLookGui : public vqtest::AuthTest
{
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        // A fatal failure here keeps the test body from running, so no window is opened without a
        // server.
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        // Xlib's default handler ends the process on a protocol error, which would take the whole
        // test run with it.
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }

    // The window as the X server shows it, saved under the name.
    juce::Image shoot (juce::Component& window, const juce::String& name)
    {
        return vquitest::shootOnceDrawn (window, "libvq-" + name + ".png");
    }
};

TEST_F (LibraryLookGui, ControlsLogosBlocksTooltipAndTitleBar)
{
    vquitest::SteppedClock clock;
    VqLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        Showcase showcase (lookAndFeel);
        Window window ("V.Q. Assistant", lookAndFeel, showcase);
        // The Window's constructor has sent the look and feel change by now, so the height
        // measured in the Showcase's constructor may no longer fit.
        showcase.layOutBlock();

        // Both logos mid-sweep, held there.
        showcase.animated.stopTimer();
        // With the timer stopped, the logo moves only by these direct calls, one before and one
        // after the clock's step, so each run stops at the same point of the sweep.
        showcase.animated.timerCallback();
        clock.advance (2500);
        showcase.animated.timerCallback();

        showcase.rotating.stopTimer();
        showcase.rotating.timerCallback();
        clock.advance (1100);
        showcase.rotating.timerCallback();

        ASSERT_TRUE (guitest::waitFor ([&window] { return window.isShowing(); }));
        const auto screen = shoot (window, "controls");

        // The title bar: flat, its close button ours, where it belongs.
        auto* close = dynamic_cast<vq::ExitButton*> (window.getCloseButton());
        ASSERT_NE (close, nullptr);
        const auto bar = window.getTitleBarArea();
        // With a bar 26 pixels high the button starts (26 - 16) / 2 = 5 pixels down, and its right
        // edge is 24 - 16 = 8 pixels from the bar's end.
        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (bar.getRight() - 24, bar.getY() + (bar.getHeight() - 16) / 2, 16, 16));
        EXPECT_TRUE (vquitest::sameColour (screen.getPixelAt (bar.getX() + 10, bar.getY() + 3), VqLookAndFeel::MiddleGrey));

        // A real click on the close button reaches the window.
        guitest::XTestInput input;
        ASSERT_TRUE (input.isAvailable());
        input.moveTo (*close, close->getLocalBounds().getCentre().toFloat());
        input.press (guitest::XTestInput::left);
        input.release (guitest::XTestInput::left);
        // The click travels through the X server and the message loop, so the count is waited for
        // and not read at once.
        EXPECT_TRUE (guitest::waitFor ([&window] { return window.closePresses == 1; }));

        // The pointer over a post button lights its icon on screen.
        auto& post = *showcase.buttons.front();
        input.moveTo (post, post.getLocalBounds().getCentre().toFloat());
        EXPECT_TRUE (guitest::waitFor ([&post] { return post.getState() == juce::Button::buttonOver; }));
        // The button's state changes before its new picture reaches the screen, hence a second
        // wait. More than 20 pixels near the green are asked for, so a few stray ones do not pass.
        EXPECT_TRUE (guitest::waitFor ([&]
        {
            const auto grabbed = guitest::grabScreen (post.getScreenBounds());
            return grabbed.isValid()
                && vquitest::countPixels (grabbed, [] (juce::Colour c) { return vquitest::nearColour (c, VqLookAndFeel::VqVintageGreen, 4); }) > 20;
        }));
        // Left of all the controls, which start 20 pixels in, so the pointer rests on none of
        // them.
        input.moveTo (window, { 5.0f, 400.0f });
    }

    // Reset after the inner block, when window and controls are gone, and before lookAndFeel
    // itself is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (LibraryLookGui, SignInPanelInItsFiveStates)
{
    vquitest::SteppedClock clock;
    auto auth = vqtest::makeAuth ("staging");
    vqtest::Panel panel (*auth, 500, 600);
    Window window ("V.Q. Assistant", panel.lookAndFeel, panel.component);

    // The background logo held mid-sweep, where its shimmer shows.
    panel.component.backgroundLogo.stopTimer();
    panel.component.backgroundLogo.timerCallback();
    clock.advance (2500);
    panel.component.backgroundLogo.timerCallback();

    ASSERT_TRUE (guitest::waitFor ([&window] { return window.isShowing(); }));
    shoot (window, "signin-signed-out");

    // The flag is set by hand and announced, so the panel shows this state without a login being
    // started. Its reset below is not announced; the next session message covers it.
    auth->signingIn = true;
    auth->sendSessionChanged();
    shoot (window, "signin-signing-in");
    auth->signingIn = false;

    vqtest::install (*auth, vqtest::sessionJson ("ada", "access-1", vqtest::nowSeconds()));
    auth->sendSessionChanged();
    shoot (window, "signin-signed-in");

    // "Signing out" lasts one turn of the loop; the screenshot is taken by
    // painting, as the window would show it in that turn.
    auth->signOut (true);
    ASSERT_EQ (auth->getSessionState(), vq::Auth::signingOutState);
    const auto signingOut = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (guitest::savePng (signingOut, screenshotFolder().getChildFile ("libvq-signin-signing-out.png")));
    // The sign-out has to finish first, so that the error picture shows the signed-out panel.
    ASSERT_TRUE (vqtest::pumpUntil ([&auth] { return auth->getSessionState() == vq::Auth::signedOutState; }, 10000));

    auth->error = "The login service did not answer. Please check your connection and try again.";
    auth->sendErrorChanged();
    shoot (window, "signin-error");

    auth->error.clear();
}
} // namespace
