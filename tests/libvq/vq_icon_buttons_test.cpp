#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/AnimatedLogo.h"
#include "libvq/ui/CopyButton.h"
#include "libvq/ui/ExitButton.h"
#include "libvq/ui/PostButton.h"
#include "libvq/ui/RotatingLogo.h"
#include "libvq/ui/SelectorButton.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

// The icon buttons and the two logos, painted into images; the logos are
// stepped with a clock of the test's own.
namespace
{
using vq::VqLookAndFeel;
using vquitest::nearColour;
using vquitest::sameColour;

// A button under the library's look-and-feel inside a parent that can be
// disabled, painted in a given state.
struct ButtonBench
{
    explicit ButtonBench (juce::Button& b, int w, int h) : button (b)
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 200, 200);
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, w, h);
    }

    ~ButtonBench()
    {
        parent.removeChildComponent (&button);
        parent.setLookAndFeel (nullptr);
    }

    juce::Image paint (juce::Button::ButtonState state)
    {
        button.setState (state);
        return vquitest::paintOwn (button);
    }

    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    juce::Button& button;
};

// The colour of the most opaque pixel.
juce::Colour solidest (const juce::Image& image)
{
    juce::Colour best (0x00000000);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}

TEST (IconButtons, NamesAndColoursByStateDisabledAtHalfAlphaEvenUnderThePointer)
{
    vq::PostButton post;
    vq::ExitButton exit (2);
    vq::CopyButton copy (2);

    EXPECT_EQ (post.getName(), "POST");
    EXPECT_EQ (exit.getName(), "EXIT");
    EXPECT_EQ (copy.getName(), "COPY");
    EXPECT_EQ (vq::SelectorButton().getName(), "SELECTOR");

    const auto normal = VqLookAndFeel::LightGrey.withAlpha ((juce::uint8) 0xb2);
    const auto disabled = VqLookAndFeel::LightGrey.withAlpha ((juce::uint8) 0x80);

    for (juce::Button* button : { static_cast<juce::Button*> (&post), static_cast<juce::Button*> (&exit), static_cast<juce::Button*> (&copy) })
    {
        SCOPED_TRACE (button->getName());
        ButtonBench bench (*button, 32, 32);

        // A thin stroke never quite covers a whole pixel, hence the margin.
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonNormal)), normal, 6));
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonOver)), VqLookAndFeel::VqVintageGreen, 6));
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonDown)), VqLookAndFeel::VqVintageGreen, 6));

        // No background: the corners stay clear.
        EXPECT_EQ (bench.paint (juce::Button::buttonNormal).getPixelAt (0, 31).getAlpha(), 0);

        bench.parent.setEnabled (false);
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonOver)), disabled, 6));
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonNormal)), disabled, 6));
        bench.parent.setEnabled (true);

        // An owner's own colour wins over the look-and-feel's.
        button->setColour (VqLookAndFeel::iconColourId, juce::Colours::red);
        EXPECT_TRUE (nearColour (solidest (bench.paint (juce::Button::buttonNormal)), juce::Colours::red, 6));
        button->removeColour (VqLookAndFeel::iconColourId);
    }
}

TEST (IconButtons, TheCloseCrossSpansTheCentred12SquareTwoPixelsWide)
{
    vq::ExitButton exit (2);
    ButtonBench bench (exit, 16, 16);
    const auto image = bench.paint (juce::Button::buttonNormal);

    // Within the 12 x 12 square and the stroke's half width around it.
    const auto ink = vquitest::alphaBounds (image);
    EXPECT_EQ (ink, juce::Rectangle<int> (1, 1, 14, 14));
    EXPECT_GE (image.getPixelAt (8, 8).getAlpha(), 0xb0);
    EXPECT_GE (image.getPixelAt (3, 3).getAlpha(), 0xb0);
    EXPECT_GE (image.getPixelAt (12, 3).getAlpha(), 0xb0);
    EXPECT_EQ (image.getPixelAt (8, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 8).getAlpha(), 0);

    // Across a 2 px line at 45 degrees a row holds 2 x sqrt 2 pixels of it.
    float coverage = 0.0f;

    for (int x = 0; x < 8; ++x)
        coverage += (float) image.getPixelAt (x, 5).getAlpha() / (float) 0xb2;

    EXPECT_NEAR (coverage, 2.0f * std::sqrt (2.0f), 0.3f);
}

TEST (IconButtons, NoRoomInsideTheInsetDrawsTheIconAtUnitSizeInTheCorner)
{
    for (const int size : { 4, 3 })
    {
        SCOPED_TRACE (size);
        vq::PostButton post (2);
        ButtonBench bench (post, size, 4);

        const auto expected = vquitest::paintImage (size, 4, [] (juce::Graphics& g)
        {
            g.setColour (VqLookAndFeel::LightGrey.withAlpha ((juce::uint8) 0xb2));
            g.fillPath (vq::PostButton::Triangle);
        });

        const auto drawn = bench.paint (juce::Button::buttonNormal);

        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < size; ++x)
                EXPECT_EQ (drawn.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB());

        EXPECT_LE (vquitest::alphaBounds (drawn).getRight(), 1);
    }
}

TEST (IconButtons, PathsFollowTheirPoints)
{
    // The cross: two open strokes corner to corner.
    std::vector<std::vector<juce::Point<float>>> cross;

    for (juce::Path::Iterator i (vq::ExitButton::Cross); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
            cross.push_back ({ { i.x1, i.y1 } });
        else if (i.elementType == juce::Path::Iterator::lineTo)
            cross.back().push_back ({ i.x1, i.y1 });
    }

    using P = juce::Point<float>;
    EXPECT_EQ (cross, (std::vector<std::vector<P>> { { P (0, 0), P (1, 1) }, { P (1, 0), P (0, 1) } }));

    // The triangle points right, rounded: inside its three corners, not at
    // them.
    const auto& triangle = vq::PostButton::Triangle;
    EXPECT_TRUE (triangle.getBounds().getX() >= 0.0f && triangle.getBounds().getRight() <= 0.8660254f);
    EXPECT_TRUE (triangle.contains (0.3f, 0.5f));
    EXPECT_FALSE (triangle.contains (0.01f, 0.02f));
    EXPECT_FALSE (triangle.contains (0.85f, 0.5f));
    EXPECT_TRUE (triangle.contains (0.6f, 0.5f));

    // The copy icon: the front sheet, then the back sheet's edge.
    std::vector<std::vector<P>> copy;
    std::vector<bool> closed;

    for (juce::Path::Iterator i (vq::CopyButton::CopyPath); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
        {
            copy.push_back ({ { i.x1, i.y1 } });
            closed.push_back (false);
        }
        else if (i.elementType == juce::Path::Iterator::lineTo)
            copy.back().push_back ({ i.x1, i.y1 });
        else if (i.elementType == juce::Path::Iterator::closePath)
            closed.back() = true;
    }

    ASSERT_EQ (copy.size(), 2u);
    EXPECT_TRUE (closed[0]);
    EXPECT_FALSE (closed[1]);

    juce::Path front;
    front.addRoundedRectangle (0.3f, 0.3f, 0.7f, 0.7f, 0.05f);
    EXPECT_EQ (front.getBounds(), juce::Rectangle<float> (0.3f, 0.3f, 0.7f, 0.7f));

    const auto& edge = copy[1];
    EXPECT_EQ (edge.front(), P (0.3f, 0.7f));
    EXPECT_EQ (edge.back(), P (0.7f, 0.3f));

    // Straight runs and three rounds of radius 0.05, each through points
    // 0.05 rad apart ending exactly at the corner's end.
    struct Corner { P centre; float from, to; P end; };
    const float pi = juce::MathConstants<float>::pi;
    const Corner corners[] = {
        { { 0.05f, 0.65f }, pi, 1.5f * pi, { 0.0f, 0.65f } },
        { { 0.05f, 0.05f }, 1.5f * pi, 2.0f * pi, { 0.05f, 0.0f } },
        { { 0.65f, 0.05f }, 0.0f, 0.5f * pi, { 0.7f, 0.05f } },
    };

    size_t index = 1;
    EXPECT_EQ (edge[index], P (0.05f, 0.7f));

    for (const auto& corner : corners)
    {
        SCOPED_TRACE (corner.centre.toString().toStdString());
        int steps = 0;

        for (float a = corner.from; a < corner.to; a += 0.05f, ++steps)
        {
            ++index;
            ASSERT_LT (index, edge.size());
            EXPECT_NEAR (edge[index].getDistanceFrom (corner.centre), 0.05f, 1.0e-5f);
            EXPECT_NEAR (edge[index].x, corner.centre.x + 0.05f * std::sin (a), 1.0e-6f);
            EXPECT_NEAR (edge[index].y, corner.centre.y - 0.05f * std::cos (a), 1.0e-6f);
        }

        EXPECT_EQ (steps, 32);
        ++index;
        EXPECT_EQ (edge[index], corner.end);
        ++index; // the straight run to the next corner
    }

    EXPECT_EQ (index, edge.size() - 1);
}

TEST (SelectorButtons, DotByStateOnTheSquare)
{
    vq::SelectorButton selector;
    EXPECT_EQ (selector.state, 0);
    ButtonBench bench (selector, 30, 20);

    const auto background = VqLookAndFeel::MiddleGrey;
    const std::pair<int, std::optional<juce::Colour>> cases[] = {
        { 0, juce::Colours::black },
        { 1, VqLookAndFeel::VqVintageGreen },
        { 2, vquitest::over (background, VqLookAndFeel::VqVintageGreen, 0x59 / 255.0f) },
        { 3, std::nullopt },
        { -1, std::nullopt },
    };

    for (const auto& [state, dot] : cases)
    {
        SCOPED_TRACE (state);
        selector.state = state;

        for (const auto buttonState : { juce::Button::buttonNormal, juce::Button::buttonOver })
        {
            const auto image = bench.paint (buttonState);
            const auto notBackground = vquitest::inkBounds (image, [&] (juce::Colour c) { return c != background; });

            EXPECT_TRUE (sameColour (image.getPixelAt (0, 0), background));
            EXPECT_TRUE (sameColour (image.getPixelAt (29, 19), background));

            if (! dot.has_value())
            {
                EXPECT_TRUE (notBackground.isEmpty());
                continue;
            }

            // A 6 px dot at (12, 7).
            EXPECT_EQ (notBackground, juce::Rectangle<int> (12, 7, 6, 6));
            EXPECT_TRUE (nearColour (image.getPixelAt (14, 9), *dot, 3));
            EXPECT_TRUE (nearColour (image.getPixelAt (15, 10), *dot, 3));
        }
    }

    // Disabled: the square only.
    selector.state = 1;
    bench.parent.setEnabled (false);
    const auto image = bench.paint (juce::Button::buttonNormal);
    EXPECT_TRUE (vquitest::inkBounds (image, [&] (juce::Colour c) { return c != background; }).isEmpty());
}

TEST (AnimatedLogoTicks, FirstTickStartsTheCycleAndTheSweepRunsTheFirstFiveSeconds)
{
    vquitest::SteppedClock clock (123456);
    VqLookAndFeel lookAndFeel;
    vq::AnimatedLogo logo;
    logo.setLookAndFeel (&lookAndFeel);
    logo.setBounds (0, 0, 260, 100);

    EXPECT_TRUE (logo.isTimerRunning());
    EXPECT_EQ (logo.getTimerInterval(), 33);

    const auto shimmering = [&logo]
    {
        return vquitest::countPixels (vquitest::paintOwn (logo), [] (juce::Colour c)
        {
            return c.getAlpha() > 250 && std::abs ((int) c.getRed() - (int) VqLookAndFeel::VqVintageGreen.getRed()) > 30;
        });
    };

    // However long after construction, the first tick starts at 0.
    clock.advance (90000);
    logo.timerCallback();
    EXPECT_EQ (logo.getPhase(), 0.0f);

    // Halfway through the sweep the highlight crosses the logo.
    clock.advance (2500);
    logo.timerCallback();
    EXPECT_NEAR (logo.getPhase(), 2500.0f / 30000.0f, 1.0e-6f);
    EXPECT_GT (shimmering(), 50);

    // Past 5 s it is one flat colour.
    clock.advance (2600);
    logo.timerCallback();
    EXPECT_GT (logo.getPhase(), 1.0f / 6.0f);
    EXPECT_EQ (shimmering(), 0);
    EXPECT_GT (vquitest::countPixels (vquitest::paintOwn (logo), [] (juce::Colour c) { return c == VqLookAndFeel::VqVintageGreen; }), 1000);

    // The next cycle, 30 s after the first, sweeps again.
    for (int i = 0; i < 25; ++i)
    {
        clock.advance (1000);
        logo.timerCallback();
    }

    EXPECT_NEAR (logo.getPhase(), 100.0f / 30000.0f, 1.0e-4f);
    clock.advance (2400);
    logo.timerCallback();
    EXPECT_GT (shimmering(), 50);

    // A counter that wraps between two ticks moves the phase a little.
    clock.now = 0xffffff00u;
    logo.timerCallback();
    const auto atWrap = logo.getPhase();
    clock.now = 0x100u;
    logo.timerCallback();
    EXPECT_NEAR (std::fmod (logo.getPhase() - atWrap + 1.0f, 1.0f), 511.0f / 30000.0f, 1.0e-5f);

    logo.setLookAndFeel (nullptr);
}

// Counts the repaints a component asks for, standing in for its cached
// image (which a repaint invalidates).
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}
    int count = 0;
};

TEST (AnimatedLogoTicks, RedrawsWhileTheSweepShowsOnceAfterAndOnANewColour)
{
    vquitest::SteppedClock clock;
    vq::AnimatedLogo logo;
    logo.stopTimer();
    logo.setBounds (0, 0, 100, 24);
    logo.setVisible (true);

    auto* counter = new RepaintCounter();
    logo.setCachedComponentImage (counter);

    const auto repaintsOfTick = [&] (juce::uint32 step)
    {
        const auto before = counter->count;
        clock.advance (step);
        logo.timerCallback();
        return counter->count - before;
    };

    EXPECT_EQ (repaintsOfTick (0), 1);     // the first tick starts the sweep
    EXPECT_EQ (repaintsOfTick (33), 1);
    EXPECT_EQ (repaintsOfTick (4900), 1);  // 4.933 s: still sweeping
    EXPECT_EQ (repaintsOfTick (100), 1);   // past 5 s: once more, to flat
    EXPECT_EQ (repaintsOfTick (33), 0);
    EXPECT_EQ (repaintsOfTick (20000), 0);

    const auto before = counter->count;
    logo.setColour (VqLookAndFeel::logoColourId, juce::Colours::orange);
    EXPECT_GT (counter->count, before);

    EXPECT_EQ (repaintsOfTick (4967), 1);  // 30.033 s: the next sweep
    logo.setCachedComponentImage (nullptr);
}

TEST (AnimatedLogoTicks, FillsTheWholeDocumentFittedAndCentred)
{
    VqLookAndFeel lookAndFeel;
    vq::AnimatedLogo logo;
    logo.setLookAndFeel (&lookAndFeel);

    // Wide: the drawing is as high as the component; narrow: as wide.
    logo.setBounds (0, 0, 400, 60);
    auto ink = vquitest::alphaBounds (vquitest::paintOwn (logo));
    EXPECT_NEAR (ink.getHeight(), 60, 1);
    EXPECT_NEAR (ink.getCentreX(), 200, 2);

    logo.setBounds (0, 0, 100, 300);
    ink = vquitest::alphaBounds (vquitest::paintOwn (logo));
    EXPECT_NEAR (ink.getWidth(), 100, 1);
    EXPECT_NEAR (ink.getCentreY(), 150, 2);

    // An owner's colour replaces the fill; transparent leaves nothing
    // outside the sweep.
    logo.setColour (VqLookAndFeel::logoColourId, juce::Colour (0x00000000));
    logo.stopTimer();
    vquitest::SteppedClock clock;
    logo.timerCallback(); // the first tick
    clock.advance (10000);
    logo.timerCallback();
    EXPECT_EQ (vquitest::maxAlpha (vquitest::paintOwn (logo)), 0);

    logo.setLookAndFeel (nullptr);
}

TEST (RotatingLogoTicks, FigureFitsItsBoxAtTheAspectRatio)
{
    VqLookAndFeel lookAndFeel;

    // At angle 0 and pulse 0 both rings lie on the centre, so the drawing
    // is s wide and s high.
    struct Case { int w, h; float s; };
    const Case cases[] = { { 100, 200, 100.0f }, { 200, 100, 72.333336f }, { 72, 100, 72.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        vq::RotatingLogo logo;
        logo.setLookAndFeel (&lookAndFeel);
        logo.setBounds (0, 0, c.w, c.h);

        const auto image = vquitest::paintOwn (logo);
        const auto ink = vquitest::inkBounds (image, [] (juce::Colour col) { return col.getAlpha() > 40; });
        // Partly covered pixels at both ends count whole.
        EXPECT_NEAR ((float) ink.getWidth(), c.s, 2.0f);
        EXPECT_NEAR ((float) ink.getHeight(), c.s, 2.0f);
        EXPECT_NEAR ((float) ink.getCentreX(), (float) c.w / 2.0f, 1.0f);
        EXPECT_TRUE (nearColour (solidest (image), VqLookAndFeel::VqVintageGreen, 2));

        logo.setLookAndFeel (nullptr);
    }
}

TEST (RotatingLogoTicks, RunsOnlyWhileVisibleAndResumesFromTheOldAngle)
{
    vquitest::SteppedClock clock (5000);
    juce::Component parent;
    vq::RotatingLogo logo;

    EXPECT_FALSE (logo.isTimerRunning());
    parent.addAndMakeVisible (logo);
    EXPECT_TRUE (logo.isTimerRunning());

    logo.timerCallback();
    EXPECT_EQ (logo.getAngle(), 0.0f);

    clock.advance (250);
    logo.timerCallback();
    EXPECT_NEAR (logo.getAngle(), juce::MathConstants<float>::halfPi, 1.0e-4f);
    EXPECT_NEAR (logo.getPulse(), 0.05f, 1.0e-6f);

    logo.setVisible (false);
    EXPECT_FALSE (logo.isTimerRunning());

    clock.advance (10125);
    logo.setVisible (true);
    EXPECT_TRUE (logo.isTimerRunning());
    logo.timerCallback();

    // A quarter turn plus 10.125 turns; a pulse of (250 + 10125) / 5000.
    EXPECT_NEAR (logo.getAngle(), 0.75f * juce::MathConstants<float>::pi, 1.0e-3f);
    EXPECT_NEAR (logo.getPulse(), 0.075f, 1.0e-4f);

    // A wrapped counter moves it by the small step only.
    clock.now = 0xfffffff0u;
    logo.timerCallback();
    const auto angle = logo.getAngle();
    clock.now = 0x10u;
    logo.timerCallback();
    EXPECT_NEAR (std::fmod (logo.getAngle() - angle + juce::MathConstants<float>::twoPi, juce::MathConstants<float>::twoPi),
                 31.0f * juce::MathConstants<float>::twoPi / 1000.0f, 1.0e-3f);
}
} // namespace
