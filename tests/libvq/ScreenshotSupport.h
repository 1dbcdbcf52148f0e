#pragma once

// Screenshots of libvq's windows on the private X server, for a person to
// look at: what the screen shows, taken once it shows what the component
// paints now.

#include "tests/ui/XScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace vquitest
{
// Waits until the screen under the component matches its own snapshot in
// all but one pixel in a thousand (room for a blinking caret, not for a
// frame that still shows an earlier state), then saves that screen as
// `fileName` in the build's screenshot folder and returns it. A screen that
// never catches up fails the test and is saved all the same.
inline juce::Image shootOnceDrawn (juce::Component& component, const juce::String& fileName)
{
    bool drawn = false;
    const auto screen = guitest::grabOnceDrawn (component, 999, drawn);

    EXPECT_TRUE (drawn) << fileName;
    const juce::File folder (CORVELL_SCREENSHOT_DIR);
    EXPECT_TRUE (folder.createDirectory());
    EXPECT_TRUE (guitest::savePng (screen, folder.getChildFile (fileName)));
    return screen;
}
} // namespace vquitest
