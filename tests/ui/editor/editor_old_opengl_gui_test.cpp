// An OpenGL too old for the editor: Mesa made to report version 1.2. The
// editor wants OpenGL, the test context answers, and the editor ends in
// software mode without a context of its own.

#include "EditorGuiSupport.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/editor/ZestrelMainPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace editortest;
using namespace editorgui;

namespace
{
// Before anything in the process loads OpenGL.
const bool oldVersion = (::setenv ("MESA_GL_VERSION_OVERRIDE", "1.2", 1) == 0);
} // namespace

TEST (EditorOldOpenGL, ReportsSoftwareAfterTheContextAnswers)
{
    ASSERT_TRUE (oldVersion);
    ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
    guitest::ignoreXErrors();

    // A test of our own on screen, its timer stopped, shows what the
    // context answers.
    {
        std::vector<bool> reports;
        OGLTester tester ([&] (bool ok) { reports.push_back (ok); }, true);
        tester.stopTimer();
        tester.setSize (1, 1);
        ASSERT_TRUE (showOnDesktop (tester));
        ASSERT_TRUE (guitest::waitFor ([&] { return tester.state.load() != OGLTester::pending; }));
        EXPECT_EQ (tester.state.load(), OGLTester::tooOld);

        tester.timerCallback();
        EXPECT_EQ (reports, (std::vector<bool> { false }));
    }

    auto processor = makeProcessor();
    setReal (*processor, "useOGL", 1.0f);
    auto editor = std::make_unique<ZestrelEditor> (*processor);
    ASSERT_NE (editor->tester->context, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor));
    ASSERT_TRUE (waitForPages (*editor));

    EXPECT_EQ (editor->context, nullptr);
    EXPECT_EQ (processor->renderer, nullptr);
    auto* main = dynamic_cast<ZestrelMainPage*> (editor->mainPage.get());
    ASSERT_NE (main, nullptr);
    EXPECT_FALSE (main->usingOpenGL);

    const auto background = editor->lookAndFeel->findColour (CorvellLookAndFeel::backgroundColourId);
    EXPECT_TRUE (screenShows (*editor, { 300, 500 }, background));
}
