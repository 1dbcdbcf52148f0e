#pragma once

// What the preset browser's gui tests share: how much of a screen grab
// shows the painted picture, and waiting until all of it has arrived.

#include "tests/ui/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

namespace browsergui
{
// The share of pixels of `screen` that equal the painted picture, each
// channel within 2 (the screen has no alpha).
inline double shareMatching (const juce::Image& screen, const juce::Image& painted)
{
    if (! screen.isValid() || screen.getBounds() != painted.getBounds())
        return 0.0;

    juce::int64 same = 0;

    for (int y = 0; y < screen.getHeight(); ++y)
    {
        for (int x = 0; x < screen.getWidth(); ++x)
        {
            const auto a = screen.getPixelAt (x, y);
            const auto b = painted.getPixelAt (x, y);
            same += (std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
                     && std::abs (a.getBlue() - b.getBlue()) <= 2) ? 1 : 0;
        }
    }

    return (double) same / ((double) screen.getWidth() * screen.getHeight());
}

// Repaints reach the screen region by region, and late on a loaded
// machine: grabs until the screen shows the whole of what `paint` paints
// (painted again each time, as the picture may still change) or 60 seconds
// pass, and returns the last grab and its picture.
inline std::pair<juce::Image, juce::Image> screenOnceDrawn (const std::function<juce::Image()>& grab,
                                                            const std::function<juce::Image()>& paint)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    juce::Image screen, painted;

    for (;;)
    {
        painted = paint();
        screen = grab();

        if (shareMatching (screen, painted) > 0.999 || juce::Time::getMillisecondCounter() > deadline)
            return { screen, painted };

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}
} // namespace browsergui
