/*
 * Exercises the label controls inside one parent that carries the look-and-feel, which the labels
 * pick up from it. Each test adds its labels through the fixture, which places and owns them, then
 * reads geometry from the label or paints it into an image and checks chosen pixels and areas.
 * Mouse handling is driven by calling the handlers directly with hand-made events, so no real
 * pointer takes part. The disabled parent, the UI scale and the shared launcher are changed in the
 * middle of a test, so the order of the steps matters.
 */
#include "platform/LinkLauncher.h"
#include "ui/controls/CorvellComboBoxLabel.h"
#include "ui/controls/CorvellHyperlinkLabel.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellSectionHeader.h"
#include "ui/controls/CorvellSortLabel.h"

#include "UiTestSupport.h"

#include <cmath>

using uitest::anyInk;
using uitest::nearColour;
using uitest::paintComponent;
using uitest::sameImage;

namespace
{
// The labels live in a parent that carries the look-and-feel, as in the
// editor.
class LabelsTest : public ::testing::Test
{
protected:
    // A component without a look-and-feel of its own uses its parent's, so setting it once here
    // covers the labels that add puts in. The size of 400 x 100 holds all the rectangles that the
    // tests hand to add.
    LabelsTest()
    {
        parent.setLookAndFeel (&lnf);
        parent.setSize (400, 100);
    }

    // Runs before the members are destroyed, so lnf is still alive when the parent and the labels
    // in it let go of it. The members then go in reverse order of declaration: labels, parent,
    // lnf, display.
    ~LabelsTest() override { parent.setLookAndFeel (nullptr); }

    // Puts the label in the parent before giving it bounds, so the layout that setBounds triggers
    // already runs under the parent's look-and-feel. The returned reference stays valid while
    // owned grows, because the vector moves only the pointers and not the labels.
    template <typename LabelType>
    LabelType& add (std::unique_ptr<LabelType> label, juce::Rectangle<int> bounds)
    {
        // Taken before the move below, which leaves the unique_ptr empty.
        auto& ref = *label;
        parent.addAndMakeVisible (ref);
        ref.setBounds (bounds);
        owned.push_back (std::move (label));
        return ref;
    }

    // Asks lnf and not the label, so colours that a test sets on a label do not leak into the
    // expected values.
    juce::Colour colour (int id) const { return lnf.findColour (id); }

    // Declared first, so it is set up before lnf and the components and destroyed after them.
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf { nullptr };
    juce::Component parent;
    // Declared last, so the labels are deleted while the parent and lnf still exist.
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// The most opaque pixel of an image.
juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts fully transparent and is replaced only by a strictly higher alpha. An area without
    // ink therefore returns alpha 0, and among equally opaque pixels the first in row order wins.
    juce::Colour best (0x00000000u);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}

// Text edges are blended with what lies behind them, so only a pixel that a glyph covers
// completely can match the text colour. Callers use wide letters such as "MMMM" to be sure of one.
bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (nearColour (image.getPixelAt (x, y), colour, 2))
                return true;

    return false;
}

// The position is relative to the component and serves as both the current and the mouse-down
// position, so the event has no drag distance. A drag is signalled by the last argument alone. No
// buttons or modifier keys are set.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool dragged)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
             position, juce::Time::getCurrentTime(), 1, dragged };
}
} // namespace

TEST_F (LabelsTest, FontFollowsTheUiScaleOnLayout)
{
    auto scale = uitest::makeUiScale (2.0f);
    // The base height is 15, so a scale of 2 gives 30.
    auto& scaled = add (std::make_unique<CorvellLabel> ("n", "Gain", scale.get()), { 0, 0, 100, 20 });
    EXPECT_EQ (scaled.getFont().getHeight(), 30.0f);

    // Takes effect at once, without a layout: 12 x 2 = 24. The 12 is also remembered as the new
    // base height.
    scaled.setFontHeight (12.0f);
    EXPECT_EQ (scaled.getFont().getHeight(), 24.0f);

    // A new scale arrives with the next layout, keeping typeface and style.
    scaled.setFont (juce::Font ("Quorral", 12.0f, juce::Font::bold).withHeight (24.0f));
    // Changing the value alone does not touch the font. The width must change from 100 to 120 as
    // well, because JUCE skips the resize callback when the size stays the same. The new height
    // comes from the base of 12 and not from the 24 given to setFont: 12 x 1.5 = 18.
    scale->value = 1.5f;
    scaled.setBounds (0, 0, 120, 20);
    EXPECT_EQ (scaled.getFont().getHeight(), 18.0f);
    EXPECT_EQ (scaled.getFont().getTypefaceName(), "Quorral");
    EXPECT_TRUE (scaled.getFont().isBold());

    // Without a scale parameter the font is left alone on layout.
    auto& plain = add (std::make_unique<CorvellLabel> ("n", "Gain", nullptr), { 0, 20, 100, 20 });
    plain.setFont (juce::Font (20.0f));
    plain.setBounds (0, 20, 90, 20);
    EXPECT_EQ (plain.getFont().getHeight(), 20.0f);
    // With no scale to apply, setFontHeight passes its value through as it is, so 12 stays 12.
    plain.setFontHeight (12.0f);
    EXPECT_EQ (plain.getFont().getHeight(), 12.0f);
}

TEST_F (LabelsTest, PlainLabelTakesNoClicksOrFocusAndIsCached)
{
    auto& label = add (std::make_unique<CorvellLabel> ("name", "text", nullptr), { 0, 0, 100, 20 });

    // Both start as the opposite of what is expected, so the checks fail if the call leaves them
    // unwritten.
    bool self = true, children = true;
    label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (label.isEditable());
    EXPECT_FALSE (label.getWantsKeyboardFocus());
    EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    // A cached image is present only when the component is buffered, which spares repainting the
    // text each time something behind it changes.
    EXPECT_NE (label.getCachedComponentImage(), nullptr);
    EXPECT_EQ (label.getName(), "name");
    EXPECT_EQ (label.getFont().getHeight(), 15.0f);
}

TEST_F (LabelsTest, DisabledParentHalvesTextFrameAndHighlight)
{
    auto& label = add (std::make_unique<CorvellLabel> ("n", "MMMM", nullptr), { 0, 0, 100, 30 });
    label.setColour (juce::Label::outlineColourId, juce::Colours::blue);

    // Paints afresh on each call, so the result follows the state at that moment. The pixel (0,
    // 15) lies on the left edge at half the height, where only the frame draws while there is no
    // background.
    const auto frameAlpha = [&] { return paintComponent (label).getPixelAt (0, 15).getAlpha(); };
    // The area stays 10 px away from the left and right edges and 5 px from the top and bottom, so
    // the frame cannot pass for text.
    const auto textAlpha = [&] { return strongestPixel (paintComponent (label), { 10, 5, 80, 20 }).getAlpha(); };

    EXPECT_EQ (frameAlpha(), 255);
    EXPECT_EQ (textAlpha(), 255);

    // Only the parent is disabled. The label counts as disabled through it, since a JUCE component
    // is enabled only if its parents are.
    parent.setEnabled (false);
    // Half of 255 is 127.5, so the tolerance of 1 admits rounding either way.
    EXPECT_NEAR (frameAlpha(), 128, 1);
    EXPECT_NEAR (textAlpha(), 128, 1);

    // A plain background stays as it is; a highlighted one is halved too,
    // and its text takes the highlighted text colour.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    EXPECT_EQ (paintComponent (label).getPixelAt (3, 3).getAlpha(), 255);

    // The highlight replaces the white background set above; it is not blended over it. While the
    // parent is disabled it shows at alpha 128.
    label.highlighted = true;
    auto image = paintComponent (label);
    EXPECT_TRUE (nearColour (image.getPixelAt (3, 3), colour (CorvellLabel::highlightedBackgroundColourId).withAlpha ((juce::uint8) 128), 1));

    parent.setEnabled (true);
    image = paintComponent (label);
    // Enabled again, the highlight is opaque and equals the accent colour. Its text switches to
    // the background colour, and the normal text colour must be gone from the area altogether.
    EXPECT_TRUE (nearColour (image.getPixelAt (3, 3), colour (CorvellLookAndFeel::accentColourId), 0));
    EXPECT_TRUE (containsColour (image, { 10, 5, 80, 20 }, colour (CorvellLookAndFeel::backgroundColourId)));
    EXPECT_FALSE (containsColour (image, { 10, 5, 80, 20 }, colour (CorvellLookAndFeel::textColourId)));
}

TEST_F (LabelsTest, OpenEditorLeavesBackgroundAndFrameOnly)
{
    auto& label = add (std::make_unique<CorvellLabel> ("n", "MMMM", nullptr), { 0, 0, 100, 30 });
    label.setColour (juce::Label::outlineColourId, juce::Colours::blue);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);

    // A fresh CorvellLabel is not editable by the user, but showEditor opens the editor from code
    // regardless. The assertion stops the test if none opened, as the rest depends on it.
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    auto image = paintComponent (label);
    EXPECT_TRUE (nearColour (image.getPixelAt (0, 15), juce::Colours::blue, 0));
    EXPECT_TRUE (nearColour (strongestPixel (image, { 10, 5, 80, 20 }), juce::Colours::white, 0)); // no text

    // Disabled: no frame in the outline colour.
    parent.setEnabled (false);
    image = paintComponent (label);
    EXPECT_TRUE (nearColour (image.getPixelAt (0, 15), juce::Colours::white, 0));

    parent.setEnabled (true);
    // Passing true discards what the editor holds, so the label keeps its own text. The editor is
    // closed before the fixture deletes the label.
    label.hideEditor (true);
}

TEST_F (LabelsTest, TextWidthIsRoundedUp)
{
    auto& label = add (std::make_unique<CorvellLabel> ("n", "", nullptr), { 0, 0, 200, 20 });
    // Empty text must give 0, not a rounded-up 1.
    EXPECT_EQ (label.getTextWidth(), 0);

    for (const char* text : { "Gain reduction", "i", "TANDEM GLOW" })
    {
        label.setText (text, juce::dontSendNotification);
        // Measured with the font that the look-and-feel reports for the label. The two bounds
        // together describe rounding up: an exact width of 41.2 must give 42, while a whole 41
        // must stay 41.
        const float exact = lnf.getLabelFont (label).getStringWidthFloat (text);
        EXPECT_GE ((float) label.getTextWidth(), exact) << text;
        EXPECT_LT ((float) label.getTextWidth(), exact + 1.0f) << text;
    }
}

TEST_F (LabelsTest, HyperlinkShowsAndOpensOnlyItsWebAddress)
{
    const juce::URL address ("https://example.com/author?id=7");
    auto& link = add (std::make_unique<CorvellHyperlinkLabel> (address, "n", "Author", nullptr), { 0, 0, 300, 20 });
    auto& other = add (std::make_unique<CorvellHyperlinkLabel> (address, "n", "something else", nullptr), { 0, 20, 300, 20 });
    // An empty URL draws nothing, even though the label has the text "Author".
    auto& empty = add (std::make_unique<CorvellHyperlinkLabel> (juce::URL(), "n", "Author", nullptr), { 0, 40, 300, 20 });

    // The label's own text is never shown: both draw the address.
    EXPECT_TRUE (sameImage (paintComponent (link), paintComponent (other)));
    EXPECT_TRUE (anyInk (paintComponent (link), link.getLocalBounds()));
    EXPECT_FALSE (anyInk (paintComponent (empty), empty.getLocalBounds()));

    bool self = false, children = true;
    link.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    // Hovered: the accent colour.
    const auto plainText = strongestPixel (paintComponent (link), link.getLocalBounds());
    // The handler sets the hovered flag itself, and the next paint picks the accent colour from
    // it; mouseExit clears the flag again.
    link.mouseEnter (mouseAt (link, { 5, 5 }, false));
    EXPECT_TRUE (link.hovered);
    const auto hoveredText = strongestPixel (paintComponent (link), link.getLocalBounds());
    EXPECT_TRUE (nearColour (plainText, colour (CorvellLookAndFeel::textColourId), 2));
    EXPECT_TRUE (nearColour (hoveredText, colour (CorvellLookAndFeel::accentColourId), 2));
    link.mouseExit (mouseAt (link, { 5, 5 }, false));
    EXPECT_FALSE (link.hovered);

    struct Case
    {
        const char* url;
        bool opens;
    };

    const Case cases[] = {
        { "https://example.com/author?id=7", true },
        { "http://example.com/~me", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com/", false },
        { "", false },
    };

    std::vector<juce::StringArray> calls;
    // setLauncher returns the launcher that was in place. The replacement only records its
    // arguments and starts no process, so the test can run without a browser.
    const auto previous = LinkLauncher::setLauncher ([&] (const juce::StringArray& arguments)
    {
        calls.push_back (arguments);
        return true;
    });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // Cleared for each case, so the count below belongs to this URL alone.
        calls.clear();
        // The URL is swapped on the same label, which shows that it is read at the time of the
        // click. The link opens on the press, with no mouseUp needed.
        link.url = juce::URL (c.url);
        link.mouseDown (mouseAt (link, { 5, 5 }, false));

        if (c.opens)
        {
            // An assertion and not an expectation, because calls[0] below needs an element to
            // read.
            ASSERT_EQ (calls.size(), 1u);
            // The command and the whole address are two separate arguments, and the address
            // arrives unchanged, with its query and "~" as written.
            EXPECT_EQ (calls[0], (juce::StringArray { "xdg-open", c.url }));
        }
        else
        {
            EXPECT_TRUE (calls.empty());
        }
    }

    // The recording lambda refers to the local vector calls, so it must not stay installed once
    // the test returns.
    LinkLauncher::setLauncher (previous);
}

namespace
{
// Counts the two callbacks apart, so a test can tell that a click reached the right one and did
// not reach the other as well.
struct ClickRecorder : CorvellSortLabel::Listener
{
    void sortLabelClicked (CorvellSortLabel&) override { ++clicks; }
    void sortLabelIconClicked (CorvellSortLabel&) override { ++iconClicks; }
    int clicks = 0, iconClicks = 0;
};

// A 1-pixel stroke along a whole coordinate covers two pixels by half each.
bool strokedIn (juce::Colour pixel, juce::Colour expected)
{
    // Half coverage gives an alpha near 0x80. The limit of 0x60 lies below that and well above the
    // 0x1a of the faint tint behind the icon, so the tint alone does not count as a stroke. The
    // colour is then compared with the alpha taken out.
    return pixel.getAlpha() > 0x60 && nearColour (pixel.withAlpha ((juce::uint8) 255), expected, 3);
}

// Starts at the origin, so the path's bounds are exactly (0, 0, w, h), and is closed, so filling
// it covers the inside.
juce::Path boxIcon (float w, float h)
{
    juce::Path icon;
    icon.addRectangle (0.0f, 0.0f, w, h);
    return icon;
}
} // namespace

TEST_F (LabelsTest, SortLabelIconArea)
{
    struct Case
    {
        const char* text;
        int w, h;
        juce::Rectangle<int> area;
    };

    // With text, the area is a square inset by 4: 20 - 8 = 12 a side. Without text it takes the
    // full height and is centred: (100 - 20) / 2 = 40, while (15 - 20) / 2 = -2.5 becomes -2, so
    // it hangs over both sides. A height of 8 leaves nothing after the inset, and a width of 6
    // leaves no width but still a height of 30 - 8 = 22.
    const Case cases[] = {
        { "Name", 100, 20, { 4, 4, 12, 12 } },
        { "",     100, 20, { 40, 0, 20, 20 } },
        { "",     15,  20, { -2, 0, 20, 20 } },
        { "Name", 100, 8,  { 4, 4, 0, 0 } },
        { "Name", 6,   30, { 4, 4, 0, 22 } },
    };

    for (const auto& c : cases)
    {
        auto& label = add (std::make_unique<CorvellSortLabel> ("", c.text, boxIcon (10, 5), nullptr), { 0, 0, c.w, c.h });
        EXPECT_EQ (label.getIconArea(), c.area) << c.text << " " << c.w << "x" << c.h;
    }

    // Fitted with one scale for both axes, centred in the area.
    auto& fitted = add (std::make_unique<CorvellSortLabel> ("", "", boxIcon (10, 5), nullptr), { 0, 0, 100, 20 });
    // The area is 20 x 20 at x = 40. The icon could grow by 2 in width and by 4 in height; the
    // smaller factor wins, giving 20 x 10 with (20 - 10) / 2 = 5 above it.
    EXPECT_EQ (fitted.fittedIcon.getBounds(), (juce::Rectangle<float> (40, 5, 20, 10)));

    // No area, or an icon without extent: the icon as it came.
    auto& squeezed = add (std::make_unique<CorvellSortLabel> ("", "Name", boxIcon (10, 5), nullptr), { 0, 0, 100, 8 });
    EXPECT_EQ (squeezed.fittedIcon.getBounds(), (juce::Rectangle<float> (0, 0, 10, 5)));

    // A horizontal line has bounds of 10 x 0, so there is no height to derive a scale from and the
    // path must come back unmoved.
    juce::Path flat;
    flat.startNewSubPath (2, 3);
    flat.lineTo (12, 3);
    auto& line = add (std::make_unique<CorvellSortLabel> ("", "", flat, nullptr), { 0, 0, 100, 20 });
    EXPECT_EQ (line.fittedIcon.getBounds(), flat.getBounds());
}

TEST_F (LabelsTest, SortLabelIconAndArrow)
{
    const auto tint = colour (CorvellLookAndFeel::foregroundColourId);

    // Without text: the icon alone, outlined at state 0, filled otherwise,
    // and never an arrow.
    auto& iconOnly = add (std::make_unique<CorvellSortLabel> ("", "", boxIcon (10, 10), nullptr), { 0, 0, 100, 20 });
    auto image = paintComponent (iconOnly);
    // This pixel is far left of the icon, which spans x 40 to 60, so it shows the label's
    // background tint alone.
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0x1a); // the tint
    EXPECT_TRUE (strokedIn (image.getPixelAt (40, 10), colour (CorvellLookAndFeel::textColourId)));
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0x1a); // hollow

    // Any pixel inside the box tells outlined from filled: at state 0 the centre showed only the
    // tint, now it has the accent colour.
    iconOnly.sortState = 1;
    image = paintComponent (iconOnly);
    EXPECT_TRUE (nearColour (image.getPixelAt (50, 10), colour (CorvellLookAndFeel::accentColourId), 3));
    EXPECT_EQ (image.getPixelAt (80, 10).getAlpha(), 0x1a); // no arrow
    EXPECT_TRUE (nearColour (image.getPixelAt (80, 10).withAlpha ((juce::uint8) 255), tint, 3));

    // With text: the arrow 4 x scale right of the centred text.
    for (float s : { 1.0f, 2.0f })
    {
        auto scale = uitest::makeUiScale (s);
        const int w = 200, h = (int) (20 * s);
        auto& label = add (std::make_unique<CorvellSortLabel> ("", "Name", boxIcon (10, 10), scale.get()), { 0, 0, w, h });
        const int t = label.getTextWidth();

        // Repeats the arrow's geometry with truncation to whole pixels. At scale 1, h = 20 and c =
        // 7 give yTop = 6.5 + 1 = 7.5, so 7, and yBottom = 13.5 + 1 = 14.5, so 14.
        const int c = (int) (7 * s);
        const int yTop = (int) ((h - c) * 0.5f + s), yBottom = (int) ((h + c) * 0.5f + s);
        // The centred text ends at (w + t) / 2. With t = 31 that is 115.5, and the gap of 4 puts
        // the arrow at 119.5, so 119.
        const int x0 = (int) (4 * s + (w + t) * 0.5f), d = (int) (14 * s);

        label.sortState = 0;
        EXPECT_TRUE (label.getArrow().isEmpty());

        label.sortState = 1;
        EXPECT_EQ (label.getArrow().getBounds(), (juce::Rectangle<int> (x0, yTop, d, yBottom - yTop).toFloat()));
        // State 1 points up: just below the top edge the middle is inside the arrow and the left
        // corner is not. State 2 points down, so there the top left corner is inside.
        EXPECT_EQ (label.getArrow().contains ((float) (x0 + d / 2), (float) yTop + 1.0f), true);
        EXPECT_EQ (label.getArrow().contains ((float) x0 + 1.0f, (float) yTop + 1.0f), false);

        label.sortState = 2;
        EXPECT_EQ (label.getArrow().contains ((float) (x0 + d / 2), (float) yBottom - 1.0f), true);
        EXPECT_EQ (label.getArrow().contains ((float) x0 + 1.0f, (float) yTop + 1.0f), true);

        // Painted at state 2, where the arrow is widest near its top, so a pixel two rows down in
        // the middle is fully covered.
        image = paintComponent (label);
        EXPECT_TRUE (nearColour (image.getPixelAt (x0 + d / 2, yTop + 2), tint, 3));

        // The icon stays outlined while there is text, whatever the state.
        EXPECT_TRUE (strokedIn (image.getPixelAt (4, h / 2), colour (CorvellLookAndFeel::textColourId)));
        // Only takes the label out of the parent; owned keeps the object itself until the fixture
        // ends.
        parent.removeChildComponent (&label);
    }
}

TEST_F (LabelsTest, SortLabelClicks)
{
    auto& label = add (std::make_unique<CorvellSortLabel> ("", "Name", boxIcon (10, 10), nullptr), { 0, 0, 100, 20 });
    ClickRecorder recorder;
    label.addListener (&recorder);

    label.mouseUp (mouseAt (label, { 8, 8 }, true)); // after a drag: nothing
    EXPECT_EQ (recorder.clicks + recorder.iconClicks, 0);

    // The icon area here is { 4, 4, 12, 12 }, which covers x and y from 4 to 15. The first two
    // points are its extreme corners, while x = 16 and y = 3 are just outside and count as clicks
    // on the label.
    for (const auto& [position, onIcon] : { std::pair { juce::Point<float> (4, 4), true },
                                            { juce::Point<float> (15, 15), true },
                                            { juce::Point<float> (16, 10), false },
                                            { juce::Point<float> (50, 10), false },
                                            { juce::Point<float> (10, 3), false } })
    {
        // Assigning in place resets the counts and keeps the address that was registered with
        // addListener.
        recorder = {};
        label.mouseUp (mouseAt (label, position, false));
        EXPECT_EQ (recorder.iconClicks, onIcon ? 1 : 0) << position.toString();
        EXPECT_EQ (recorder.clicks, onIcon ? 0 : 1) << position.toString();
    }

    // The recorder is a local, while the label lives on in owned, so it has to be removed before
    // the test returns.
    label.removeListener (&recorder);
    label.mouseUp (mouseAt (label, { 50, 10 }, false));
    // The last pass of the loop left this count at 1, so it must still be 1 after the removal.
    EXPECT_EQ (recorder.clicks, 1);
}

TEST_F (LabelsTest, SectionHeaderRules)
{
    auto& header = add (std::make_unique<CorvellSectionHeader> ("", "Graphics", nullptr), { 0, 0, 300, 20 });
    const auto t = header.getFont().getStringWidthFloat ("Graphics");
    // Laid out from the left: 12 of rule, 2 of gap, the text, 2 of gap, then the second rule at t
    // + 16. Rounding up gives the first whole column of that rule: t = 50.3 gives 66.3, so 67.
    const int secondRule = (int) std::ceil (t + 16.0f);
    const auto image = paintComponent (header);

    EXPECT_TRUE (anyInk (image, { 0, 9, 12, 2 }));            // left rule
    EXPECT_FALSE (anyInk (image, { 12, 0, 2, 20 }));          // gap before the text
    EXPECT_TRUE (anyInk (image, { 14, 0, (int) t, 20 }));     // text
    EXPECT_FALSE (anyInk (image, { (int) (t + 15.0f), 0, 1, 20 })); // gap after it
    EXPECT_TRUE (anyInk (image, { secondRule, 9, 300 - secondRule, 2 }));
    // The second rule reaches the last column of the label.
    EXPECT_TRUE (anyInk (image, { 299, 9, 1, 2 }));
    EXPECT_FALSE (anyInk (image, { secondRule, 0, 300 - secondRule, 9 })); // no frame or background
    EXPECT_FALSE (anyInk (image, { secondRule, 11, 300 - secondRule, 9 }));
}

TEST_F (LabelsTest, ComboBoxLabelInsetsItsText)
{
    // Each row holds the width, height, text width and expected inset. The inset starts as width
    // minus text width, here 60 - 50 = 10. 120 - 30 = 90 is cut to 20 - 3 = 17, and anything under
    // 4, including the negative 100 - 150, becomes 3.
    const std::tuple<int, int, int, int> cases[] = {
        { 60, 20, 50, 10 },   // what the text leaves free
        { 120, 20, 30, 17 },  // at most height - 3
        { 100, 20, 100, 3 },  // a full label
        { 100, 20, 97, 3 },   // below 4 becomes 3
        { 100, 20, 96, 4 },
        { 100, 20, 150, 3 },  // wider than the label
    };

    for (const auto& [width, height, textWidth, inset] : cases)
        EXPECT_EQ (CorvellComboBoxLabel::textInset (width, height, textWidth), inset) << width << " " << textWidth;

    // "ab" leaves far more than 17 px free in a label 120 wide, so the limit of height - 3 applies
    // and the text may not start before x = 17.
    auto& label = add (std::make_unique<CorvellComboBoxLabel> (nullptr), { 0, 0, 120, 20 });
    label.setText ("ab", juce::dontSendNotification);
    EXPECT_EQ (label.getName(), "");

    const auto image = paintComponent (label);
    EXPECT_FALSE (anyInk (image, { 0, 0, 17, 20 }));
    EXPECT_TRUE (anyInk (image, { 17, 0, 103, 20 }));
}
