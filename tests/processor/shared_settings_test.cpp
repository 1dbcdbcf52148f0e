#include "ProcessorTestSupport.h"

#include "processor/SharedSettings.h"

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
struct SettingsFixture : public ::testing::Test
{
    void SetUp() override
    {
        folder = testHome().getChildFile ("settings-" + juce::String (++counter));
        file = folder.getChildFile (".properties");
    }

    void TearDown() override { folder.deleteRecursively(); }

    // What another process would have on disk: JUCE's own writer, no
    // sharing with us.
    void writeAsAnotherProcess (std::initializer_list<std::pair<const char*, const char*>> values,
                                std::initializer_list<const char*> removed = {})
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile other (file, options);

        for (const auto& value : values)
            other.setValue (value.first, value.second);

        for (const auto* key : removed)
            other.removeValue (key);

        ASSERT_TRUE (other.save());
    }

    juce::StringPairArray readFromDisk()
    {
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile onDisk (file, options);
        return onDisk.getAllProperties();
    }

    static inline int counter = 0;
    juce::File folder, file;
};

TEST_F (SettingsFixture, OneObjectPerFileInTheProcess)
{
    auto first = SharedSettings::getFor (file);
    auto second = SharedSettings::getFor (file);
    auto elsewhere = SharedSettings::getFor (folder.getChildFile ("other/.properties"));

    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (first.get(), elsewhere.get());
}

TEST_F (SettingsFixture, ReadsAnExistingFileAndSurvivesAGarbledOne)
{
    writeAsAnotherProcess ({ { "hasSeenZestrelTutorial", "1" } });
    EXPECT_TRUE (SharedSettings::getFor (file)->getBoolValue ("hasSeenZestrelTutorial"));

    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"x\" val=\"1\"/"));
    auto settings = SharedSettings::getFor (file);
    EXPECT_EQ (settings->getAllProperties().size(), 0);

    settings->setValue ("y", 2);
    EXPECT_TRUE (settings->saveNow());
    EXPECT_EQ (readFromDisk()["y"], "2");
}

// The file lies in the user's folder, where anything may be put. A named
// pipe there waited for a writer for ever (the host froze loading the
// plug-in); crafted XML sent JUCE's reader into an endless loop or a stack
// overflow. Each counts as a missing file, and the next save writes a real
// one.
TEST_F (SettingsFixture, WhatIsNoSettingsFileCountsAsMissing)
{
    folder.createDirectory();
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    auto opened = std::async (std::launch::async, [this] { return SharedSettings::getFor (file); });

    if (opened.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
    {
        ADD_FAILURE() << "opening a pipe as the settings file blocked";
        // A writer lets the stuck reader go, so the test can end.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }

    auto settings = opened.get();
    EXPECT_EQ (settings->getAllProperties().size(), 0);
    settings->setValue ("k", "v");
    ASSERT_TRUE (settings->saveNow());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (readFromDisk()["k"], "v");
    settings.reset();

    for (const char* crafted : { "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><?x?>b</PROPERTIES>",
                                 "<!DOCTYPE r [<!ENTITY a \"&a;\">]><PROPERTIES><VALUE name=\"a\" val=\"&a;\"/></PROPERTIES>",
                                 "<PROPERTIES><VALUE name=\"a\" val=\"1\"><VALUE name=\"b\" val=\"2\"/></VALUE></PROPERTIES>" })
    {
        ASSERT_TRUE (file.replaceWithText (crafted));
        EXPECT_EQ (SharedSettings::getFor (file)->getAllProperties().size(), 0) << crafted;
    }

    // A value that reads as XML is still written as a value, and comes back.
    auto again = SharedSettings::getFor (file);
    again->setValue ("markup", "<b>bold</b>");
    ASSERT_TRUE (again->saveNow());
    again.reset();
    EXPECT_EQ (SharedSettings::getFor (file)->getValue ("markup"), "<b>bold</b>");
    EXPECT_EQ (readFromDisk()["markup"], "<b>bold</b>");
}

TEST_F (SettingsFixture, SaveKeepsWhatAnotherProcessWroteAndOwnChangesWin)
{
    writeAsAnotherProcess ({ { "shared", "old" }, { "untouched", "1" }, { "gone", "1" }, { "otherGone", "1" } });

    auto settings = SharedSettings::getFor (file);

    // Meanwhile the other process adds, changes and removes keys.
    writeAsAnotherProcess ({ { "fromOther", "A" }, { "shared", "theirs" }, { "untouched", "2" } }, { "otherGone" });

    settings->setValue ("shared", "mine");
    settings->setValue ("mine", "B");
    settings->removeValue ("gone");
    ASSERT_TRUE (settings->saveNow());

    const auto disk = readFromDisk();
    EXPECT_EQ (disk["fromOther"], "A");
    EXPECT_EQ (disk["shared"], "mine");
    EXPECT_EQ (disk["mine"], "B");
    EXPECT_EQ (disk["untouched"], "2");
    EXPECT_FALSE (disk.containsKey ("gone"));
    EXPECT_FALSE (disk.containsKey ("otherGone"));
    EXPECT_EQ (disk.size(), 4);

    // The object now shows the merged file.
    EXPECT_EQ (settings->getValue ("fromOther"), "A");
    EXPECT_FALSE (settings->needsToBeSaved());

    // Keys are case-sensitive.
    EXPECT_FALSE (settings->containsKey ("MINE"));
}

TEST_F (SettingsFixture, TheDelayedSaveAndTheLastHolderBothMerge)
{
    {
        auto settings = SharedSettings::getFor (file);
        writeAsAnotherProcess ({ { "fromOther", "A" } });
        settings->setValue ("timed", "1");

        EXPECT_TRUE (pumpUntil ([&] { return readFromDisk().containsKey ("timed"); }, SharedSettings::saveDelayMs + 2000));
        EXPECT_EQ (readFromDisk()["fromOther"], "A");

        writeAsAnotherProcess ({ { "later", "C" } });
        settings->setValue ("atClose", "2");
    }

    // Released before the timer fired: saved on the way out, merged.
    const auto disk = readFromDisk();
    EXPECT_EQ (disk["atClose"], "2");
    EXPECT_EQ (disk["later"], "C");
    EXPECT_EQ (disk["timed"], "1");
}

TEST_F (SettingsFixture, ASaveWaitsForAnotherProcessHoldingTheLock)
{
    auto settings = SharedSettings::getFor (file);
    settings->setValue ("k", "v");
    folder.createDirectory();

    int toChild[2], toParent[2];
    ASSERT_EQ (::pipe (toChild), 0);
    ASSERT_EQ (::pipe (toParent), 0);
    const auto lockPath = settings->getLockFile().getFullPathName();
    const pid_t pid = ::fork();

    if (pid == 0)
    {
        const int fd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT, 0600);
        const char ok = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? '1' : '0';
        [[maybe_unused]] auto written = ::write (toParent[1], &ok, 1);
        char command;
        [[maybe_unused]] auto readBytes = ::read (toChild[0], &command, 1);
        ::_exit (0);
    }

    char ok = '0';
    ASSERT_EQ (::read (toParent[0], &ok, 1), 1);
    ASSERT_EQ (ok, '1');

    // Refused while the other process holds it; nothing written, still due.
    EXPECT_FALSE (settings->saveNow());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (settings->needsToBeSaved());

    const char command = 'x';
    ASSERT_EQ (::write (toChild[1], &command, 1), 1);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (toChild[0]);
    ::close (toChild[1]);
    ::close (toParent[0]);
    ::close (toParent[1]);

    EXPECT_TRUE (settings->saveNow());
    EXPECT_EQ (readFromDisk()["k"], "v");
}
} // namespace
