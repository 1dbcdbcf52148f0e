// The editor shell without a window: creation, sizing from "uiscale" and
// the display, the corner, the processor's broadcasts, page switching and
// host support. The test drives the editor's ticks and handlers itself.

#include "EditorTestSupport.h"

#include "processor/ProcessorIdentifiers.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellPageHost.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/ParameterRadioButton.h"
#include "ui/controls/ParameterSlider.h"
#include "ui/controls/ParameterToggleButton.h"
#include "ui/editor/CorvellResizableCornerComponent.h"
#include "ui/editor/ZestrelMainPage.h"
#include "ui/editor/ZestrelSettingsPage.h"

#include <gtest/gtest.h>

#include <set>

using namespace editortest;
using controltest::ParameterRecorder;

namespace
{
const juce::Colour modernBackground { 0xff1a1a1au };
const juce::Colour corvellBackground { 0xfffafaf7u };

// The value the scale holds, as the width it gives.
int widthOfScale (ZestrelProcessor& processor)
{
    return (int) (767.0f * uiScale (processor).value.load());
}

void deliver (ScalableMultiPageOpenGLEditor& editor, const char* message)
{
    editor.actionListenerCallback (message);
}
} // namespace

//==============================================================================
TEST (EditorCreation, DefaultInstanceOpensAtDesignSizeInModernWithoutPages)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    ParameterRecorder writes (uiScale (*processor));
    auto editor = openEditor (*processor);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 767, 952));
    EXPECT_TRUE (writes.events.isEmpty()) << writes.events.joinIntoString (", ");

    // The look-and-feel is the editor's own, in the scheme "colorscheme"
    // names (MODERN by default).
    EXPECT_EQ (&editor->getLookAndFeel(), editor->lookAndFeel.get());
    EXPECT_TRUE (uitest::sameColour (editor->findColour (CorvellLookAndFeel::backgroundColourId), modernBackground));

    // Only the test and the corner exist: the test first, in the top-left
    // pixel; the corner over everything in the bottom-right.
    ASSERT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_EQ (editor->getChildComponent (0), editor->tester.get());
    EXPECT_EQ (editor->tester->getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_TRUE (editor->tester->isVisible());
    EXPECT_EQ (editor->getChildComponent (1), editor->resizableCorner.get());
    EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (741, 926, 26, 26));
    EXPECT_TRUE (editor->resizableCorner->isAlwaysOnTop());
    EXPECT_TRUE (editor->resizableCorner->isVisible());

    EXPECT_EQ (editor->navBar, nullptr);
    EXPECT_EQ (editor->mainPage, nullptr);
    EXPECT_EQ (editor->currentPage, nullptr);
    EXPECT_FALSE (editor->initialising);
    EXPECT_EQ (processor->renderer, nullptr);

    // "useOGL" is off by default: the test makes no context and reports
    // software on its first tick.
    EXPECT_EQ (editor->tester->context, nullptr);
    EXPECT_FALSE (editor->useOpenGL);
    EXPECT_EQ (tickUntilReported (*editor), 1);
    EXPECT_EQ (editor->context, nullptr);
    EXPECT_EQ (processor->renderer, nullptr);
    ASSERT_NE (editor->mainPage, nullptr);
    EXPECT_EQ (editor->currentPage, editor->mainPage.get());

    // Made through the processor, as a host makes it.
    ZestrelProcessor::setEditorFactory (&createZestrelEditor);
    EXPECT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> hostEditor (processor->createEditor());
    EXPECT_NE (dynamic_cast<ZestrelEditor*> (hostEditor.get()), nullptr);
    ZestrelProcessor::setEditorFactory (nullptr);
    EXPECT_FALSE (processor->hasEditor());
}

TEST (EditorSizing, OpensFromTheScaleWithinTheDisplayAndWritesBackOnlyAClampedScale)
{
    struct Case
    {
        const char* name;
        int workWidth, workHeight;
        float scale;
        int width, height; // right after opening
        bool written;
    };

    const Case cases[] = {
        { "large display, scale 1", 2560, 1415, 1.0f, 767, 952, false },
        { "large display, scale 1.2", 2560, 1415, 1.2f, 920, 1142, false },
        { "large display, scale 1.5", 2560, 1800, 1.5f, 1150, 1428, false },
        // maxScale = min(765 / 952, 1440 / 767)
        { "laptop display, scale 1", 1440, 900, 1.0f, 616, (int) (952.0f * (765.0f / 952.0f)), true },
        // maxScale = 1202 / 952
        { "scale 4 on a large display", 2560, 1415, 4.0f, 968, (int) (952.0f * (1202.0f / 952.0f)), true },
        { "scale at the bottom of its range", 2560, 1415, 0.5f, 383, 476, false },
    };

    auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FixedDisplays displays (c.workWidth, c.workHeight);
        setScale (*processor, c.scale);

        ParameterRecorder writes (uiScale (*processor));
        auto editor = openEditor (*processor);

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);

        if (! c.written)
        {
            EXPECT_TRUE (writes.events.isEmpty()) << writes.events.joinIntoString (", ");
            EXPECT_EQ (uiScale (*processor).value.load(), c.scale);
            continue;
        }

        // One gesture, and a value that gives this width back exactly.
        ASSERT_EQ (writes.events.size(), 3) << writes.events.joinIntoString (", ");
        EXPECT_EQ (writes.events[0], "begin");
        EXPECT_TRUE (writes.events[1].startsWith ("value "));
        EXPECT_EQ (writes.events[2], "end");
        EXPECT_EQ (widthOfScale (*processor), c.width);

        // The processor's answer sizes the editor from the written scale,
        // and nothing is written again.
        deliver (*editor, ProcessorMessages::uiScaleChanged);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), (int) (952.0f * uiScale (*processor).value.load()));
        EXPECT_EQ (writes.events.size(), 3);
    }

    // 1440 x 900: about 0.80378, i.e. the middle of the pixel, 616.5 / 767.
    {
        FixedDisplays displays (1440, 900);
        setScale (*processor, 1.0f);
        auto editor = openEditor (*processor);
        EXPECT_NEAR (uiScale (*processor).value.load(), 616.5 / 767.0, 1.0e-5);
    }
}

TEST (EditorSizing, LimitsComeFromTheRangeAndTheDisplayWithTheAspectKept)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    setScale (*processor, 1.0f);
    auto editor = openEditor (*processor);

    auto& limits = editor->constrainer;
    EXPECT_EQ (limits.getMinimumWidth(), 383);
    EXPECT_EQ (limits.getMinimumHeight(), 476);
    EXPECT_DOUBLE_EQ (limits.getFixedAspectRatio(), 767.0 / 952.0);

    // The resize corner cannot make it smaller than the minimum. With the
    // aspect kept, 476 high is 383.5 wide, which the framework rounds up.
    limits.setBoundsForComponent (editor.get(), { 0, 0, 100, 120 }, false, false, true, true);
    EXPECT_EQ (editor->getWidth(), 384);
    EXPECT_EQ (editor->getHeight(), 476);

    // Nor larger than the display: the width is the work area's, the height
    // 0.85 of it.
    limits.setBoundsForComponent (editor.get(), { 0, 0, 5000, 6000 }, false, false, true, true);
    EXPECT_LE (editor->getWidth(), 2560);
    EXPECT_LE (editor->getHeight(), (int) (0.85f * 1415.0f));
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 767.0 / 952.0, 0.002);
}

// Every width the corner can give survives the round trip through the
// parameter: the write, the processor's answer and the resize it causes.
// Writing width / 767 as it comes would lose a pixel at many widths.
TEST (EditorSizing, EveryWidthSurvivesACornerResize)
{
    FixedDisplays displays (3840, 2160);
    auto processor = makeProcessor();
    setScale (*processor, 1.0f);
    auto editor = openEditor (*processor);

    const int maxWidth = editor->constrainer.getMaximumWidth();
    const int maxHeight = editor->constrainer.getMaximumHeight();
    ASSERT_EQ (maxHeight, (int) (0.85f * 2160.0f));
    ASSERT_GT (maxWidth, 1400);

    std::set<int> widthsSeen;
    int previous = editor->getWidth();

    for (int requested = 383; requested <= maxWidth; ++requested)
    {
        ParameterRecorder writes (uiScale (*processor));
        const auto height = juce::roundToInt (requested * 952.0 / 767.0);
        editor->constrainer.setBoundsForComponent (editor.get(), { 0, 0, requested, height }, false, false, true, true);
        const int width = editor->getWidth();

        deliver (*editor, ProcessorMessages::uiScaleChanged);

        ASSERT_EQ (editor->getWidth(), width) << "requested " << requested;
        ASSERT_EQ (widthOfScale (*processor), width) << "requested " << requested;
        ASSERT_EQ (writes.events.size(), width == previous ? 0 : 3) << "requested " << requested;

        widthsSeen.insert (width);
        previous = width;
    }

    // And the corner reached every width from its smallest (see above) to
    // the largest.
    EXPECT_EQ (*widthsSeen.begin(), 384);
    EXPECT_EQ (*widthsSeen.rbegin(), (int) (maxHeight * 767.0 / 952.0 + 0.5));
    EXPECT_EQ ((int) widthsSeen.size(), *widthsSeen.rbegin() - *widthsSeen.begin() + 1);
}

// A size the user chose comes back the same when the project is opened
// again: the state saved with it restores into a fresh instance, whose
// editor opens at exactly that size, and saves the same state again.
TEST (EditorSizing, ReopeningAProjectKeepsTheWindowSize)
{
    FixedDisplays displays (3840, 2160);
    auto processor = makeProcessor();
    auto reopened = makeProcessor();
    setScale (*processor, 1.0f);
    auto editor = openEditor (*processor);

    for (int requested = 383; requested <= 1600; requested += 29)
    {
        const auto height = juce::roundToInt (requested * 952.0 / 767.0);
        editor->constrainer.setBoundsForComponent (editor.get(), { 0, 0, requested, height }, false, false, true, true);
        deliver (*editor, ProcessorMessages::uiScaleChanged);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        reopened->setStateInformation (saved.getData(), (int) saved.getSize());

        auto again = openEditor (*reopened);
        ASSERT_EQ (again->getWidth(), editor->getWidth()) << "requested " << requested;
        ASSERT_EQ (again->getHeight(), editor->getHeight()) << "requested " << requested;

        juce::MemoryBlock savedAgain;
        reopened->getStateInformation (savedAgain);
        ASSERT_EQ (savedAgain, saved) << "requested " << requested;
    }
}

TEST (EditorSizing, BroadcastsSizeTheEditorFromTheScale)
{
    FixedDisplays displays (3840, 2160);
    auto processor = makeProcessor();
    setScale (*processor, 1.0f);
    auto editor = openBuiltEditor (*processor);
    editor->setTopLeftPosition (30, 40);

    setScale (*processor, 1.5f);
    deliver (*editor, ProcessorMessages::uiScaleChanged);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 1150, 1428));
    // The bar follows the smaller of the two proportions: 1150 / 767.
    EXPECT_EQ (editor->navBar->getBounds(), juce::Rectangle<int> (0, 0, 1150, 47));

    // A restored state brings its scheme and its scale, the scheme first.
    setScale (*processor, 1.0f);
    setReal (*processor, "colorscheme", 0.0f);
    deliver (*editor, ProcessorMessages::processorStateRestored);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 767, 952));
    EXPECT_TRUE (uitest::sameColour (editor->currentPage->findColour (CorvellLookAndFeel::backgroundColourId), corvellBackground));

    // Texts that are not ours change nothing.
    setScale (*processor, 2.0f);
    deliver (*editor, "scan_completed");
    EXPECT_EQ (editor->getWidth(), 767);

    // The bar and the page share the height.
    struct Case
    {
        int width, height, barHeight;
    };

    for (const auto& c : { Case { 767, 952, 32 }, Case { 383, 476, 15 }, Case { 1534, 1904, 64 } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->navBar->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.barHeight));
        EXPECT_EQ (editor->currentPage->getBounds(), juce::Rectangle<int> (0, c.barHeight, c.width, c.height - c.barHeight));
        EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (c.width - 26, c.height - 26, 26, 26));
    }
}

TEST (ResizeCorner, DrawsFourDiagonalsFivePixelsApart)
{
    CorvellLookAndFeel lookAndFeel (nullptr);
    lookAndFeel.setColourScheme (1);
    juce::Component editor;
    juce::ComponentBoundsConstrainer constrainer;
    CorvellResizableCornerComponent corner (&editor, &constrainer);
    corner.setLookAndFeel (&lookAndFeel);

    const auto inkedDiagonals = [&corner] (int size)
    {
        corner.setSize (size, size);
        const auto image = uitest::paintComponent (corner);
        std::set<int> diagonals;

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    diagonals.insert (x + y);

        return diagonals;
    };

    // The pixels of the line 5k from the corner have x + y = 2 * 26 - 5k.
    EXPECT_EQ (inkedDiagonals (26), (std::set<int> { 52 - 20, 52 - 15, 52 - 10, 52 - 5 }));

    // In the accent colour.
    const auto image = uitest::paintComponent (corner);
    EXPECT_TRUE (uitest::nearColour (controltest::strongestPixel (image, image.getBounds()).withAlpha ((juce::uint8) 255),
                                     juce::Colour (0xff00a0b0u), 2));

    EXPECT_TRUE (inkedDiagonals (4).empty());

    corner.setLookAndFeel (nullptr);
}
