// The waiting loop that the plug-in's message thread and libvq's run on,
// with real windows on a private X server. A synchronous X request on the
// message thread (a pointer query, the XSync JUCE makes when a window goes)
// reads whatever events have arrived into Xlib's queue, which leaves the
// connection unreadable: the loop must still handle them, with no further
// X traffic to wake it.

#include "support/OurLoopPump.h"

#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::pumpLikeOurLoops;

const juce::Colour blue (0xff2070c0);
const juce::Colour red (0xffd03020);

// A plain window of one colour that counts what reaches it.
class Plain : public juce::Component
{
public:
    Plain (juce::Colour c, juce::Rectangle<int> bounds) : colour (c)
    {
        setOpaque (true);
        setBounds (bounds);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    const juce::Colour colour;
    int presses = 0, releases = 0;
};

bool screenShows (juce::Point<int> where, juce::Colour colour)
{
    const auto pixel = guitest::grabScreen ({ where.x, where.y, 1, 1 });
    return pixel.isValid() && pixel.getPixelAt (0, 0).getARGB() == colour.getARGB();
}

class RunLoopWaiterGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();
    }
};
} // namespace

TEST_F (RunLoopWaiterGui, AClickThatAPointerQueryReadInIsHandled)
{
    guitest::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    Plain window (blue, { 100, 100, 300, 200 });
    ASSERT_TRUE (guitest::waitFor ([&] { return screenShows ({ 250, 200 }, blue); }));

    input.moveTo (window, { 150.0f, 100.0f });
    input.press (guitest::XTestInput::left);
    input.release (guitest::XTestInput::left);

    // The server has sent the click; the query's reply comes after it, so
    // Xlib reads the click in while it waits for the reply.
    juce::ignoreUnused (juce::Desktop::getMousePosition());
    EXPECT_EQ (window.presses, 0);

    EXPECT_TRUE (pumpLikeOurLoops ([&] { return window.presses == 1 && window.releases == 1; }, 3000))
        << window.presses << " presses, " << window.releases << " releases";
}

TEST_F (RunLoopWaiterGui, WhatAWindowThatWentUncoversIsDrawnAgain)
{
    Plain below (blue, { 100, 100, 300, 200 });
    ASSERT_TRUE (guitest::waitFor ([&] { return screenShows ({ 250, 200 }, blue); }));

    // A menu over the window, as a popup menu is: its own window.
    auto above = std::make_unique<Plain> (red, juce::Rectangle<int> { 200, 150, 120, 80 });
    ASSERT_TRUE (guitest::waitFor ([&] { return screenShows ({ 260, 190 }, red); }));

    // JUCE syncs with the server when it destroys a window: the exposures
    // of the window below arrive before the sync's reply and are read in.
    above.reset();

    EXPECT_TRUE (pumpLikeOurLoops ([&] { return screenShows ({ 260, 190 }, blue); }, 3000));
}
