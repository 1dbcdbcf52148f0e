#pragma once

#include "tests/ui/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// What gui tests read back from the X server through a connection of their
// own, as another program would see it: the pixels on screen (OpenGL
// windows included), the top-level windows of any process, and the text on
// the CLIPBOARD selection. Xlib lives in XScreen.cpp only, so its macros
// never meet JUCE's names.
namespace guitest
{
// The screen's pixels in an area of the root window (physical pixels),
// opaque ARGB; an invalid image when the server cannot be reached.
juce::Image grabScreen (juce::Rectangle<int> area);

struct TopLevelWindow
{
    juce::String name;
    juce::Rectangle<int> bounds; // on the root window
    bool viewable = false;
    int pid = 0;                 // of the process that made it, 0 when unknown
};

// The on-screen window of `component` as the X server shows it, once at
// least `permille` of its pixels match what the component paints (the
// server may lag behind the last repaint). `drawn` tells whether they did.
inline juce::Image grabOnceDrawn (juce::Component& component, int permille, bool& drawn)
{
    juce::Image screen;

    drawn = waitFor ([&]
    {
        const auto painted = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        screen = grabScreen (component.getScreenBounds());

        if (! screen.isValid() || screen.getBounds() != painted.getBounds())
            return false;

        int same = 0;

        for (int y = 0; y < screen.getHeight(); ++y)
            for (int x = 0; x < screen.getWidth(); ++x)
                if (screen.getPixelAt (x, y).withAlpha (1.0f) == painted.getPixelAt (x, y).withAlpha (1.0f))
                    ++same;

        return same >= screen.getWidth() * screen.getHeight() * permille / 1000;
    });

    return screen;
}

// Makes an Xlib connection of a test keep its X errors to itself: the
// request fails, and the process's error handler never hears of it. Another
// client's window may go between two questions about it, and a test that
// keeps Xlib's default handler, as a host may, must not be ended by its own
// looking. The connections here all do so.
void keepXErrorsOn (void* display);

// Every child window of the root, in stacking order, bottom first.
std::vector<TopLevelWindow> topLevelWindows();

// Asks the CLIPBOARD's owner for its text as UTF8_STRING from a separate
// connection and thread, running `pump` (the test's message loop) until the
// answer comes or the time is up. Empty on failure.
juce::String readClipboard (const std::function<void()>& pump, int timeoutMs = 30000);

// Sends the window a client message of no type, which JUCE ignores. JUCE
// reads its X connection only when the socket has data, but an OpenGL
// render thread on the same connection can pull input events into Xlib's
// queue unseen, where they wait for the next traffic; this is such traffic.
void nudgeWindow (juce::ComponentPeer& peer);

// Waits (as `waitFor`) for what a pointer or key action on a window brings
// about, nudging the window between looks so that input an OpenGL thread
// queued is read.
template <typename Condition>
bool waitForInput (juce::Component& window, Condition&& condition)
{
    return waitFor ([&]
    {
        if (condition())
            return true;

        if (auto* peer = window.getPeer())
            nudgeWindow (*peer);

        return false;
    });
}
} // namespace guitest
