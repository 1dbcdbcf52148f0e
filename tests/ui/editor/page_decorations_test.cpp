#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/PathSource.h"
#include "ui/editor/ArrowComponent.h"
#include "ui/editor/Ellipsis.h"
#include "ui/editor/PathDisplay.h"

#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/displays/DisplayTestSupport.h"

#include <cmath>

using uitest::nearColour;
using P = juce::Point<float>;

namespace
{
struct Decorations : public ::testing::Test
{
    Decorations() { lnf.setColourScheme (1); }

    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf { nullptr };

    juce::Colour colour (int id) const { return lnf.findColour (id); }
};

// How far a pixel lies from the background towards the ink, 0 to 1.
float inkOf (juce::Colour pixel, juce::Colour ink, juce::Colour background)
{
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs ((float) a.getRed() - (float) b.getRed()) + std::abs ((float) a.getGreen() - (float) b.getGreen())
               + std::abs ((float) a.getBlue() - (float) b.getBlue());
    };

    return distance (pixel, background) / distance (ink, background);
}

// True when a pixel next to a point lies at least 40 % of the way from the
// background to the ink: a one-pixel line covers that much of the pixel
// whose centre is nearest to it, at any angle.
bool inkAt (const juce::Image& image, P point, juce::Colour ink, juce::Colour background)
{
    for (int y = (int) std::floor (point.y - 0.5f); y <= (int) std::floor (point.y + 0.5f); ++y)
        for (int x = (int) std::floor (point.x - 0.5f); x <= (int) std::floor (point.x + 0.5f); ++x)
            if (inkOf (image.getPixelAt (x, y), ink, background) >= 0.4f)
                return true;

    return false;
}
} // namespace

TEST_F (Decorations, ArrowsPointEachWay)
{
    struct Case
    {
        int direction;
        int width, height;
        std::vector<juce::Line<float>> lines;
        std::vector<P> blank; // points no line comes near
    };

    const Case cases[] = {
        { ArrowComponent::right, 40, 10,
          { { 0.5f, 5.5f, 40.5f, 5.5f }, { 39.5f, 5.5f, 35.5f, 1.5f }, { 39.5f, 5.5f, 35.5f, 9.5f } },
          { { 10.5f, 2.5f }, { 30.5f, 8.5f }, { 37.5f, 0.5f } } },
        { ArrowComponent::left, 40, 10,
          { { 0.5f, 5.5f, 40.5f, 5.5f }, { 1.5f, 5.5f, 5.5f, 0.5f }, { 1.5f, 5.5f, 5.5f, 10.5f } },
          { { 10.5f, 2.5f }, { 36.5f, 2.5f } } },
        { ArrowComponent::up, 10, 40,
          { { 5.5f, 0.5f, 5.5f, 40.5f }, { 0.5f, 5.5f, 5.5f, 0.5f }, { 10.5f, 5.5f, 5.5f, 0.5f } },
          { { 2.5f, 20.5f }, { 2.5f, 36.5f } } },
        { ArrowComponent::down, 10, 40,
          { { 5.5f, 0.5f, 5.5f, 40.5f }, { 0.5f, 35.5f, 5.5f, 40.5f }, { 10.5f, 35.5f, 5.5f, 40.5f } },
          { { 2.5f, 20.5f }, { 2.5f, 3.5f } } },
        { 7, 10, 40, // any other value points down
          { { 5.5f, 0.5f, 5.5f, 40.5f }, { 0.5f, 35.5f, 5.5f, 40.5f } },
          { { 2.5f, 3.5f } } },
    };

    ArrowComponent arrow;
    arrow.setLookAndFeel (&lnf);

    // A colour set around the arrow does not reach it.
    arrow.setColour (CorvellLookAndFeel::backgroundColourId, juce::Colours::red);
    const auto background = colour (CorvellLookAndFeel::backgroundColourId);
    const auto foreground = colour (CorvellLookAndFeel::foregroundColourId);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.direction);
        arrow.direction = c.direction;
        arrow.setSize (c.width, c.height);
        const auto image = uitest::paintComponent (arrow);

        for (const auto& line : c.lines)
        {
            // Points a quarter, half and three quarters along each line,
            // inside the component.
            for (float t : { 0.25f, 0.5f, 0.75f })
            {
                const auto p = line.getPointAlongLineProportionally (t);

                if (p.x < (float) c.width && p.y < (float) c.height)
                {
                    EXPECT_TRUE (inkAt (image, p, foreground, background)) << p.toString();
                }
            }
        }

        for (const auto& p : c.blank)
            EXPECT_TRUE (uitest::sameColour (image.getPixelAt ((int) p.x, (int) p.y), background)) << p.toString();
    }

    // The shaft of a 40 x 10 arrow is row 5, whole.
    arrow.direction = ArrowComponent::right;
    arrow.setSize (40, 10);
    const auto image = uitest::paintComponent (arrow);

    for (int x = 1; x < 34; ++x)
        ASSERT_TRUE (nearColour (image.getPixelAt (x, 5), foreground, 3)) << x;

    arrow.setLookAndFeel (nullptr);
}

TEST_F (Decorations, EllipsisDrawsThreeDotsOfASeventhOfTheWidth)
{
    Ellipsis dots;
    dots.setLookAndFeel (&lnf);
    dots.setSize (70, 30);
    const auto image = uitest::paintComponent (dots);
    const auto dot = colour (CorvellLookAndFeel::tertiaryAccentColourId);

    // Circles of diameter 10 at x 10, 30 and 50, from y 10 to 20.
    for (float left : { 10.0f, 30.0f, 50.0f })
    {
        SCOPED_TRACE (left);
        EXPECT_TRUE (nearColour (image.getPixelAt ((int) left + 5, 15), dot, 3));
        EXPECT_TRUE (nearColour (image.getPixelAt ((int) left + 5, 11), dot, 3));
        EXPECT_TRUE (nearColour (image.getPixelAt ((int) left + 1, 15), dot, 3));
        EXPECT_FALSE (uitest::anyInk (image, { (int) left - 1, 0, 12, 9 }));
        EXPECT_FALSE (uitest::anyInk (image, { (int) left - 1, 21, 12, 9 }));
    }

    // Nothing between and beside them.
    for (int x : { 0, 5, 9, 21, 25, 29, 41, 45, 49, 61, 65, 69 })
        EXPECT_FALSE (uitest::anyInk (image, { x, 0, 1, 30 })) << x;

    dots.setLookAndFeel (nullptr);
}

namespace
{
// A source with a fixed path in a 300 x 100 space.
struct FixedSource : public PathSource
{
    juce::Path getPath (int index) override
    {
        ++asked[index == 0 ? 0 : 1];
        juce::Path p;
        p.startNewSubPath (0.0f, row);
        p.lineTo (300.0f, row);
        p.startNewSubPath (100.0f, 0.0f);
        p.lineTo (100.0f, 100.0f);
        return p;
    }

    juce::Rectangle<int> getPathBounds (int) override { return bounds; }
    juce::Colour getPathColour (int) override { return juce::Colour (0xff20c060u); }

    juce::Rectangle<int> bounds { 0, 0, 300, 100 };
    float row = 60.0f;
    int asked[2] {};
};
} // namespace

TEST_F (Decorations, PathDisplayScalesTheSourceIntoItselfAndRepaintsWhenThePathMoves)
{
    displaytest::PageContext page;
    FixedSource source;
    PathDisplay thumbnail (&source, page.context);
    thumbnail.setSize (150, 50);

    EXPECT_EQ (thumbnail.transform, juce::AffineTransform::scale (0.5f, 0.5f));

    const auto image = uitest::paintComponent (thumbnail);
    const juce::Colour green (0xff20c060u);

    // The source's row 60 and column 100 land on row 30 and column 50,
    // each one pixel wide, straddling the pixel edge they fall on.
    EXPECT_TRUE (nearColour (image.getPixelAt (120, 29).withAlpha ((juce::uint8) 255), green, 3));
    EXPECT_TRUE (nearColour (image.getPixelAt (120, 30).withAlpha ((juce::uint8) 255), green, 3));
    EXPECT_FALSE (uitest::anyInk (image, { 60, 0, 90, 28 }));
    EXPECT_FALSE (uitest::anyInk (image, { 60, 32, 90, 18 }));
    EXPECT_TRUE (uitest::anyInk (image, { 49, 5, 2, 1 }));
    EXPECT_FALSE (uitest::anyInk (image, { 0, 0, 48, 28 }));
    EXPECT_EQ (source.asked[0], 1);
    EXPECT_EQ (source.asked[1], 0);

    auto* repaints = controltest::countRepaints (thumbnail);

    // The first tick takes the path; while it rests, ticks repaint nothing.
    for (int tick = 1; tick <= 3; ++tick)
    {
        page.timers.tick();
        EXPECT_EQ (repaints->count, 1);
    }

    // The source's curve moves: one repaint, on the next tick.
    source.row = 40.0f;
    page.timers.tick();
    page.timers.tick();
    EXPECT_EQ (repaints->count, 2);
    thumbnail.setCachedComponentImage (nullptr);
    EXPECT_TRUE (uitest::anyInk (uitest::paintComponent (thumbnail), { 60, 19, 90, 2 }));
    EXPECT_FALSE (uitest::anyInk (uitest::paintComponent (thumbnail), { 60, 28, 90, 4 }));

    // A source laid out after its thumbnail has no extent yet: nothing to
    // scale from, so nothing is drawn until the thumbnail is laid out again.
    source.bounds = {};
    thumbnail.setSize (151, 50);
    EXPECT_FALSE (uitest::anyInk (uitest::paintComponent (thumbnail), { 0, 0, 151, 50 }));

    source.bounds = { 0, 0, 300, 100 };
    thumbnail.setSize (150, 50);
    EXPECT_TRUE (uitest::anyInk (uitest::paintComponent (thumbnail), { 0, 0, 150, 50 }));
}
