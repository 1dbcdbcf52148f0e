#pragma once

// What the tests of the main page, the tutorial and the settings page
// share: the real editor with its pages on a display large enough for
// scale 2, and a launcher that writes down what it would have opened.

#include "EditorTestSupport.h"

#include "tests/platform/RecordingLauncher.h"
#include "ui/editor/ZestrelMainPage.h"
#include "ui/editor/ZestrelSettingsPage.h"

namespace pagetest
{
using namespace editortest;
using launchertest::RecordingLauncher;

// The argument vector that opens one target: the opener and the target as
// a single argument.
inline juce::StringArray openerCall (const juce::String& target)
{
    juce::StringArray arguments;
    arguments.add ("xdg-open");
    arguments.add (target);
    return arguments;
}

inline ZestrelMainPage& mainPageOf (ScalableMultiPageOpenGLEditor& editor)
{
    return *dynamic_cast<ZestrelMainPage*> (editor.mainPage.get());
}

inline ZestrelSettingsPage& settingsPageOf (ScalableMultiPageOpenGLEditor& editor)
{
    return *dynamic_cast<ZestrelSettingsPage*> (editor.navBar->presetBar.settingsPage.get());
}

inline ZestrelMainPage& previewOf (ScalableMultiPageOpenGLEditor& editor, int which)
{
    auto* preview = which == 0 ? editor.navBar->presetBar.libraryPreview : editor.navBar->presetBar.savePreview;
    return *dynamic_cast<ZestrelMainPage*> (preview);
}

// The real editor in software mode with its pages built, at a scale, on a
// display that fits scale 4.
class BuiltEditor
{
public:
    explicit BuiltEditor (float scale = 1.0f, bool firstRun = false)
        : processor (makeProcessor (firstRun))
    {
        setReal (*processor, "useOGL", 0.0f);
        setScale (*processor, scale);
        editor = openBuiltEditor (*processor);
    }

    ZestrelMainPage& main() { return mainPageOf (*editor); }
    ZestrelSettingsPage& settings() { return settingsPageOf (*editor); }

    FixedDisplays displays { 4000, 4000 };
    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<ZestrelEditor> editor;
};

// Every child of a component lies within it. (The framework turns a
// negative size into zero, so a length that went below zero shows as a
// piece pushed out of its parent.) False with the first offender named.
inline ::testing::AssertionResult childrenFitInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (! parent.getLocalBounds().contains (child->getBounds()))
            return ::testing::AssertionFailure() << "\"" << child->getName() << "\" at " << child->getBounds().toString()
                                                 << " in " << parent.getLocalBounds().toString();

    return ::testing::AssertionSuccess();
}
} // namespace pagetest
