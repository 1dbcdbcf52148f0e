// The main page: how it is built, its header layout at scales 1 and 2 and
// on pages too small for it, the bypass overlays following Active, its
// background with and without OpenGL, the logos following the colour
// scheme, and the clear colour it gives the OpenGL renderer.

#include "PageTestSupport.h"

#include "processor/ZestrelVersion.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellLookAndFeel.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace
{
// The header at scale 1 on the page of a 767 x 952 editor.
struct HeaderAtScaleOne
{
    // Not owned: it points at a member of the page under test, so the BuiltEditor must outlive the
    // table.
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

// Switches the editor's look and feel to the scheme as a side effect, then reads the colour back.
// The palette has therefore already changed when the caller sets the parameter and sends the
// message.
juce::Colour foregroundOf (int scheme, ZestrelEditor& editor)
{
    editor.lookAndFeel->setColourScheme (scheme);
    return editor.lookAndFeel->findColour (CorvellLookAndFeel::foregroundColourId);
}
} // namespace

TEST (MainPage, BuiltWithItsControlsInOrder)
{
    BuiltEditor built;
    auto& page = built.main();
    auto& processor = *built.processor;

    // JUCE keeps children in z-order, back to front, so this order is also the paint order. The
    // vectors are compared whole: an extra, missing or swapped child fails.
    std::vector<juce::Component*> expected { &page.activeButton, &page.leftDivider, &page.oversamplingLabel,
                                             &page.oversamplingBox, &page.rightDivider, &page.hardLimitButton,
                                             &page.leftLogo, &page.rightLogo, &page.headerRule };

    // The product page is optional. Without one, the overlays come straight after the header rule.
    if (page.productPage != nullptr)
        expected.push_back (page.productPage.get());

    // The overlays come last so that they paint over the product page.
    expected.push_back (&page.bypassOverlayTop);
    expected.push_back (&page.bypassOverlayBottom);

    std::vector<juce::Component*> children;

    for (auto* child : page.getChildren())
        children.push_back (child);

    EXPECT_EQ (children, expected);

    // Pointers are compared, not values: the button must be bound to the processor's own parameter
    // object.
    EXPECT_EQ (page.activeButton.parameter, processor.activeParameter);
    EXPECT_EQ (page.activeButton.getName(), "Active");
    EXPECT_EQ (page.activeButton.getButtonText(), "ACTIVE");
    EXPECT_EQ (page.activeButton.baseTooltip, "Bypasses All Plug-in Processing");
    EXPECT_EQ (page.activeButton.midiLearn, processor.midiMappings.get());

    EXPECT_EQ (page.hardLimitButton.parameter, processor.clipParameter);
    EXPECT_EQ (page.hardLimitButton.getButtonText(), "HARD LIMIT");
    EXPECT_EQ (page.hardLimitButton.baseTooltip,
               "Engages a hard limiter on the output to catch overs. Note that this may alias and you may consider reducing the output level instead.");
    EXPECT_EQ (page.hardLimitButton.midiLearn, processor.midiMappings.get());

    EXPECT_EQ (page.oversamplingLabel.getText(), "OVERSAMPLING:");
    EXPECT_EQ (page.oversamplingBox.parameter, processor.oversamplingParameter);
    EXPECT_EQ (page.oversamplingBox.backgroundAlpha, 0.0f);
    EXPECT_EQ (page.oversamplingBox.getTextWhenNothingSelected(), "OVERSAMPLING");
    EXPECT_EQ (page.oversamplingBox.getJustificationType(), juce::Justification (juce::Justification::centred));

    EXPECT_EQ (page.leftDivider.fade, 0.25f);
    EXPECT_EQ (page.rightDivider.fade, 0.25f);
    EXPECT_EQ (page.headerRule.fade, 0.5f);
    EXPECT_EQ (page.bypassOverlayTop.text, "BYPASSED\n");
    EXPECT_EQ (page.bypassOverlayBottom.text, "");

    // The logos are our artwork, readable; both carry the product's tip.
    for (auto* logo : { &page.leftLogo, &page.rightLogo })
    {
        ASSERT_NE (logo->drawable, nullptr);
        EXPECT_EQ (logo->getTooltip(), PluginInfoComponent::productDescription());
    }

#if defined(__x86_64__)
    // The text ends in the name of the architecture, so the whole string is compared on x86-64
    // builds alone.
    EXPECT_EQ (PluginInfoComponent::productDescription(), juce::String ("Zestrel version ") + ZestrelVersion::text + " Intel");
#endif
}

TEST (MainPage, HeaderAtScaleOneAndTwo)
{
    BuiltEditor one (1.0f);
    auto& page = one.main();
    // The page starts 32 pixels down the 952 pixel editor, which leaves 952 - 32 = 920 for its
    // height.
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (0, 32, 767, 920));

    // The label is as wide as its text; everything after it follows.
    const int label = page.oversamplingLabel.getTextWidth();
    ASSERT_GT (label, 0);

    // The middle group is a chain, each piece starting where the last ends: 238 + 50 = 288, 288 +
    // 15 = 303, then the label. A gap of 5 precedes the box, so the right divider is at label + 5
    // + 65 = label + 70 and Hard Limit 15 further on. The right logo ends at 762, 5 short of the
    // page's edge, and the rule leaves 105 on both sides.
    const HeaderAtScaleOne header[] = {
        { &page.leftLogo, { 5, 5, 208, 35 } },
        { &page.rightLogo, { 612, 10, 150, 25 } },
        { &page.activeButton, { 238, 13, 50, 19 } },
        { &page.leftDivider, { 288, 13, 15, 19 } },
        { &page.oversamplingLabel, { 303, 13, label, 19 } },
        { &page.oversamplingBox, { 303 + label + 5, 13, 65, 19 } },
        { &page.rightDivider, { 303 + label + 70, 13, 15, 19 } },
        { &page.hardLimitButton, { 303 + label + 85, 13, 75, 19 } },
        { &page.headerRule, { 105, 45, 557, 1 } },
        { &page.bypassOverlayTop, { 5, 56, 757, 460 } },
        { &page.bypassOverlayBottom, { 5, 516, 757, 404 } },
    };

    for (const auto& piece : header)
        EXPECT_EQ (piece.component->getBounds(), piece.bounds) << piece.component->getName();

    // The two overlays together cover exactly this area: 460 + 404 = 864, from row 56 down to the
    // page's end at 920.
    EXPECT_EQ (page.productPageBounds, juce::Rectangle<int> (5, 56, 757, 864));

    if (page.productPage != nullptr)
    {
        EXPECT_EQ (page.productPage->getBounds(), page.productPageBounds);
    }

    // At scale 2 every header length doubles; the rule stays one pixel.
    BuiltEditor two (2.0f);
    auto& doubled = two.main();
    ASSERT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 64, 1534, 1840));

    EXPECT_EQ (doubled.leftLogo.getBounds(), juce::Rectangle<int> (10, 10, 416, 70));
    EXPECT_EQ (doubled.rightLogo.getBounds(), juce::Rectangle<int> (1224, 20, 300, 50));
    EXPECT_EQ (doubled.activeButton.getBounds(), juce::Rectangle<int> (476, 26, 100, 38));
    EXPECT_EQ (doubled.leftDivider.getBounds(), juce::Rectangle<int> (576, 26, 30, 38));

    // Measured afresh, since text at twice the size need not be exactly twice as wide.
    const int label2 = doubled.oversamplingLabel.getTextWidth();
    EXPECT_EQ (doubled.oversamplingLabel.getBounds(), juce::Rectangle<int> (606, 26, label2, 38));
    EXPECT_EQ (doubled.oversamplingBox.getBounds(), juce::Rectangle<int> (606 + label2 + 10, 26, 130, 38));
    // 170 is the doubled gap, box and divider: 10 + 130 + 30.
    EXPECT_EQ (doubled.hardLimitButton.getBounds(), juce::Rectangle<int> (606 + label2 + 170, 26, 150, 38));
    EXPECT_EQ (doubled.headerRule.getBounds(), juce::Rectangle<int> (210, 90, 1114, 1));
    // The top is 111 and not 2 x 56 = 112 because the rule does not double: it ends at 90 + 1 =
    // 91, and the gap of 10 below it becomes 20. The height is what remains, 1840 - 111 = 1729.
    EXPECT_EQ (doubled.productPageBounds, juce::Rectangle<int> (10, 111, 1514, 1729));
    EXPECT_EQ (doubled.bypassOverlayTop.getBounds(), juce::Rectangle<int> (10, 111, 1514, 920));
}

TEST (MainPage, PagesTooSmallForTheHeaderKeepEveryPieceInside)
{
    BuiltEditor built;
    auto& page = built.main();

    for (const float scale : { 0.5f, 1.0f, 4.0f })
    {
        // Stored before setBounds, because JUCE calls resized() only when the size changes. No two
        // sizes in a row are equal, even from one scale to the next, so each case gets a fresh
        // layout.
        built.processor->uiScaleParameter->value = scale;

        for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 3), juce::Point<int> (12, 40),
                                 juce::Point<int> (200, 20), juce::Point<int> (767, 30), juce::Point<int> (60, 920) })
        {
            SCOPED_TRACE (juce::String (scale) + " " + size.toString());
            page.setBounds (0, 0, size.x, size.y);
            EXPECT_TRUE (childrenFitInside (page));
            // On the 0 x 0 page this leaves room for nothing but an empty rectangle at the origin.
            EXPECT_TRUE (page.getLocalBounds().contains (page.productPageBounds));
            // The rule may vanish on a page too short for it, but it never grows thicker, not even
            // at scale 4.
            EXPECT_LE (page.headerRule.getHeight(), 1);
        }
    }
}

TEST (MainPage, BypassOverlaysFollowActiveWithinATickAndOnlyTheTopOneSpeaks)
{
    BuiltEditor built;
    auto& page = built.main();
    auto& editor = *built.editor;
    // The click below toggles, so the test has to start from Active on.
    ASSERT_TRUE (page.activeButton.getToggleState());
    // Ticks are called by hand, so the test knows exactly how many have passed.
    editor.timerCallback();
    EXPECT_FALSE (page.bypassOverlayTop.isVisible());
    EXPECT_FALSE (page.bypassOverlayBottom.isVisible());

    // The user switches Active off: one tick shows both.
    page.activeButton.triggerClick();
    // triggerClick only posts a message, so the message loop must run before the button changes.
    ASSERT_TRUE (controltest::pumpUntil ([&] { return ! page.activeButton.getToggleState(); }));
    EXPECT_LT (built.processor->activeParameter->value.load(), 0.5f);
    editor.timerCallback();
    EXPECT_TRUE (page.bypassOverlayTop.isVisible());
    EXPECT_TRUE (page.bypassOverlayBottom.isVisible());

    // The word is written in the top one only; the bottom one is a plain
    // wash (each painted on its own: the product page shows through both).
    const auto top = uitest::paintComponent (page.bypassOverlayTop);
    const auto bottom = uitest::paintComponent (page.bypassOverlayBottom);
    // The corner lies clear of the text and gives the plain wash colour. The pixel furthest from
    // it must be close to the text colour in the top overlay, and the wash itself in the bottom
    // one, which proves that one uniform.
    const auto wash = bottom.getPixelAt (0, 0);
    const auto foreground = page.findColour (CorvellLookAndFeel::foregroundColourId);
    EXPECT_TRUE (uitest::nearColour (controltest::mostDifferentPixel (top, top.getBounds(), wash), foreground, 40));
    EXPECT_TRUE (uitest::sameColour (controltest::mostDifferentPixel (bottom, bottom.getBounds(), wash), wash));

    // The host switches it on again: the button follows, then the overlays.
    setReal (*built.processor, "active", 1.0f);
    // A click changes the button itself, so one tick was enough above. Here only the parameter has
    // changed, and the button has to catch up first, hence two ticks.
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_FALSE (page.bypassOverlayTop.isVisible());
    EXPECT_FALSE (page.bypassOverlayBottom.isVisible());
}

TEST (MainPage, PaintsItsBackgroundOnlyWithoutOpenGL)
{
    BuiltEditor built;

    for (const bool openGL : { false, true })
    {
        SCOPED_TRACE (openGL ? "OpenGL" : "software");
        // The flag is passed straight to the constructor, so both modes are tested without a real
        // OpenGL context.
        ZestrelMainPage page (*built.processor, *built.editor, openGL, ZestrelMainPage::Kind::preview);
        page.setLookAndFeel (built.editor->lookAndFeel.get());
        page.setBounds (0, 0, 200, 200);

        const auto image = uitest::paintComponent (page);
        const auto pixel = image.getPixelAt (100, 150);

        // Alpha 0 means that the page painted nothing here, so it does not cover what OpenGL draws
        // beneath it.
        if (openGL)
            EXPECT_EQ (pixel.getAlpha(), 0);
        else
            EXPECT_TRUE (uitest::sameColour (pixel, built.editor->lookAndFeel->findColour (CorvellLookAndFeel::backgroundColourId)));

        // The look and feel belongs to the editor, so the page lets go of it before it is
        // destroyed.
        page.setLookAndFeel (nullptr);
    }
}

TEST (MainPage, SchemeChangesRecolourTheLogosAndTheClearColour)
{
    BuiltEditor built;
    auto& page = built.main();
    auto& editor = *built.editor;

    // As when the editor's context is attached.
    built.processor->renderer = &editor;

    // Ending on 0 again checks that going back to an earlier scheme recolours too.
    for (int scheme : { 0, 1, 2, 0 })
    {
        SCOPED_TRACE (scheme);
        const auto foreground = foregroundOf (scheme, editor);
        setReal (*built.processor, "colorscheme", (float) scheme);
        // Called directly instead of broadcast, so the change is complete when the call returns.
        editor.actionListenerCallback ("color_scheme_changed");

        // Each logo is drawn in the scheme's foreground colour.
        for (auto* logo : { &page.leftLogo, &page.rightLogo })
        {
            // The snapshot is taken from the page, not the logo, so the logo lies on the page's
            // background. The pixel furthest from that background is then solid logo colour, which
            // allows a tolerance as small as 3.
            const auto image = page.createComponentSnapshot (logo->getBounds());
            const auto background = page.findColour (CorvellLookAndFeel::backgroundColourId);
            EXPECT_TRUE (uitest::nearColour (controltest::mostDifferentPixel (image, image.getBounds(), background), foreground, 3));
            EXPECT_EQ (logo->currentColour, foreground);
        }

        const auto background = editor.lookAndFeel->findColour (CorvellLookAndFeel::backgroundColourId);
        const auto clear = editor.getClearColour();
        // The divisor is 256, not 255, so a full channel gives slightly less than 1 and 128 gives
        // 0.5. Dividing by a power of two is exact in float, so EXPECT_EQ needs no tolerance.
        EXPECT_EQ (clear[0], (float) background.getRed() / 256.0f);
        EXPECT_EQ (clear[1], (float) background.getGreen() / 256.0f);
        EXPECT_EQ (clear[2], (float) background.getBlue() / 256.0f);
        // An opaque background: 255 / 256.
        EXPECT_EQ (clear[3], 0.99609375f);
    }

    // Undoes the pointer set by hand above, so that the processor does not refer to the editor
    // while the two are torn down.
    built.processor->renderer = nullptr;
}
