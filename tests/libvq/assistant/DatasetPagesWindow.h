#pragma once

#include "libvq/ui/VqLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace datasettest
{
// The dataset builder's pages in a window of their own, at the builder's
// size, as the gui tests show them.
class DatasetPagesWindow : public juce::DocumentWindow
{
public:
    DatasetPagesWindow (vq::VqLookAndFeel& lookAndFeel, juce::Component& content)
        : juce::DocumentWindow ("Datasets", vq::VqLookAndFeel::MiddleGrey, 0)
    {
        setLookAndFeel (&lookAndFeel);
        setUsingNativeTitleBar (false);
        setTitleBarHeight (26);
        content.setSize (640, 480);
        setContentNonOwned (&content, true);
        content.sendLookAndFeelChange();
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    ~DatasetPagesWindow() override { setLookAndFeel (nullptr); }
};
} // namespace datasettest
