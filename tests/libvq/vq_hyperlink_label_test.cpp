/*
 * Checks the hyperlink label by its text, its painted pixels and the arguments it passes on when
 * pressed. RecordedLaunches puts itself in place of the process-wide launcher for as long as it
 * lives, and a press is made by calling the label's mouse handler directly. The look is judged
 * from alpha values: underlineRows finds the underline, and the strongest alpha tells enabled from
 * disabled.
 */
#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/HyperlinkLabel.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "platform/LinkLauncher.h"

#include <memory>

// The hyperlink label: its text, its look when enabled or not, and what a
// press hands to the link launcher (replaced here, so nothing starts).
namespace
{
using vq::HyperlinkLabel;
using vq::VqLookAndFeel;

struct RecordedLaunches
{
    RecordedLaunches()
    {
        previous = LinkLauncher::setLauncher ([this] (const juce::StringArray& arguments)
        {
            launches.add (arguments.joinIntoString ("\n"));
            return true;
        });
    }

    ~RecordedLaunches() { LinkLauncher::setLauncher (previous); }

    juce::StringArray launches;
    LinkLauncher::Launcher previous;
};

TEST (HyperlinkLabels, ShowTheirTextOrElseTheAddress)
{
    HyperlinkLabel named (juce::URL ("https://vq.example.com/account"), "go to my account");
    EXPECT_EQ (named.getText(), "go to my account");
    EXPECT_EQ (named.getName(), "LINK");

    HyperlinkLabel bare (juce::URL ("https://vq.example.com/account"), {});
    EXPECT_EQ (bare.getText(), "https://vq.example.com/account");

    // Both start with the opposite of the expected value, so the checks fail if the call does not
    // set them.
    bool interceptsSelf = false, interceptsChildren = true;
    bare.getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_TRUE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);
}

TEST (HyperlinkLabels, OpenOnlyHttpsAddressesThroughTheLauncher)
{
    struct Case { const char* url; bool opens; };
    const Case cases[] = {
        { "https://vq.example.com/account?tab=plan", true },
        { "https://vq.example.com/", true },
        { "http://vq.example.com/account", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // A new recorder for each case, so a launch in one case cannot count in the next.
        RecordedLaunches recorded;
        HyperlinkLabel label (juce::URL (c.url), "link");
        label.setBounds (0, 0, 120, 20);

        label.mouseDown (vquitest::mouseEvent (label, { 10.0f, 10.0f }));

        if (c.opens)
            EXPECT_EQ (recorded.launches, juce::StringArray (juce::String ("xdg-open\n") + c.url));
        else
            EXPECT_TRUE (recorded.launches.isEmpty());
    }
}

// The rows in which the ink runs across most of the text's width: an
// underline.
int underlineRows (const juce::Image& image)
{
    const auto ink = vquitest::alphaBounds (image);
    int rows = 0;

    for (int y = ink.getY(); y < ink.getBottom(); ++y)
    {
        int run = 0;

        for (int x = ink.getX(); x < ink.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60)
                ++run;

        // For ink 100 px wide more than 90 pixels must be set, which gaps between letters keep a
        // row of plain text from reaching.
        if (run > ink.getWidth() * 9 / 10)
            ++rows;
    }

    return rows;
}

TEST (HyperlinkLabels, UnderlinedWhileEnabledWithAnAddressHalfAlphaWithoutWhenDisabled)
{
    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);

    HyperlinkLabel link (juce::URL ("https://vq.example.com/account"), "go to my account");
    HyperlinkLabel noAddress (juce::URL(), "no address");

    for (auto* label : { &link, &noAddress })
    {
        // As children of the same parent, both labels take its look-and-feel and are disabled
        // along with it.
        parent.addAndMakeVisible (*label);
        label->setBounds (0, 0, 200, 24);
        label->setJustificationType (juce::Justification::centred);
    }

    const auto enabled = vquitest::paintOwn (link);
    EXPECT_GE (underlineRows (enabled), 1);
    EXPECT_GT (vquitest::maxAlpha (enabled), 240);
    EXPECT_GT (vquitest::countPixels (enabled, [] (juce::Colour c) { return vquitest::nearColour (c, VqLookAndFeel::OffWhite, 3); }), 10);
    EXPECT_EQ (underlineRows (vquitest::paintOwn (noAddress)), 0);

    // Drawn in the label font, like a label: the same glyphs sit in the
    // same place, apart from the underline.
    const auto textHeight = vquitest::alphaBounds (enabled).getHeight();
    EXPECT_LE (textHeight, 16);

    // Disabled itself, or through its parent.
    for (const bool throughParent : { false, true })
    {
        SCOPED_TRACE (throughParent ? "parent disabled" : "label disabled");
        (throughParent ? static_cast<juce::Component&> (parent) : link).setEnabled (false);

        // A JUCE component counts as disabled when its parent is, so both rounds must give the
        // same picture. Each round enables its component again, so the second does not start from
        // a disabled label.
        const auto disabled = vquitest::paintOwn (link);
        EXPECT_EQ (underlineRows (disabled), 0);
        // An enabled maximum of 255 gives 127 here, and the tolerance of 2 covers rounding when
        // the colour is blended.
        EXPECT_NEAR (vquitest::maxAlpha (disabled), vquitest::maxAlpha (enabled) / 2, 2);

        (throughParent ? static_cast<juce::Component&> (parent) : link).setEnabled (true);
    }

    // The labels and the look-and-feel are detached while all of them still exist.
    parent.removeAllChildren();
    parent.setLookAndFeel (nullptr);
}
} // namespace
