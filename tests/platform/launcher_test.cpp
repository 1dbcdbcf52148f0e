/*
 * The tests check which targets LinkLauncher accepts and what it then starts. Most swap in a
 * RecordingLauncher, which notes the arguments and starts nothing. Others run the real launcher
 * with PATH changed, so that it finds a fake xdg-open or none. The launcher and PATH belong to the
 * whole process, so each change is undone before the next test.
 */
#include "support/TempFolder.h"

#include "platform/LinkLauncher.h"
#include "tests/platform/RecordingLauncher.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using launchertest::RecordingLauncher;

// Puts a fake xdg-open first on PATH for the life of the object. It writes
// the number of its arguments and each argument on a line of its own.
class FakeOpener
{
public:
    // The old PATH stays behind the new folder, because the script itself needs mv from it.
    FakeOpener()
    {
        output = folder.child ("arguments.txt");

        const auto script = folder.child ("xdg-open");
        // The script writes to a temporary name and renames it when done, so a waiting test cannot
        // read half a list. The "\n" argument matters: JUCE writes "\r\n" by default, and the
        // carriage return would become part of the interpreter's name.
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" \"$@\" > '" + output.getFullPathName() + ".tmp'\n"
                                "mv '" + output.getFullPathName() + ".tmp' '" + output.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        // getenv gives null when PATH is unset, and savedPath then stays empty.
        if (const char* path = ::getenv ("PATH"))
            savedPath = path;

        ::setenv ("PATH", (folder.get().getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
    }

    // Gives up after ten seconds. The missing file then reads as empty text, so the caller gets an
    // empty list and its comparison fails.
    juce::StringArray waitForArguments() const
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        while (! output.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        lines.addLines (output.loadFileAsString());
        // Drops the empty line that may follow the last newline. An empty argument would be
        // dropped as well, but the count on the first line would still show it.
        lines.removeEmptyStrings (false);
        return lines;
    }

    testsupport::TempFolder folder { "fakeopener" };
    juce::File output;
    juce::String savedPath;
};
} // namespace

TEST (LinkLauncher, EachCallerOpensOnlyWhatItAccepts)
{
    using L = LinkLauncher;

    // accepted is a set of flags joined with |, so one target can be right for one caller and
    // refused for another.
    struct Case { const char* target; int accepted; bool opens; };

    const Case cases[] = {
        { "https://example.com/download",              L::https,          true },
        { "HTTPS://example.com/",                      L::https,          true },
        { "https://example.com:8443/a?b=c#d",          L::https,          true },
        { "http://example.com/author",                 L::https,          false },
        { "http://example.com/author",                 L::http | L::https, true },
        { "https://example.com/author",                L::http | L::https, true },
        { "https://",                                  L::https,          false },
        { "https:///etc/passwd",                       L::https,          false },
        { "https://@/x",                               L::https,          false },
        { "https:example.com",                         L::https,          false },
        { "https://example.com/a b",                   L::https,          false },
        { "https://example.com/\nrm -rf ~",            L::https,          false },
        { "https://example.com/\t",                    L::https,          false },
        { "file:///etc/passwd",                        L::https | L::http, false },
        { "javascript:alert(1)",                       L::https | L::http, false },
        { "--help",                                    L::https | L::http | L::filePath, false },
        { "",                                          L::https | L::http | L::filePath, false },
        { "/home/user/Music/Corvell Audio/Zestrel",    L::filePath,       true },
        { "/home/user/Music/Corvell Audio/Zestrel",    L::https,          false },
        { "relative/folder",                           L::filePath,       false },
        { "~/Music",                                   L::filePath,       false },
        { "https://example.com/",                      L::filePath,       false },
        { "/tmp/a\nb",                                 L::filePath,       false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        // A new recorder for each case, so the calls counted below are this case's alone.
        RecordingLauncher launcher;

        EXPECT_EQ (LinkLauncher::isAcceptable (c.target, c.accepted), c.opens);
        EXPECT_EQ (LinkLauncher::open (c.target, c.accepted), c.opens);

        if (c.opens)
        {
            // Fatal, since the next line reads the first call.
            ASSERT_EQ (launcher.calls.size(), 1u);
            EXPECT_EQ (launcher.calls[0], (juce::StringArray { "xdg-open", c.target }));
        }
        else
        {
            EXPECT_TRUE (launcher.calls.empty());
        }
    }
}

TEST (LinkLauncher, ReplacedLauncherIsRestored)
{
    std::vector<juce::StringArray> outer;
    // Answers false where the recorder answers true, so the results below show which of the two
    // was asked.
    auto original = LinkLauncher::setLauncher ([&] (const juce::StringArray& a) { outer.push_back (a); return false; });

    {
        RecordingLauncher inner;
        EXPECT_TRUE (LinkLauncher::open ("https://example.com/", LinkLauncher::https));
        EXPECT_EQ (inner.calls.size(), 1u);
    }

    // The launcher's own answer comes back to the caller.
    EXPECT_FALSE (LinkLauncher::open ("https://example.com/", LinkLauncher::https));
    // Exactly one call: the one made while the recorder was in place did not reach this launcher.
    EXPECT_EQ (outer.size(), 1u);

    LinkLauncher::setLauncher (original);
}

TEST (LinkLauncher, SpawnsTheOpenerWithoutAShell)
{
    // The real launcher, started against a fake xdg-open. Characters a shell
    // would act on arrive as one plain argument, and nothing runs them.
    FakeOpener opener;
    const auto marker = opener.folder.child ("injected");
    // Literal spaces would make the link unacceptable, so ${IFS} stands in for them. A shell that
    // expanded either the $(...) or the backticks would create the marker file.
    const juce::String link = "https://example.com/$(touch${IFS}" + marker.getFullPathName() + ");`touch${IFS}"
                              + marker.getFullPathName() + "`&x='1'|y\"2\"";

    ASSERT_TRUE (LinkLauncher::isAcceptable (link, LinkLauncher::https));
    ASSERT_TRUE (LinkLauncher::open (link, LinkLauncher::https));

    // The leading "1" is the argument count, which shows that the link was not split. Waiting here
    // also means the opener has run before the marker is looked for.
    EXPECT_EQ (opener.waitForArguments(), (juce::StringArray { "1", link }));
    EXPECT_FALSE (marker.exists());
}

TEST (LinkLauncher, FolderPathsWithSpacesArriveWhole)
{
    FakeOpener opener;
    // The space and the semicolon would split the path or end the command in a shell.
    const juce::String folder = "/tmp/Corvell Audio/Zestrel; echo hi";

    ASSERT_TRUE (LinkLauncher::open (folder, LinkLauncher::filePath));
    EXPECT_EQ (opener.waitForArguments(), (juce::StringArray { "1", folder }));
}

TEST (LinkLauncher, MissingOpenerIsReported)
{
    // An empty folder as the whole PATH leaves no xdg-open to be found.
    const testsupport::TempFolder empty ("noopener");

    const juce::String savedPath (::getenv ("PATH"));
    ::setenv ("PATH", empty.get().getFullPathName().toRawUTF8(), 1);
    // The answer is kept and checked only after PATH is back. The link is an acceptable one, so
    // false here means that the start failed.
    const auto opened = LinkLauncher::open ("https://example.com/", LinkLauncher::https);
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_FALSE (opened);
}
