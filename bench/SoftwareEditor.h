#pragma once

#include "processor/ZestrelProcessor.h"
#include "ui/displays/OGLTester.h"
#include "ui/editor/ZestrelEditor.h"

#include <memory>

// An editor whose own tick and OpenGL test run only when the benchmark calls
// them, its pages built: with "useOGL" off its OpenGL test reports software
// at its first tick.
inline std::unique_ptr<ZestrelEditor> openSoftwareEditor (ZestrelProcessor& processor)
{
    auto editor = std::make_unique<ZestrelEditor> (processor);
    editor->stopTimer();
    editor->tester->stopTimer();
    editor->tester->timerCallback();
    return editor;
}
