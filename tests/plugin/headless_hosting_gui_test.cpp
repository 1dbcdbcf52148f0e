// The built plug-in in a host that opens no editor (an offline render, a
// headless export): it must not connect to any X server, least of all to
// display :0 when DISPLAY is unset, where another user's server may
// listen. The host is a program of its own (headless/HeadlessHost.cpp) run
// under strace, which sees every connect call the process makes; the audio
// it writes must be the same with and without a display. A gui test: the
// run with a display needs one.

#include "support/ChildRun.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

using testsupport::ChildRun;
using testsupport::runChild;

namespace
{
// The connect calls strace saw that reach for an X server: its socket in
// /tmp/.X11-unix (in the file system or the abstract namespace), or TCP
// ports 6000 to 6063.
std::vector<std::string> xConnections (const juce::File& straceLog)
{
    static const std::regex unixSocket (R"(connect\(.*\.X11-unix/)");
    static const std::regex tcpPort (R"(connect\(.*sin6?_port=htons\((\d+)\))");
    std::vector<std::string> found;
    juce::StringArray lines;
    straceLog.readLines (lines);

    for (const auto& line : lines)
    {
        const auto text = line.toStdString();
        std::smatch port;

        if (std::regex_search (text, unixSocket)
            || (std::regex_search (text, port, tcpPort) && std::stoi (port[1]) >= 6000 && std::stoi (port[1]) <= 6063))
            found.push_back (text);
    }

    return found;
}

struct HostRun
{
    testsupport::ChildResult result;
    std::vector<std::string> xConnections;
    juce::MemoryBlock audio;
};

class HeadlessHosting : public testing::TestWithParam<const char*>
{
protected:
    // The host with the plug-in, under strace; DISPLAY as given (nullopt:
    // unset).
    HostRun runHost (const std::optional<std::string>& display, bool withEditor, const juce::String& name)
    {
        const auto log = folder.getChildFile (name + ".strace");
        const auto audio = folder.getChildFile (name + ".f32");
        ChildRun run;
        run.arguments = { "strace", "-f", "-qq", "-e", "trace=connect", "-o", log.getFullPathName().toStdString(),
                          ZESTREL_HEADLESS_HOST, GetParam(), audio.getFullPathName().toStdString() };

        if (withEditor)
            run.arguments.push_back ("--editor");

        run.changes["DISPLAY"] = display;
        run.timeoutMs = 120000;
        testsupport::leaveLeakCheckOffUnderTrace (run);

        HostRun hostRun;
        hostRun.result = runChild (run);
        hostRun.xConnections = xConnections (log);
        audio.loadFileAsData (hostRun.audio);
        return hostRun;
    }

    juce::TemporaryFile scratch;
    juce::File folder = scratch.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;

    for (const auto& line : lines)
        text += line + "\n";

    return text;
}

bool isSilent (const juce::MemoryBlock& audio)
{
    const auto* samples = static_cast<const float*> (audio.getData());

    for (size_t i = 0; i < audio.getSize() / sizeof (float); ++i)
        if (std::abs (samples[i]) > 1.0e-3f)
            return false;

    return true;
}
} // namespace

TEST_P (HeadlessHosting, NoXConnectionWithoutAWindowAndTheSameAudio)
{
    const char* display = std::getenv ("DISPLAY");
    ASSERT_TRUE (display != nullptr && juce::String (display).startsWithChar (':') && juce::String (display) != ":none")
        << "run under a display (xvfb-run)";

    // With DISPLAY unset, and with a display that is there: no attempt
    // either way, and the plug-in runs all the same.
    const auto without = runHost (std::nullopt, false, "without-display");
    ASSERT_TRUE (without.result.exitedWith (0)) << without.result.output;
    EXPECT_TRUE (without.xConnections.empty()) << joined (without.xConnections);

    const auto with = runHost (std::string (display), false, "with-display");
    ASSERT_TRUE (with.result.exitedWith (0)) << with.result.output;
    EXPECT_TRUE (with.xConnections.empty()) << joined (with.xConnections);

    ASSERT_EQ (without.audio.getSize(), (size_t) 2 * 48000 * sizeof (float));
    EXPECT_FALSE (isSilent (without.audio));
    EXPECT_TRUE (without.audio == with.audio) << "the audio differs with a display";

    // A window needs the display, and the same watch sees it connect then.
    const auto editor = runHost (std::string (display), true, "with-editor");
    ASSERT_TRUE (editor.result.exitedWith (0)) << editor.result.output;
    EXPECT_FALSE (editor.xConnections.empty());
    EXPECT_TRUE (editor.audio == with.audio);
}

INSTANTIATE_TEST_SUITE_P (Formats, HeadlessHosting, testing::Values ("vst3", "lv2"),
                          [] (const testing::TestParamInfo<const char*>& info) { return juce::String (info.param).toUpperCase().toStdString(); });
