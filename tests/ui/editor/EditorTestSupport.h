#pragma once

// What the editor tests share: the real product processor (with its preset
// store settled), pretend displays, an editor whose timers the test drives
// by hand, and the factory-content sync results the store would hold.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

#include "platform/DisplayScale.h"
#include "presets/CorvellPresetManager.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/displays/OGLTester.h"
#include "ui/editor/ZestrelEditor.h"
#include "ui/editor/ZestrelEditorFactory.h"
#include "ui/editor/ZestrelMainPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace editortest
{
using processortest::pumpUntil;
using processortest::setReal;

// Displays for the life of the object, each given by its usable area (the
// whole area adds 40 pixels of panel above it).
class FixedDisplays
{
public:
    explicit FixedDisplays (std::vector<juce::Rectangle<int>> userAreas)
    {
        std::vector<DisplayScale::Area> areas;

        for (const auto& user : userAreas)
            areas.push_back ({ user.withTop (user.getY() - 40), user });

        previous = DisplayScale::setDisplaysSource ([areas] { return areas; });
    }

    // One display with a work area of the given size at the origin.
    FixedDisplays (int width, int height) : FixedDisplays (std::vector<juce::Rectangle<int>> { { 0, 40, width, height } }) {}

    ~FixedDisplays() { DisplayScale::setDisplaysSource (previous); }

private:
    DisplayScale::AreasSource previous;
};

// A product processor whose start-up scan has finished, so that what the
// test puts into the store's sync result stays there. Its user has been
// through the first-run tutorial, unless the test asks for a first run:
// the tutorial's bubble would otherwise cover the main page.
inline std::unique_ptr<ZestrelProcessor> makeProcessor (bool firstRun = false)
{
    auto processor = std::make_unique<ZestrelProcessor>();
    EXPECT_TRUE (pumpUntil ([&] { return ! processor->presetManager->isScanning(); }, 20000));
    processortest::pump();

    if (firstRun)
        processor->settings.removeValue (ZestrelMainPage::hasSeenTutorialKey);
    else
        processor->settings.setValue (ZestrelMainPage::hasSeenTutorialKey, true);

    return processor;
}

inline CorvellParameterFloat& uiScale (ZestrelProcessor& processor)
{
    return *processor.uiScaleParameter;
}

// Sets a parameter's real value the way the host would, and lets nothing
// run: the broadcasts it causes wait for the message loop.
inline void setScale (ZestrelProcessor& processor, float scale)
{
    setReal (processor, "uiscale", scale);
}

// An editor whose own tick and OpenGL test run only when the test calls
// them.
inline std::unique_ptr<ZestrelEditor> openEditor (ZestrelProcessor& processor)
{
    auto editor = std::make_unique<ZestrelEditor> (processor);
    editor->stopTimer();

    if (editor->tester != nullptr)
        editor->tester->stopTimer();

    return editor;
}

// Ticks the OpenGL test until it reports; the number of ticks it took.
inline int tickUntilReported (ScalableMultiPageOpenGLEditor& editor)
{
    int ticks = 0;

    while (editor.tester != nullptr && ticks < 1000)
    {
        editor.tester->timerCallback();
        ++ticks;
    }

    return ticks;
}

// An editor with its pages, in software mode.
inline std::unique_ptr<ZestrelEditor> openBuiltEditor (ZestrelProcessor& processor)
{
    auto editor = openEditor (processor);
    tickUntilReported (*editor);
    return editor;
}

// Puts a sync result into the processor's store, as its scan thread would.
inline void setSyncResult (ZestrelProcessor& processor, const FactorySyncResult& result)
{
    auto& store = *processor.presetManager;
    const std::lock_guard<std::mutex> lock (store.syncResultMutex);
    store.syncResult = result;
}

inline void clearAcknowledgement (ZestrelProcessor& processor)
{
    processor.settings.removeValue (ScalableMultiPageOpenGLEditor::syncErrorAcknowledgedKey);
}
} // namespace editortest
