// The Standalone program on a machine without a display (over ssh, DISPLAY
// unset), started by hand and as ./run.sh's last step: it must end within
// seconds with code 1, not a signal, and say that it needs a display, where
// the plug-in is installed for hosts, and how to start it under a display.
// The test's HOME is a private folder; ./run.sh's install steps write there
// and into a private root of their own.

#include "support/ChildRun.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using testsupport::ChildRun;
using testsupport::runChild;

namespace
{
juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

void expectTheExplanation (const testsupport::ChildResult& result, const std::vector<juce::String>& installed)
{
    EXPECT_TRUE (result.exitedWith (1)) << "exit code " << result.exitCode << ", signal " << result.signal
                                        << (result.timedOut ? ", still running after 10 s" : "") << "\n" << result.output;
    const juce::String output (result.output);
    EXPECT_TRUE (output.contains ("the Standalone program needs a display")) << output;

    for (const auto& path : installed)
        EXPECT_TRUE (output.contains ("  " + path + "\n")) << path << "\n" << output;

    EXPECT_TRUE (output.contains ("DISPLAY=:0 ")) << output;
    EXPECT_TRUE (output.contains ("ssh -X")) << output;
}
} // namespace

TEST (StandaloneWithoutDisplay, EndsWithCodeOneAndSaysWhereThePluginIs)
{
    ASSERT_TRUE (juce::File (ZESTREL_STANDALONE_BINARY).existsAsFile());

    // Installed as ./run.sh installs it, in this test's own home.
    const auto vst3 = home().getChildFile (".vst3/Zestrel.vst3");
    const auto lv2 = home().getChildFile (".lv2/Zestrel.lv2");
    ASSERT_TRUE (vst3.createDirectory());
    ASSERT_TRUE (lv2.createDirectory());

    struct Case
    {
        const char* name;
        std::optional<std::string> display;
        const char* reason;
    };

    // ":97": a display nobody serves here.
    for (const auto& c : { Case { "unset", std::nullopt, "DISPLAY is not set" },
                           Case { "empty", std::string(), "DISPLAY is not set" },
                           Case { "nobody there", std::string (":97"), "the display \":97\" named by DISPLAY cannot be opened" } })
    {
        SCOPED_TRACE (c.name);
        ChildRun run;
        run.arguments = { ZESTREL_STANDALONE_BINARY };
        run.changes["DISPLAY"] = c.display;
        run.timeoutMs = 10000;

        const auto result = runChild (run);
        expectTheExplanation (result, { vst3.getFullPathName(), lv2.getFullPathName() });
        EXPECT_TRUE (juce::String (result.output).contains (c.reason)) << result.output;
    }

    vst3.deleteRecursively();
    lv2.deleteRecursively();
}

// ./run.sh's steps after the build, on the built artefacts: the install
// steps write into this test's home and a private root, then the start step
// finds no display and explains instead of starting the program.
TEST (StandaloneWithoutDisplay, RunShsStartStepExplainsInstead)
{
    const juce::File root = home().getChildFile ("system-root");
    const juce::File artefacts = juce::File (ZESTREL_STANDALONE_BINARY).getParentDirectory().getParentDirectory();

    ChildRun run;
    // From the repository, as ./run.sh runs them.
    run.arguments = { "bash", "-c", "set -euo pipefail; cd \"$1\"; source scripts/run-steps.sh; zestrel_install \"$2\" \"$3\"; zestrel_start_standalone \"$3\"",
                      "run-steps", ZESTREL_SOURCE_DIR, ZESTREL_BUILD_DIR, artefacts.getFullPathName().toStdString() };
    run.changes["DISPLAY"] = std::nullopt;
    run.changes["ZESTREL_SYSTEM_ROOT"] = root.getFullPathName().toStdString();
    run.timeoutMs = 60000;

    const auto result = runChild (run);
    const auto vst3 = home().getChildFile (".vst3/Zestrel.vst3");
    const auto lv2 = home().getChildFile (".lv2/Zestrel.lv2");
    expectTheExplanation (result, { vst3.getFullPathName(), lv2.getFullPathName() });
    EXPECT_TRUE (juce::String (result.output).contains ("DISPLAY is not set"));

    // What the explanation names is there, and the system's part went to the
    // private root.
    EXPECT_TRUE (vst3.getChildFile ("Contents/x86_64-linux/Zestrel.so").existsAsFile());
    EXPECT_TRUE (lv2.getChildFile ("libZestrel.so").existsAsFile());
    EXPECT_TRUE (root.getChildFile ("usr/local/lib/libvq.so.4").existsAsFile());
    EXPECT_TRUE (root.getChildFile ("usr/local/share/Corvell Audio/Zestrel/payload.json").existsAsFile());

    root.deleteRecursively();
    vst3.deleteRecursively();
    lv2.deleteRecursively();
}
