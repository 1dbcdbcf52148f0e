/*
 * Runs runFactorySync on real folders in a private temporary tree and compares the result, log,
 * report, stamp and copied files with literal expectations. The fixture's sync() builds a new
 * context from the shared Layout, runs the sync on the calling thread and keeps that run's log.
 * Tests first fill the staging folder and write payload.json, then sync, often several times to
 * see what the stamp changes. The later tests add a helper process, steered by marker files in the
 * base folder, or threads, so that runs compete for the sync lock.
 */
#include "FactorySyncLayout.h"
#include "TemporaryHome.h"
#include "support/JsonValues.h"
#include "support/TempFolder.h"

#include "platform/ProductFolders.h"
#include "presets/FactorySync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include <unistd.h>

// Readable failure messages for the texts compared below.
namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in namespace
// juce. In another namespace they would be passed over without an error and failures would print
// less readably.
inline void PrintTo (const String& text, std::ostream* out) { *out << '"' << text << '"'; }
// The leading line break puts the first entry at the same indent as the rest, so expected and
// actual lists can be compared line by line.
inline void PrintTo (const StringArray& texts, std::ostream* out) { *out << "\n  " << texts.joinIntoString ("\n  "); }
} // namespace juce

using testsupport::array;
using testsupport::object;
using syncfixture::Layout;

namespace
{
// HOME and the product folders point into a private folder, so that the
// default lock and report folders never reach the real user folders.
const juce::File& testHome()
{
    return presettest::processHome ("/tmp/zestrel-sync-home-XXXXXX");
}

// What matters is the call; the value is true whatever it returns. It runs while the globals are
// being initialised, ahead of the test bodies, because most tests never mention testHome() and
// would otherwise run with the real HOME.
const bool homeReady = (testHome(), true);

// Called from a member initialiser of the fixture. GoogleTest builds a new fixture object for each
// test, so tests do not see each other's files.
juce::File makeTempFolder()
{
    return testsupport::makeUniqueFolder ("/tmp/zestrel-sync-test-XXXXXX");
}

// Changes the object in place, and setting a name that is already there replaces its value; tests
// use this to turn one description into the next. The var must hold an object, as the pointer is
// used unchecked. Inside this function the parameter hides the object() builder.
void set (juce::var& object, const char* name, const juce::var& value)
{
    object.getDynamicObject()->setProperty (name, value);
}

// Without a policy the member is left out entirely rather than written as an empty string, so such
// an entry exercises the default handling of the sync.
juce::var entry (const juce::String& path, const juce::String& policy = {})
{
    auto result = object ({ { "path", path } });

    if (policy.isNotEmpty())
        set (result, "policy", policy);

    return result;
}

// Every file and link below a folder with its content, to show that nothing
// in it changed.
std::map<juce::String, juce::String> snapshot (const juce::File& folder)
{
    // Keys are relative paths, which lets a folder be compared with its backup at another place.
    // The map sorts them, so the order in which the file system lists items does not matter.
    std::map<juce::String, juce::String> result;

    // The search flags do not exclude hidden items, so names beginning with a dot are part of the
    // comparison.
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = item.getFile();
        // A folder gets a fixed marker in place of content, so an empty folder that appears or
        // vanishes also makes two snapshots differ.
        result[file.getRelativePathFrom (folder)] = file.isDirectory() ? juce::String ("<folder>") : file.loadFileAsString();
    }

    return result;
}

// Checks the shape only: three digits of milliseconds are required, and the zone is either Z or an
// offset such as +02:00. Ranges are not checked, so a month of 99 would pass.
const std::regex timestampPattern (R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))");

// The texts of report lines without their timestamps; a line without a
// well-formed timestamp comes back marked, so the comparison shows it.
juce::StringArray texts (const juce::StringArray& lines)
{
    // The header line of a report starts with "====" and not with a timestamp, so it would come
    // back marked. Callers remove it before they pass report lines in.
    juce::StringArray result;

    for (const auto& line : lines)
    {
        // Splits at the first blank. A line without a blank is tested whole, and if it is only a
        // timestamp its text comes back empty. regex_match must cover the whole stamp, so stray
        // characters around it also lead to the mark.
        const auto stamp = line.upToFirstOccurrenceOf (" ", false, false).toStdString();
        result.add (std::regex_match (stamp, timestampPattern) ? line.fromFirstOccurrenceOf (" ", false, false)
                                                               : "<no timestamp> " + line);
    }

    return result;
}

// The lines of a report, without dropping the trailing blanks of the last.
juce::StringArray reportLines (const juce::File& file)
{
    // A missing or empty report gives an empty text and so no lines at all. Callers that index the
    // first line depend on the report having been written.
    auto text = file.loadFileAsString();

    // Only one final CR LF is taken off. Left in place, it would make fromLines add an empty last
    // line, and the expected counts would be one too low.
    if (text.endsWith ("\r\n"))
        text = text.dropLastCharacters (2);

    return juce::StringArray::fromLines (text);
}

// Builds the seven diagnostic lines expected after a failed sync, in report order. The staging
// folder is stated as existing, so this suits only cases where it does. With an empty version the
// last line ends in a blank, which the comparison keeps.
juce::StringArray probeLines (const Layout& layout, bool rootExists, bool stagingReadable, const juce::String& version)
{
    return { "probe docs path: " + layout.root.getFullPathName(),
             "probe docs is UNC: no",
             "probe docs mentions OneDrive: no",
             juce::String ("probe docs exists: ") + (rootExists ? "yes" : "no"),
             "probe staging exists: yes",
             juce::String ("probe staging readable: ") + (stagingReadable ? "yes" : "no"),
             "probe payload version: " + version };
}

// Gives each test its own base folder, layout, stop flag and log. Only the staging folder is made
// beforehand; the preset root is left out on purpose of the expectations, because several tests
// check whether the sync created it.
class FactorySyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on to work
        // with a folder that could not be made.
        ASSERT_TRUE (base.isDirectory());
        ASSERT_TRUE (layout.staging.createDirectory().wasOk());
    }

    // Runs after a failed assertion in the body too. The "outside" folders that tests link to are
    // also below base, so they go with it.
    void TearDown() override { base.deleteRecursively(); }

    // The smallest description that is accepted: the product name in its exact letter case and a
    // version. It lists nothing to copy or delete, so a sync with it still ends as synced and
    // writes the stamp.
    static juce::var payload (const juce::String& version = "1.0")
    {
        return object ({ { "folder_name", "Zestrel" }, { "payload_version", version } });
    }

    // For well-formed descriptions. Malformed ones go straight through writePayloadText, since a
    // var could not express broken JSON.
    void writePayload (const juce::var& description) const
    {
        writePayloadText (juce::JSON::toString (description));
    }

    void writePayloadText (const juce::String& text) const
    {
        layout.staging.getChildFile ("payload.json").replaceWithText (text);
    }

    // The path is relative to the staging folder and missing parent folders are made. Staging a
    // file does not get it copied; the payload list must also name it or a folder above it.
    juce::File stage (const juce::String& path, const juce::String& text) const
    {
        auto file = layout.staging.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Takes a full file rather than a staging path, for content that was there before the sync.
    // Existing text is replaced, which tests also use to imitate a user's edit.
    static juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Works on a fresh context, so nothing but the files on disk, the stop flag and the
    // process-wide state carries over from one run to the next. A test that must alter the context
    // itself cannot use this and calls runFactorySync directly.
    FactorySyncResult sync (int lockTimeoutMs = 10000)
    {
        auto context = layout.makeContext (lockTimeoutMs);
        auto result = runFactorySync (context, stop);
        // The context is local, so its log is copied out before it goes. After several runs the
        // member holds the lines of the last one only.
        log = context.log;
        return result;
    }

    // The name is spelled out rather than taken from getSyncStampFile, so a change of the name on
    // disk fails here. The helper process builds the same name when it writes a stamp.
    juce::File stampFile() const { return layout.root.getChildFile (".factory_synced-Zestrel"); }
    juce::File report() const { return layout.root.getChildFile ("sync.log"); }

    // Must be declared before layout, which is initialised from it; members are initialised in the
    // order of declaration.
    juce::File base = makeTempFolder();
    Layout layout { base };
    // Read by the sync while another thread may set it, hence atomic. It stays false unless a test
    // raises it, and sync() does not reset it.
    std::atomic<bool> stop { false };
    juce::StringArray log;
};

//==============================================================================
TEST (FactorySyncCodes, SupportCodeAndStateTexts)
{
    // Zero means no error and has no code. Other numbers are padded to at least three digits and
    // never cut: 4 becomes 004, while 1000 keeps its four digits.
    const std::pair<int, const char*> codes[] = {
        { 0, "" }, { 1, "CV-SYNC-001" }, { 4, "CV-SYNC-004" }, { 12, "CV-SYNC-012" },
        { 999, "CV-SYNC-999" }, { 1000, "CV-SYNC-1000" },
    };

    for (const auto& [number, code] : codes)
        EXPECT_EQ (getSyncSupportCode (number), juce::String (code)) << number;

    EXPECT_EQ (FactorySyncResult::getStateText (FactorySyncResult::idle), "idle");
    EXPECT_EQ (FactorySyncResult::getStateText (FactorySyncResult::skipped), "skipped");
    EXPECT_EQ (FactorySyncResult::getStateText (FactorySyncResult::upToDate), "up to date");
    EXPECT_EQ (FactorySyncResult::getStateText (FactorySyncResult::synced), "synced");
    EXPECT_EQ (FactorySyncResult::getStateText (FactorySyncResult::failed), "failed");

    // A default-constructed result is idle with number 0 and no change, which is also what a sync
    // stopped early is expected to return.
    const FactorySyncResult fresh;
    EXPECT_EQ (fresh.state, FactorySyncResult::idle);
    EXPECT_EQ (fresh.errorNumber, 0);
    EXPECT_FALSE (fresh.changed);
}

TEST (FactorySyncCodes, ProcessWideFlagsStartClearAndCanBeReset)
{
    // The flags belong to the whole process, so this holds only while no earlier test in the same
    // program leaves them set. That is also why the test clears both again after setting them.
    EXPECT_FALSE (factorySyncDone.load());
    EXPECT_FALSE (presetTreeVerified.load());
    factorySyncDone = true;
    presetTreeVerified = true;
    factorySyncDone = false;
    presetTreeVerified = false;
    EXPECT_FALSE (factorySyncDone.load());
}

TEST (FactorySyncCodes, ProductContextUsesTheProductFoldersAndTheUsersOwnFolders)
{
    // The preset root is passed in and must come back unchanged. The docs folder is expected to be
    // its parent, while the staging folder comes from the redirected product folders.
    const auto root = testHome().getChildFile ("Music/Corvell Audio/Zestrel/Presets");
    const auto context = FactorySyncContext::forProduct (root, "Zestrel");

    EXPECT_EQ (context.presetRoot, root);
    EXPECT_EQ (context.docsFolder, testHome().getChildFile ("Music/Corvell Audio/Zestrel"));
    EXPECT_EQ (context.stagingFolder, testHome().getChildFile ("share/Corvell Audio/Zestrel"));
    EXPECT_EQ (context.productName, "Zestrel");
    EXPECT_EQ (context.lockTimeoutMs, 10000);
    EXPECT_TRUE (context.lockFolder.isAChildOf (testHome()));
    EXPECT_TRUE (context.reportFallbackFolder.isAChildOf (testHome()));
    // The private home lies below /tmp as well, so a plain check for /tmp would prove nothing.
    // This one excludes a fixed, shared folder name directly below it.
    EXPECT_FALSE (context.reportFallbackFolder.getFullPathName().startsWith ("/tmp/CorvellAudio"));
    EXPECT_EQ (getSyncStampFile (context), root.getChildFile (".factory_synced-Zestrel"));
}

//==============================================================================
TEST_F (FactorySyncTest, NoStagingFolderIsSkippedQuietly)
{
    // Undoes the folder made in SetUp. A staging folder that is absent means there is nothing to
    // sync; one that exists but is empty is error 3, as the payload failure cases show.
    layout.staging.deleteRecursively();

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::skipped);
    EXPECT_EQ (result.errorNumber, 0);
    EXPECT_FALSE (result.changed);
    EXPECT_TRUE (result.logFile.isEmpty());
    EXPECT_TRUE (log.isEmpty());
    // Quiet also means no traces on disk: neither the preset root nor the fallback report folder
    // may be created just to find out that there is nothing to do.
    EXPECT_FALSE (layout.root.exists());
    EXPECT_FALSE (layout.fallback.exists());
}

TEST_F (FactorySyncTest, AppliesThePayloadOnceAndReportsIt)
{
    stage ("Presets/Factory/Warm.crv", "warm");
    stage ("Presets/Factory/.hidden.crv", "hidden");
    stage ("Presets/Factory/Deep/Glue.crv", "glue");
    stage ("Presets/Top.crv", "top");
    stage ("PresetsExtra/notes.txt", "extra");
    stage ("Presets/Back/Slash.crv", "slash");
    stage ("Manual/Zestrel Guide.pdf", "guide");

    auto description = payload ("1.5.6");
    set (description, "payload", array ({ entry ("Presets/Factory"), entry ("Presets/Top.crv", "always"),
                                          entry ("PresetsExtra/notes.txt"), entry ("Presets\\Back\\Slash.crv") }));
    set (description, "user_guide", "Manual/Zestrel Guide.pdf");
    // A member the sync does not know must not fail the payload, so descriptions can gain members
    // later.
    set (description, "ignored_member", 42);
    writePayload (description);

    // The destination exists with other content, so the "always" policy has something to replace.
    write (layout.root.getChildFile ("Top.crv"), "old top");
    // Expected to be gone after this run, which changes files. The if_absent test shows the
    // counterpart: a run that changes nothing leaves .cache in place.
    write (layout.root.getChildFile (".cache"), "{}");

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_EQ (result.errorNumber, 0);
    EXPECT_TRUE (result.changed);
    EXPECT_EQ (result.payloadVersion, "1.5.6");
    EXPECT_EQ (result.logFile, report().getFullPathName());
    // The failure fields must stay empty on success, so a caller cannot mistake leftovers in them
    // for a problem.
    EXPECT_TRUE (result.step.isEmpty() && result.path.isEmpty() && result.detail.isEmpty() && result.systemError.isEmpty());

    // "Presets/..." lands in the preset root without that folder; anything
    // else, a longer name beginning with the same letters included, in the
    // docs folder; backslashes separate folders too.
    EXPECT_EQ (layout.root.getChildFile ("Factory/Warm.crv").loadFileAsString(), "warm");
    EXPECT_EQ (layout.root.getChildFile ("Factory/.hidden.crv").loadFileAsString(), "hidden");
    EXPECT_EQ (layout.root.getChildFile ("Factory/Deep/Glue.crv").loadFileAsString(), "glue");
    EXPECT_EQ (layout.root.getChildFile ("Top.crv").loadFileAsString(), "top");
    EXPECT_EQ (layout.docs.getChildFile ("PresetsExtra/notes.txt").loadFileAsString(), "extra");
    EXPECT_EQ (layout.root.getChildFile ("Back/Slash.crv").loadFileAsString(), "slash");
    EXPECT_EQ (layout.docs.getChildFile ("Manual/Zestrel Guide.pdf").loadFileAsString(), "guide");

    EXPECT_FALSE (layout.root.getChildFile (".cache").exists());
    // The sync tests whether it can write by creating a file of this name; it must not stay
    // behind. The same goes for the .cv_tmp copies checked next.
    EXPECT_FALSE (layout.root.getChildFile (".cv_write_probe").exists());
    EXPECT_TRUE (layout.root.findChildFiles (juce::File::findFiles, true, "*.cv_tmp").isEmpty());
    EXPECT_TRUE (layout.docs.findChildFiles (juce::File::findFiles, true, "*.cv_tmp").isEmpty());

    // Reads the raw bytes, so the stamp is pinned to exactly the version followed by CR LF, with
    // nothing in front.
    juce::MemoryBlock stampBytes;
    ASSERT_TRUE (stampFile().loadFileAsData (stampBytes));
    EXPECT_EQ (stampBytes.toString(), "1.5.6\r\n");

    // The report: one block, CR LF line ends, timestamps on every line.
    const auto text = report().loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Once every CR LF pair is removed, a remaining line feed must have stood alone: "a\r\nb\n"
    // would leave "ab\n" and fail.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    auto lines = reportLines (report());
    ASSERT_GE (lines.size(), 1);
    EXPECT_TRUE (std::regex_match (lines[0].toStdString(),
                                   std::regex (R"(==== Zestrel sync \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}) result synced)")))
        << lines[0];
    // The header carries its timestamp in the middle, so it is matched separately above and
    // dropped before texts() looks for a stamp at the start of the lines.
    lines.remove (0);

    const juce::StringArray expected { "staging: " + layout.staging.getFullPathName(),
                                       "preset root: " + layout.root.getFullPathName(),
                                       "docs folder: " + layout.docs.getFullPathName(),
                                       "payload version: 1.5.6" };
    EXPECT_EQ (texts (lines), expected);
    // The log in memory and the body of the report must be the same; only the header exists in the
    // file alone.
    EXPECT_EQ (texts (log), expected);

    // The same version again: nothing is touched, nothing reported.
    write (layout.root.getChildFile ("Top.crv"), "edited by the user");
    const auto reportSize = report().getSize();
    // The stamp already holds 1.5.6, so the payload list is not applied again. That is why the
    // edited Top.crv survives even though its policy is "always".
    const auto again = sync();

    EXPECT_EQ (again.state, FactorySyncResult::upToDate);
    EXPECT_FALSE (again.changed);
    EXPECT_TRUE (again.logFile.isEmpty());
    EXPECT_EQ (report().getSize(), reportSize);
    EXPECT_EQ (layout.root.getChildFile ("Top.crv").loadFileAsString(), "edited by the user");
}

TEST_F (FactorySyncTest, IfAbsentKeepsWhatExistsAndAnyOtherPolicyReplaces)
{
    stage ("Presets/User Kept.crv", "factory");
    stage ("Presets/Replaced.crv", "factory");
    stage ("Presets/Fresh.crv", "factory");

    auto description = payload();
    // The policy is matched with its letter case, so "IF_ABSENT" counts as some other policy and
    // the existing file is replaced.
    set (description, "payload", array ({ entry ("Presets/User Kept.crv", "if_absent"),
                                          entry ("Presets/Replaced.crv", "IF_ABSENT") }));
    writePayload (description);
    write (layout.root.getChildFile ("User Kept.crv"), "mine");
    write (layout.root.getChildFile ("Replaced.crv"), "mine");

    auto result = sync();
    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_TRUE (result.changed);
    EXPECT_EQ (layout.root.getChildFile ("User Kept.crv").loadFileAsString(), "mine");
    EXPECT_EQ (layout.root.getChildFile ("Replaced.crv").loadFileAsString(), "factory");

    // Only existing destinations with "if_absent": nothing changes, yet the
    // version is applied.
    description = payload ("2");
    set (description, "payload", array ({ entry ("Presets/User Kept.crv", "if_absent") }));
    writePayload (description);
    write (layout.root.getChildFile (".cache"), "{}");

    result = sync();
    EXPECT_EQ (result.state, FactorySyncResult::synced);
    // The state and the changed flag are independent: the version counts as applied and is stamped
    // although no file was touched, so the next start does not go through the list again.
    EXPECT_FALSE (result.changed);
    EXPECT_TRUE (layout.root.getChildFile (".cache").exists());
    EXPECT_EQ (stampFile().loadFileAsString(), "2\r\n");

    // An absent destination is filled in.
    description = payload ("3");
    set (description, "payload", array ({ entry ("Presets/Fresh.crv", "if_absent") }));
    writePayload (description);
    EXPECT_TRUE (sync().changed);
    EXPECT_EQ (layout.root.getChildFile ("Fresh.crv").loadFileAsString(), "factory");
}

TEST_F (FactorySyncTest, VersionWithSpacesNeverMatchesTheTrimmedStamp)
{
    // The stamp is written as " 7 " plus CR LF but compared after trimming. "7" never equals " 7
    // ", so the second run syncs again instead of reporting up to date. The report size test uses
    // such a version to get a report block from every run.
    writePayload (payload (" 7 "));

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_EQ (stampFile().loadFileAsString(), " 7 \r\n");
    EXPECT_EQ (sync().state, FactorySyncResult::synced);
}

TEST_F (FactorySyncTest, PayloadFailuresAreReportedWithTheirNumbers)
{
    // One row per broken payload. The stagingReadable field is what the probe line should say, and
    // it is false only where the staging folder lists nothing.
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        int errorNumber;
        juce::String path;
        juce::String detail;
        bool stagingReadable;
    };

    const auto payloadPath = layout.staging.getChildFile ("payload.json").getFullPathName();
    // One hundred arrays inside each other. The brackets are balanced, so the text is refused for
    // its depth and not for its syntax.
    const auto deep = juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100);

    // The first two rows mark the border between errors 3 and 4: a single hidden file is enough
    // for the staging folder to count as having content, and then the missing payload.json is the
    // problem. A folder with that name counts as missing too.
    const Case cases[] = {
        { "empty staging", [] {}, 3, layout.staging.getFullPathName(), "staging folder exists but lists no content", false },
        { "no payload", [&] { stage (".hidden", "x"); }, 4, payloadPath, "payload.json is missing", true },
        { "payload is a folder", [&] { layout.staging.getChildFile ("payload.json").createDirectory(); },
          4, payloadPath, "payload.json is missing", true },
        { "not json", [&] { writePayloadText ("{ folder_name: "); }, 4, payloadPath, "payload.json could not be parsed", true },
        { "not an object", [&] { writePayloadText ("[\"Zestrel\"]"); }, 4, payloadPath, "payload.json could not be parsed", true },
        { "nested too deep", [&] { writePayloadText ("{\"folder_name\": \"Zestrel\", \"payload_version\": \"1\", \"x\": " + deep + "}"); },
          4, payloadPath, "payload.json could not be parsed", true },
        { "name differs in case", [&] { writePayloadText (R"({"folder_name": "zestrel", "payload_version": "1"})"); },
          4, payloadPath, "payload folder_name \"zestrel\" does not match \"Zestrel\"", true },
        { "no name", [&] { writePayloadText (R"({"payload_version": "1"})"); },
          4, payloadPath, "payload folder_name \"\" does not match \"Zestrel\"", true },
        { "no version", [&] { writePayloadText (R"({"folder_name": "Zestrel"})"); },
          4, payloadPath, "payload.json carries no payload_version", true },
        { "empty version", [&] { writePayloadText (R"({"folder_name": "Zestrel", "payload_version": ""})"); },
          4, payloadPath, "payload.json carries no payload_version", true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Wiping the three folders makes each row independent of the one before. Staging is made
        // again before prepare() runs, because the first row needs it to exist and be empty.
        layout.staging.deleteRecursively();
        layout.root.deleteRecursively();
        layout.fallback.deleteRecursively();
        layout.staging.createDirectory();
        testCase.prepare();

        const auto result = sync();

        EXPECT_EQ (result.state, FactorySyncResult::failed);
        EXPECT_EQ (result.errorNumber, testCase.errorNumber);
        EXPECT_EQ (result.step, "payload");
        EXPECT_EQ (result.path, testCase.path);
        EXPECT_EQ (result.detail, testCase.detail);
        // The two rows with a wrong name do carry version 1, yet it is not reported: a version
        // counts only once the description has been accepted.
        EXPECT_TRUE (result.payloadVersion.isEmpty());
        EXPECT_FALSE (result.changed);

        // The preset root was never made, so the report goes to the user's
        // fallback folder.
        EXPECT_FALSE (layout.root.exists());
        const auto fallback = layout.fallback.getChildFile ("CorvellAudio-Zestrel-sync.log");
        EXPECT_EQ (result.logFile, fallback.getFullPathName());

        auto lines = reportLines (fallback);
        // One header, three folder lines, one FAILED line and seven probe lines make 12. There is
        // no "payload version" line, as no payload was accepted.
        ASSERT_EQ (lines.size(), 1 + 3 + 1 + 7);
        EXPECT_TRUE (lines[0].endsWith (" result failed " + getSyncSupportCode (testCase.errorNumber))) << lines[0];
        lines.remove (0);

        auto expected = juce::StringArray { "staging: " + layout.staging.getFullPathName(),
                                            "preset root: " + layout.root.getFullPathName(),
                                            "docs folder: " + layout.docs.getFullPathName() };
        // For a missing payload this gives "FAILED CV-SYNC-004 at payload: payload.json is
        // missing" followed by the path in square brackets.
        auto failedLine = "FAILED " + getSyncSupportCode (testCase.errorNumber) + " at payload: " + testCase.detail
                        + " [" + testCase.path + "]";

        // The wording of a system error depends on the platform, so it is taken from the result.
        // This checks that the report repeats it, not what it says.
        if (result.systemError.isNotEmpty())
            failedLine << " os: " << result.systemError;

        expected.add (failedLine);
        expected.addArray (probeLines (layout, false, testCase.stagingReadable, {}));
        EXPECT_EQ (texts (lines), expected);
    }
}

TEST_F (FactorySyncTest, ProbeFailures)
{
    writePayload (payload ("4.0"));

    // No preset root at all: the system reported no folder.
    {
        // sync() always uses the context of the layout, so this case builds its own in order to
        // take the preset root away.
        auto context = layout.makeContext();
        // A default-constructed File has an empty path, which the probe reports as "(empty)". With
        // no root to write to, the report must go to the fallback folder.
        context.presetRoot = juce::File();
        const auto result = runFactorySync (context, stop);

        EXPECT_EQ (result.state, FactorySyncResult::failed);
        EXPECT_EQ (result.errorNumber, 1);
        EXPECT_EQ (result.step, "probe");
        EXPECT_EQ (result.detail, "the system did not report a Documents folder");
        EXPECT_TRUE (texts (context.log).contains ("probe docs path: (empty)"));
        EXPECT_EQ (result.logFile, layout.fallback.getChildFile ("CorvellAudio-Zestrel-sync.log").getFullPathName());
    }

    // A file where the preset root should be.
    write (layout.root, "not a folder");
    // The root's path is taken by a plain file, so no preset can be created below it. The path
    // still exists, which is why the probe line further down says yes.
    auto result = sync();
    EXPECT_EQ (result.errorNumber, 2);
    EXPECT_EQ (result.step, "probe");
    EXPECT_EQ (result.path, layout.root.getFullPathName());
    EXPECT_EQ (result.detail, "cannot create files in the preset folder");
    EXPECT_TRUE (result.systemError.isNotEmpty());
    // A blank in the text shows that the system error is a readable message and not a bare number.
    EXPECT_TRUE (result.systemError.containsChar (' '));
    // The payload is read before the folder is probed, so a probe failure can already name the
    // version, unlike a payload failure.
    EXPECT_EQ (result.payloadVersion, "4.0");
    EXPECT_TRUE (texts (log).contains ("probe payload version: 4.0"));
    EXPECT_TRUE (texts (log).contains ("probe docs exists: yes"));

    // The write probe cannot be written: a folder in its place.
    layout.root.deleteFile();
    // create() also makes the missing parent folders, so this leaves a real preset root with a
    // filled folder where the probe file should go.
    layout.root.getChildFile (".cv_write_probe/keep").create();
    result = sync();
    EXPECT_EQ (result.errorNumber, 2);
    EXPECT_EQ (result.detail, "cannot create files in the preset folder");
    // This time the root is a proper folder, so the report can be written there although the probe
    // failed.
    EXPECT_EQ (result.logFile, report().getFullPathName());
    EXPECT_FALSE (stampFile().exists());
}

TEST_F (FactorySyncTest, CopyFailuresStopAtTheFirstAndLeaveDestinationsAlone)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        int errorNumber;
        juce::String path;
        juce::String detail;
    };

    // The second of the three payload entries. The one before it shows that earlier copies stay,
    // and the one after it shows that copying stops at the first failure.
    const auto source = layout.staging.getChildFile ("Presets/Sub/A.crv");
    const auto destination = layout.root.getChildFile ("Sub/A.crv");

    // A missing source is error 3 and names the staged file; the other three are error 6 and name
    // the destination side. The blocking folders hold a "keep" file so that they are not empty and
    // cannot simply be replaced.
    const Case cases[] = {
        { "missing source", [&] { source.deleteFile(); }, 3, source.getFullPathName(), "staged payload entry is missing" },
        { "file where the folder goes", [&] { write (layout.root.getChildFile ("Sub"), "file"); },
          6, layout.root.getChildFile ("Sub").getFullPathName(), "could not create destination folder" },
        { "temporary copy blocked", [&] { layout.root.getChildFile ("Sub/A.crv.cv_tmp/keep").create(); },
          6, destination.getFullPathName(), "could not copy from " + source.getFullPathName() },
        { "folder where the file goes", [&] { destination.getChildFile ("keep").create(); },
          6, destination.getFullPathName(), "could not replace destination file" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        layout.root.deleteRecursively();
        // The files are staged again for every case, because the first one deletes a source.
        stage ("Presets/First.crv", "first");
        stage ("Presets/Sub/A.crv", "a");
        stage ("Presets/Later.crv", "later");
        stage ("Guide.pdf", "guide");

        auto description = payload ("5");
        set (description, "payload", array ({ entry ("Presets/First.crv"), entry ("Presets/Sub/A.crv"), entry ("Presets/Later.crv") }));
        set (description, "user_guide", "Guide.pdf");
        writePayload (description);
        // Must follow the staging above; otherwise the source deleted by the first case would be
        // put back before the sync runs.
        testCase.prepare();

        const auto result = sync();

        EXPECT_EQ (result.state, FactorySyncResult::failed);
        EXPECT_EQ (result.errorNumber, testCase.errorNumber);
        EXPECT_EQ (result.step, "copy");
        EXPECT_EQ (result.path, testCase.path);
        EXPECT_EQ (result.detail, testCase.detail);
        // The failed run did copy First.crv, and changed must say so, since the preset tree on
        // disk is no longer what it was.
        EXPECT_TRUE (result.changed);

        EXPECT_EQ (layout.root.getChildFile ("First.crv").loadFileAsString(), "first");
        EXPECT_FALSE (layout.root.getChildFile ("Later.crv").exists());
        // The guide is copied after the payload list, so a failure in the list keeps it from
        // arriving.
        EXPECT_FALSE (layout.docs.getChildFile ("Guide.pdf").exists());
        EXPECT_FALSE (stampFile().exists());
        // Asks for a file on purpose: in the blocked case a folder of this name was put there by
        // the test and is still present.
        EXPECT_FALSE (layout.root.getChildFile ("Sub/A.crv.cv_tmp").existsAsFile());

        const auto text = report().loadFileAsString();
        EXPECT_TRUE (text.contains (" result failed " + getSyncSupportCode (testCase.errorNumber) + "\r\n"));
        EXPECT_TRUE (text.contains ("FAILED " + getSyncSupportCode (testCase.errorNumber) + " at copy: " + testCase.detail));
        report().deleteFile();
    }

    // A copy that fails over an existing file keeps the old content.
    layout.root.deleteRecursively();
    // The payload of the last case is still staged. The content goes to a .cv_tmp file first and
    // replaces the destination only when complete, so blocking that file must leave the user's
    // text as it was.
    write (destination, "user's own");
    layout.root.getChildFile ("Sub/A.crv.cv_tmp/keep").create();
    EXPECT_EQ (sync().errorNumber, 6);
    EXPECT_EQ (destination.loadFileAsString(), "user's own");
}

TEST_F (FactorySyncTest, StampThatCannotBeWrittenFailsAfterTheCopy)
{
    stage ("Presets/A.crv", "a");
    auto description = payload ("6");
    set (description, "payload", array ({ entry ("Presets/A.crv") }));
    writePayload (description);
    // A filled folder at the stamp's name lets the copy succeed and makes only the last step fail.
    stampFile().getChildFile ("keep").create();

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::failed);
    EXPECT_EQ (result.errorNumber, 7);
    EXPECT_EQ (result.step, "stamp");
    EXPECT_EQ (result.path, stampFile().getFullPathName());
    EXPECT_EQ (result.detail, "sync succeeded but the version stamp could not be written");
    // The copied file stays although the sync counts as failed; a missing stamp does not roll
    // anything back.
    EXPECT_EQ (layout.root.getChildFile ("A.crv").loadFileAsString(), "a");
    EXPECT_TRUE (report().loadFileAsString().contains (" result failed CV-SYNC-007\r\n"));
}

TEST_F (FactorySyncTest, DeleteAndCleanupListsRemoveInOrder)
{
    write (layout.root.getChildFile ("Old Bank/One.crv"), "1");
    write (layout.root.getChildFile ("Old Bank/Two.crv"), "2");
    write (layout.root.getChildFile ("Gone.crv"), "g");
    write (layout.docs.getChildFile ("Docs/Old/Manual.pdf"), "m");
    write (layout.docs.getChildFile ("Docs/Keep.txt"), "k");
    write (layout.docs.getChildFile ("Lone/Only.txt"), "o");

    auto description = payload ("8");
    // The missing preset is no error and leaves no "removed" line, so a list may name things that
    // are already gone.
    set (description, "delete", array ({ "Presets/Old Bank", "Presets/Missing.crv", "Docs/Old/Manual.pdf" }));
    set (description, "cleanup", array ({ "Presets\\Gone.crv", "Lone/Only.txt" }));
    writePayload (description);

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_TRUE (result.changed);
    EXPECT_FALSE (layout.root.getChildFile ("Old Bank").exists());
    EXPECT_FALSE (layout.root.getChildFile ("Gone.crv").exists());
    EXPECT_TRUE (layout.root.isDirectory());

    // A folder the removal emptied goes, one level only; folders that still
    // hold something and the roots stay.
    EXPECT_FALSE (layout.docs.getChildFile ("Docs/Old").exists());
    EXPECT_TRUE (layout.docs.getChildFile ("Docs/Keep.txt").exists());
    EXPECT_FALSE (layout.docs.getChildFile ("Lone").exists());
    EXPECT_TRUE (layout.docs.isDirectory());

    juce::StringArray removals;

    for (const auto& line : texts (log))
        if (line.contains (": removed "))
            removals.add (line);

    // Comparing whole lists pins three things: the delete list runs before the cleanup list, each
    // is worked through in order, and the lines give the resolved full paths and not the text of
    // the payload.
    EXPECT_EQ (removals, (juce::StringArray { "delete: removed " + layout.root.getChildFile ("Old Bank").getFullPathName(),
                                              "delete: removed " + layout.docs.getChildFile ("Docs/Old/Manual.pdf").getFullPathName(),
                                              "cleanup: removed " + layout.root.getChildFile ("Gone.crv").getFullPathName(),
                                              "cleanup: removed " + layout.docs.getChildFile ("Lone/Only.txt").getFullPathName() }));
}

//==============================================================================
class FactorySyncMigrationTest : public FactorySyncTest
{
protected:
    // An old preset root with one of each kind: the trigger folder, a folder named in the migrate
    // items, loose .wick presets in differing letter case and hidden, a file that is no preset,
    // and a preset inside a folder. It also stages the new factory preset that is copied
    // afterwards.
    void makeLegacyLayout()
    {
        write (layout.root.getChildFile ("00 Default Preset/Init.wick"), "init");
        write (layout.root.getChildFile ("Factory Old/Bass.wick"), "bass");
        write (layout.root.getChildFile ("Mine.wick"), "mine");
        write (layout.root.getChildFile ("Loud.WICK"), "loud");
        write (layout.root.getChildFile (".Hidden.wick"), "hidden");
        write (layout.root.getChildFile ("notes.txt"), "notes");
        write (layout.root.getChildFile ("Nested/Deep.wick"), "deep");
        stage ("Presets/Factory/New.crv", "new");
    }

    // Names neither a trigger nor a user_glob, so the migration works with its defaults: the
    // folder "00 Default Preset" as trigger and loose .wick files as user presets.
    juce::var migratingPayload (const juce::String& version = "9")
    {
        auto description = payload (version);
        set (description, "migrate", object ({ { "items", array ({ "Factory Old", "00 Default Preset" }) } }));
        set (description, "payload", array ({ entry ("Presets/Factory") }));
        return description;
    }
};

TEST_F (FactorySyncMigrationTest, MovesLooseUserPresetsIntoUserAfterABackup)
{
    makeLegacyLayout();
    // Outside the preset root and the docs folder but still inside base, so it is a genuine
    // outside target that TearDown removes.
    const auto outside = base.getChildFile ("outside");
    write (outside.getChildFile ("Shared.wick"), "shared");
    ASSERT_TRUE (outside.createSymbolicLink (layout.root.getChildFile ("Linked Bank"), true));
    writePayload (migratingPayload());
    // Must be taken before the sync, which moves the old content away and adds the report and
    // stamp.
    const auto before = snapshot (layout.root);

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_TRUE (result.changed);

    // The backup holds everything the folder held, hidden files included.
    const auto backup = layout.docs.getChildFile ("Old Presets");
    // Equality also shows that neither the report nor the stamp of this run ended up in the
    // backup.
    EXPECT_EQ (snapshot (backup), before);

    // A link in the old folder is kept as a link in the backup, and what it
    // points to is left alone.
    EXPECT_TRUE (backup.getChildFile ("Linked Bank").isSymbolicLink());
    EXPECT_EQ (backup.getChildFile ("Linked Bank").getLinkedTarget(), outside);
    EXPECT_EQ (outside.getChildFile ("Shared.wick").loadFileAsString(), "shared");

    // Afterwards: "User" with the loose presets that match the pattern in
    // any letter case, then the factory content and the sync's own files.
    EXPECT_EQ (layout.root.getChildFile ("User/Mine.wick").loadFileAsString(), "mine");
    EXPECT_EQ (layout.root.getChildFile ("User/Loud.WICK").loadFileAsString(), "loud");
    EXPECT_EQ (layout.root.getChildFile ("User/.Hidden.wick").loadFileAsString(), "hidden");
    EXPECT_EQ (layout.root.getChildFile ("Factory/New.crv").loadFileAsString(), "new");
    EXPECT_FALSE (layout.root.getChildFile ("00 Default Preset").exists());
    // Only presets directly in the root move to "User". Nested/Deep.wick, like notes.txt, now
    // exists in the backup alone.
    EXPECT_FALSE (layout.root.getChildFile ("Nested").exists());
    EXPECT_FALSE (layout.root.getChildFile ("notes.txt").exists());
    EXPECT_FALSE (layout.docs.getChildFile ("Presets.migrating").exists());
    EXPECT_EQ (layout.docs.findChildFiles (juce::File::findDirectories, false).size(), 2); // Presets, Old Presets
    EXPECT_EQ (stampFile().loadFileAsString(), "9\r\n");

    const auto lines = texts (log);
    // indexOf gives -1 for an absent line. The two checks below therefore require both lines to be
    // present, with the detection before the migration.
    const int detected = lines.indexOf ("legacy layout detected (trigger \"00 Default Preset\"); migrating");
    const int migrated = lines.indexOf ("legacy layout migrated; backup in " + backup.getFullPathName());
    EXPECT_GE (detected, 0);
    EXPECT_GT (migrated, detected);
}

TEST_F (FactorySyncMigrationTest, CustomTriggerAndPattern)
{
    write (layout.root.getChildFile ("Legacy.marker"), "");
    write (layout.root.getChildFile ("keep.CRV"), "keep");
    write (layout.root.getChildFile ("exact.name"), "exact");
    write (layout.root.getChildFile ("drop.wick"), "drop");

    auto description = payload();
    // The trigger may be a file as well as a folder. A pattern from the payload replaces the
    // default one, so keep.CRV moves while drop.wick does not.
    set (description, "migrate", object ({ { "trigger", "Legacy.marker" }, { "user_glob", "*.crv" } }));
    writePayload (description);

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_TRUE (layout.root.getChildFile ("User/keep.CRV").exists());
    EXPECT_FALSE (layout.root.getChildFile ("User/drop.wick").exists());
    EXPECT_TRUE (texts (log).contains ("legacy layout detected (trigger \"Legacy.marker\"); migrating"));

    // A pattern without "*" names one file, in any case.
    layout.root.deleteRecursively();
    // Deleting the root also removed the stamp, so version 1.0 is applied again and may migrate
    // again. The docs folder was not cleared, so this second migration runs with the backup of the
    // first still around.
    write (layout.root.getChildFile ("Legacy.marker"), "");
    write (layout.root.getChildFile ("EXACT.NAME"), "exact");
    write (layout.root.getChildFile ("other.name"), "other");
    set (description, "migrate", object ({ { "trigger", "Legacy.marker" }, { "user_glob", "exact.name" } }));
    writePayload (description);

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_TRUE (layout.root.getChildFile ("User/EXACT.NAME").exists());
    EXPECT_FALSE (layout.root.getChildFile ("User/other.name").exists());
}

TEST_F (FactorySyncMigrationTest, NeverRunsAgainOnceAStampExists)
{
    makeLegacyLayout();
    writePayload (migratingPayload ("9"));
    // This first sync writes the stamp on which the rest of the test depends.
    ASSERT_EQ (sync().state, FactorySyncResult::synced);

    // The user saves presets in the new layout; a later payload still asks
    // for the migration and its trigger is back (the factory ships it).
    write (layout.root.getChildFile ("User/Bank/Saved Later.crv"), "later");
    write (layout.root.getChildFile ("00 Default Preset/Init.crv"), "init");
    write (layout.root.getChildFile ("Loose Later.wick"), "loose");
    // A new version makes sure that the sync really runs. With version 9 it would be up to date
    // and prove nothing about the migration.
    writePayload (migratingPayload ("10"));
    const auto backupBefore = snapshot (layout.docs.getChildFile ("Old Presets"));

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_EQ (layout.root.getChildFile ("User/Bank/Saved Later.crv").loadFileAsString(), "later");
    // The loose preset matches the default pattern, so a second migration would have moved it into
    // "User".
    EXPECT_EQ (layout.root.getChildFile ("Loose Later.wick").loadFileAsString(), "loose");
    EXPECT_TRUE (layout.root.getChildFile ("00 Default Preset/Init.crv").exists());
    EXPECT_EQ (snapshot (layout.docs.getChildFile ("Old Presets")), backupBefore);
    EXPECT_FALSE (texts (log).joinIntoString ("\n").contains ("legacy layout"));
}

TEST_F (FactorySyncMigrationTest, FailureAfterAMigrationDoesNotMigrateTwice)
{
    makeLegacyLayout();
    auto description = migratingPayload ("9");
    // Missing.crv is not staged, so the copy fails with error 3 after the migration has already
    // taken place.
    set (description, "payload", array ({ entry ("Presets/Factory"), entry ("Presets/Missing.crv") }));
    writePayload (description);

    auto result = sync();
    ASSERT_EQ (result.errorNumber, 3);
    EXPECT_TRUE (layout.root.getChildFile ("User/Mine.wick").exists());

    // The payload ships the trigger, and the user saves into "User".
    write (layout.root.getChildFile ("00 Default Preset/Init.crv"), "init");
    write (layout.root.getChildFile ("User/Since.crv"), "since");
    // The same version without the missing entry, so this time the sync can finish.
    writePayload (migratingPayload ("9"));

    result = sync();
    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_EQ (layout.root.getChildFile ("User/Since.crv").loadFileAsString(), "since");
    EXPECT_EQ (layout.root.getChildFile ("User/Mine.wick").loadFileAsString(), "mine");
}

TEST_F (FactorySyncMigrationTest, FailedBackupStillCopiesButWritesNoStamp)
{
    makeLegacyLayout();
    // A plain file where the backup folder must go makes the backup impossible.
    write (layout.docs.getChildFile ("Old Presets"), "a file in the way");
    write (layout.root.getChildFile ("Obsolete.crv"), "x");
    auto description = migratingPayload();
    set (description, "delete", array ({ "Presets/Obsolete.crv" }));
    writePayload (description);

    const auto result = sync();

    // Error 5 does not end the run at once: the remaining steps are carried out, but the result
    // stays failed and no stamp is written, so the version does not count as applied.
    EXPECT_EQ (result.state, FactorySyncResult::failed);
    EXPECT_EQ (result.errorNumber, 5);
    EXPECT_EQ (result.step, "migrate");
    EXPECT_EQ (result.path, layout.docs.getChildFile ("Old Presets").getFullPathName());
    EXPECT_EQ (result.detail, "backup before migration failed; presets left untouched");

    // The old layout stays; listed paths go and the payload is copied.
    EXPECT_TRUE (layout.root.getChildFile ("00 Default Preset/Init.wick").exists());
    EXPECT_TRUE (layout.root.getChildFile ("Mine.wick").exists());
    EXPECT_TRUE (layout.root.getChildFile ("Factory Old/Bass.wick").exists());
    // Deletions named in the payload are carried out even though the old layout could not be
    // backed up; only the migration itself is given up.
    EXPECT_FALSE (layout.root.getChildFile ("Obsolete.crv").exists());
    EXPECT_TRUE (layout.root.getChildFile ("Factory/New.crv").exists());
    EXPECT_FALSE (stampFile().exists());

    const auto lines = reportLines (report());
    EXPECT_TRUE (lines[0].endsWith (" result failed CV-SYNC-005")) << lines[0];
}

//==============================================================================
TEST_F (FactorySyncTest, PathsThatLeaveTheirFoldersAreRejected)
{
    const auto outside = base.getChildFile ("outside");
    write (outside.getChildFile ("victim.txt"), "keep");
    write (outside.getChildFile ("dir/inner.txt"), "keep");
    // The target of "~/victim", should the tilde be expanded to the home folder. testHome() keeps
    // that inside a private folder.
    write (testHome().getChildFile ("victim"), "keep");
    const auto outsideBefore = snapshot (outside);

    write (layout.root.getChildFile ("Mine.crv"), "mine");
    // These links lie inside the permitted folders but lead out of them, so a check of the path
    // text alone would not notice them.
    ASSERT_TRUE (outside.createSymbolicLink (layout.root.getChildFile ("link"), true));
    ASSERT_TRUE (outside.createSymbolicLink (layout.docs.getChildFile ("doclink"), true));

    stage ("Presets/Good/Good.crv", "good");
    stage ("Presets/link/new.crv", "escaping");
    stage ("doclink/new.txt", "escaping");
    // The staging side gets three links: one inside a folder that is otherwise fine, one named
    // directly by an entry and one to a whole folder. Copying through them would bring outside
    // content into the user's folders.
    ASSERT_TRUE (outside.getChildFile ("victim.txt").createSymbolicLink (layout.staging.getChildFile ("Presets/Good/Evil.crv"), true));
    ASSERT_TRUE (outside.getChildFile ("victim.txt").createSymbolicLink (layout.staging.getChildFile ("evilsource"), true));
    ASSERT_TRUE (outside.createSymbolicLink (layout.staging.getChildFile ("Presets/LinkedBank"), true));

    // Covers climbing paths, an absolute path, the home shorthand, backslashes, paths through
    // links, and the preset root itself. Untidy spellings such as "Presets//Mine.crv" are refused
    // too, although they would name a file inside the root.
    const juce::StringArray escapes {
        "../../../outside/victim.txt",
        "Presets/../../../../outside/victim.txt",
        outside.getChildFile ("victim.txt").getFullPathName(),
        "~/victim",
        "~",
        "..\\..\\..\\outside\\victim.txt",
        "Presets/link/victim.txt",
        "Presets/link/dir",
        "doclink/victim.txt",
        "Presets",
        "Presets/",
        "Presets//Mine.crv",
        "Presets/./Mine.crv",
        "./Presets",
        "",
    };

    juce::Array<juce::var> escapeList;

    for (const auto& path : escapes)
        escapeList.add (path);

    auto description = payload ("11");
    set (description, "delete", escapeList);
    // Two members that are not strings, an object and a list. They must be refused one by one
    // without upsetting the rest of the sync.
    set (description, "cleanup", array ({ juce::var (new juce::DynamicObject()), array ({ "x" }) }));
    set (description, "payload", array ({ entry ("../../../outside/new.txt"), entry ("/etc/hostname"),
                                          entry ("Presets/link/new.crv"), entry ("doclink/new.txt"),
                                          entry ("evilsource"), object ({ { "policy", "always" } }),
                                          entry ("Presets/Good"), entry ("Presets/LinkedBank") }));
    set (description, "user_guide", "../../../outside/guide.pdf");
    writePayload (description);

    const auto result = sync();

    // Refused paths are logged and passed over; they neither stop the sync nor make it fail.
    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_EQ (snapshot (outside), outsideBefore);
    EXPECT_EQ (testHome().getChildFile ("victim").loadFileAsString(), "keep");
    EXPECT_FALSE (outside.getChildFile ("new.txt").exists());
    EXPECT_FALSE (outside.getChildFile ("new.crv").exists());
    EXPECT_FALSE (outside.getChildFile ("guide.pdf").exists());

    // The roots and what the user had stay; the honest entry is copied, the
    // link into the outside folder is not followed for a copy.
    EXPECT_TRUE (layout.root.isDirectory());
    EXPECT_TRUE (layout.docs.isDirectory());
    EXPECT_EQ (layout.root.getChildFile ("Mine.crv").loadFileAsString(), "mine");
    EXPECT_EQ (layout.root.getChildFile ("Good/Good.crv").loadFileAsString(), "good");
    EXPECT_FALSE (layout.root.getChildFile ("Good/Evil.crv").exists());
    EXPECT_FALSE (layout.root.getChildFile ("LinkedBank").exists());
    EXPECT_FALSE (layout.root.getChildFile ("evilsource").exists());
    EXPECT_FALSE (layout.docs.getChildFile ("evilsource").exists());

    int rejected = 0;

    for (const auto& line : texts (log))
        if (line.startsWith ("rejected "))
            ++rejected;

    // Every escaping deletion, both malformed cleanups, eight copy refusals
    // (two malformed paths, two destinations behind links, a source link,
    // an entry without a path, a link inside a copied folder, a linked
    // folder), the user guide.
    EXPECT_EQ (rejected, escapes.size() + 2 + 8 + 1);
    EXPECT_TRUE (report().loadFileAsString().contains ("rejected delete path \"~/victim\""));
}

TEST_F (FactorySyncTest, RemovingALinkRemovesOnlyTheLink)
{
    const auto outside = base.getChildFile ("outside");
    write (outside.getChildFile ("inner.txt"), "keep");
    // The root must exist before a link can be created in it.
    layout.root.createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (layout.root.getChildFile ("Linked Bank"), true));

    auto description = payload();
    // A path may end at a link, which is then removed itself. Passing through one, as in
    // "Presets/link/victim.txt" of the test above, is refused.
    set (description, "cleanup", array ({ "Presets/Linked Bank" }));
    writePayload (description);

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_FALSE (layout.root.getChildFile ("Linked Bank").isSymbolicLink());
    EXPECT_EQ (outside.getChildFile ("inner.txt").loadFileAsString(), "keep");
}

TEST_F (FactorySyncMigrationTest, MigrationPathsThatLeaveTheRootAreRejected)
{
    const auto outside = base.getChildFile ("outside");
    write (outside.getChildFile ("victim.wick"), "keep");
    const auto outsideBefore = snapshot (outside);
    makeLegacyLayout();

    auto description = payload();
    // None of these items is usable, but the default trigger is still present. The migration
    // therefore goes ahead without them and makes its backup.
    set (description, "migrate", object ({ { "items", array ({ "../../../../outside", "../Old Presets", "/tmp", "" }) } }));
    writePayload (description);

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_EQ (snapshot (outside), outsideBefore);
    EXPECT_TRUE (layout.root.getChildFile ("User/Mine.wick").exists());
    EXPECT_TRUE (layout.docs.getChildFile ("Old Presets/Mine.wick").exists());

    // A trigger outside the root does not start a migration at all.
    layout.root.deleteRecursively();
    // Clears the backup of the first half, so that its absence at the end shows that no migration
    // took place.
    layout.docs.getChildFile ("Old Presets").deleteRecursively();
    write (layout.root.getChildFile ("Mine.wick"), "mine");
    // The trigger's target really exists outside the root. If the path were followed, it would be
    // found and would start a migration.
    set (description, "migrate", object ({ { "trigger", "../../../../outside/victim.wick" } }));
    set (description, "payload_version", "2");
    writePayload (description);

    EXPECT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_TRUE (layout.root.getChildFile ("Mine.wick").exists());
    EXPECT_FALSE (layout.docs.getChildFile ("Old Presets").exists());
    EXPECT_TRUE (texts (log).contains ("rejected migrate trigger path \"../../../../outside/victim.wick\": it leads outside its folder"));
}

//==============================================================================
TEST_F (FactorySyncTest, ReportIsAppendedAndStartedAfreshWhenLarge)
{
    // The blanks keep the trimmed stamp from ever matching, so every run below syncs again and
    // writes a block.
    writePayload (payload (" spaced "));
    ASSERT_EQ (sync().state, FactorySyncResult::synced);
    ASSERT_EQ (sync().state, FactorySyncResult::synced);

    auto text = report().loadFileAsString();
    // Two blocks of one header and four lines make 10. The text ends in a line feed, so splitting
    // gives an empty eleventh token, which is subtracted.
    EXPECT_EQ (juce::StringArray::fromTokens (text, "\n", "").size() - 1, 2 * 5);
    EXPECT_EQ (text.indexOf ("==== "), 0);
    EXPECT_GT (text.lastIndexOf ("==== "), 0);

    // At exactly the limit the report is still appended to; past it, a new
    // one begins.
    report().replaceWithText (juce::String::repeatedString ("x", 131072));
    ASSERT_EQ (sync().state, FactorySyncResult::synced);
    EXPECT_GT (report().getSize(), 131072);
    EXPECT_TRUE (report().loadFileAsString().startsWith ("xxx"));

    ASSERT_EQ (sync().state, FactorySyncResult::synced);
    text = report().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("==== Zestrel sync "));
    // The search begins after the first character, so it skips the header at position 0; -1 then
    // means that there is just one block.
    EXPECT_EQ (text.indexOf (1, "==== "), -1);
}

TEST_F (FactorySyncTest, ReportNeverFollowsALinkAtItsName)
{
    const auto elsewhere = base.getChildFile ("elsewhere.txt");
    write (elsewhere, "keep");
    writePayload (payload());
    layout.root.createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (report(), true));

    // The refused link costs only the usual place of the report: the sync itself succeeds and the
    // report goes to the fallback folder.
    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::synced);
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");
    EXPECT_EQ (result.logFile, layout.fallback.getChildFile ("CorvellAudio-Zestrel-sync.log").getFullPathName());
}

//==============================================================================
// Another process runs the same sync, or holds its lock, through a small
// helper program built with the tests.
class SyncHelper
{
public:
    // The program's path comes from the FACTORY_SYNC_HELPER macro. Only standard output is
    // captured, which is where sync mode prints its state number. Tests must check started before
    // they wait for a marker file, or a failed launch would look like a time-out.
    SyncHelper (const char* mode, const juce::File& base)
    {
        started = process.start (juce::StringArray { FACTORY_SYNC_HELPER, mode, base.getFullPathName() },
                                  juce::ChildProcess::wantStdOut);
    }

    // When an assertion ends a test early, the helper may still be waiting up to 30 seconds for a
    // marker file; killing it keeps it from outliving the test.
    ~SyncHelper() { process.kill(); }

    // Call this only after creating the marker the helper waits for, "go" or "release". Reading
    // the output blocks until the helper ends, so otherwise it would last until the helper's own
    // 30-second limit.
    juce::String finish()
    {
        // Read first, then wait, then ask for the exit code, which has its final value only once
        // the process has ended.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        exitCode = process.getExitCode();
        return output.trim();
    }

    bool started = false;
    // None of the helper's own codes, which are 0 and 100 to 104, so a test that forgot finish()
    // would fail on this value.
    juce::uint32 exitCode = 999;

private:
    juce::ChildProcess process;
};

bool waitForFile (const juce::File& file, int timeoutMs = 10000)
{
    // The file is looked for before the clock, so one that already exists gives true even with a
    // time-out of 0. The short sleep keeps the polling from using a whole core.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! file.exists())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

class FactorySyncProcessTest : public FactorySyncTest
{
protected:
    // Sixty presets of 20000 characters each, about 1.2 MB, give competing runs some real copying
    // to overlap on. The version is 12, which is also what the tests expect in the stamp.
    void stageManyPresets()
    {
        juce::Array<juce::var> entries;

        for (int i = 0; i < 60; ++i)
        {
            stage ("Presets/Factory/Preset " + juce::String (i) + ".crv", juce::String::repeatedString ("x", 20000));
            entries.add (entry ("Presets/Factory/Preset " + juce::String (i) + ".crv"));
        }

        auto description = payload ("12");
        set (description, "payload", entries);
        writePayload (description);
    }
};

TEST_F (FactorySyncProcessTest, SecondProcessWaitsAndFindsTheStampWritten)
{
    stageManyPresets();
    // The holder writes this text as the stamp just before it lets go of the lock. It stands for
    // another host that finished the same version while this one waited.
    base.getChildFile ("stamp-text").replaceWithText ("12\r\n");

    SyncHelper holder ("hold", base);
    ASSERT_TRUE (holder.started);
    // Without waiting for "held", this process could take the lock first and sync, and the test
    // would not exercise the wait.
    ASSERT_TRUE (waitForFile (base.getChildFile ("held")));

    // sync() blocks on the lock in this thread, so the release has to come from another one.
    std::thread releaser ([this]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        base.getChildFile ("release").create();
    });

    const auto start = std::chrono::steady_clock::now();
    const auto result = sync();
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before finish(), so that "release" is sure to exist when the holder's output is read
    // to its end.
    releaser.join();
    holder.finish();

    EXPECT_EQ (holder.exitCode, 0u);
    EXPECT_EQ (result.state, FactorySyncResult::upToDate);
    // The 300 ms pause may begin slightly before the start time is taken, so the bound leaves 50
    // ms of slack.
    EXPECT_GE (waited, std::chrono::milliseconds (250));
    EXPECT_FALSE (result.changed);
    // The version has to be compared again once the lock is obtained. A check made only before the
    // wait would have found no stamp and copied the payload.
    EXPECT_FALSE (layout.root.getChildFile ("Factory").exists());
    EXPECT_TRUE (result.logFile.isEmpty());
}

TEST_F (FactorySyncProcessTest, LockTimeoutSkipsWithAReport)
{
    stageManyPresets();

    SyncHelper holder ("hold", base);
    ASSERT_TRUE (holder.started);
    ASSERT_TRUE (waitForFile (base.getChildFile ("held")));

    // The holder lets go only when "release" appears, and that is created after this call, so the
    // 300 ms are sure to run out. There is no stamp-text file either, so the holder writes no
    // stamp.
    const auto result = sync (300);
    base.getChildFile ("release").create();
    holder.finish();

    // A lock time-out counts as skipped, not failed, and has no error number. Unlike a missing
    // staging folder it does leave a report, so the skipped session can be explained.
    EXPECT_EQ (result.state, FactorySyncResult::skipped);
    EXPECT_EQ (result.errorNumber, 0);
    EXPECT_FALSE (result.changed);
    EXPECT_FALSE (layout.root.getChildFile ("Factory").exists());
    EXPECT_FALSE (stampFile().exists());

    const auto lines = reportLines (report());
    EXPECT_TRUE (lines[0].endsWith (" result skipped")) << lines[0];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (" lock timeout; skipping sync this session"));
}

TEST_F (FactorySyncProcessTest, StopEndsTheWaitForTheLock)
{
    stageManyPresets();

    SyncHelper holder ("hold", base);
    ASSERT_TRUE (holder.started);
    ASSERT_TRUE (waitForFile (base.getChildFile ("held")));

    // Raises the flag while sync() is waiting for the lock. The holder keeps the lock throughout,
    // so only the flag can end the wait early.
    std::thread stopper ([this]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        stop = true;
    });

    const auto start = std::chrono::steady_clock::now();
    const auto result = sync (10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    base.getChildFile ("release").create();
    holder.finish();

    // Well inside the lock's own time-out.
    EXPECT_LT (waited, std::chrono::milliseconds (5000));
    EXPECT_EQ (result.state, FactorySyncResult::idle);
    EXPECT_FALSE (stampFile().exists());
    EXPECT_FALSE (layout.root.getChildFile ("Factory").exists());
}

TEST_F (FactorySyncProcessTest, TwoProcessesSyncingAtOnceApplyThePayloadOnce)
{
    stageManyPresets();

    // Both helpers wait for "go", so creating it once lets them start at nearly the same moment,
    // whatever the launches took.
    SyncHelper first ("sync", base);
    SyncHelper second ("sync", base);
    ASSERT_TRUE (first.started && second.started);
    base.getChildFile ("go").create();

    juce::StringArray states { first.finish(), second.finish() };
    // Either process may win the lock, so the printed numbers are sorted before they are compared.
    // The expected list relies on upToDate having the lower number of the two.
    states.sort (false);

    EXPECT_EQ (first.exitCode, 0u);
    EXPECT_EQ (second.exitCode, 0u);
    EXPECT_EQ (states, (juce::StringArray { juce::String ((int) FactorySyncResult::upToDate),
                                            juce::String ((int) FactorySyncResult::synced) }));
    EXPECT_EQ (layout.root.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false).size(), 60);
    EXPECT_EQ (stampFile().loadFileAsString(), "12\r\n");

    // One report block: the "up to date" process writes none.
    EXPECT_EQ (report().loadFileAsString().indexOf (1, "==== "), -1);
}

TEST_F (FactorySyncProcessTest, TwoInstancesInOneProcessApplyThePayloadOnce)
{
    stageManyPresets();

    // Holds both threads back until each has been created, so that their runs overlap as far as
    // possible.
    std::atomic<bool> go { false };
    FactorySyncResult results[2];
    std::thread threads[2];

    // The index is captured by value because it changes while the threads run. Each thread has its
    // own context and writes only its own element of results, which is read after the joins, so no
    // lock is needed here.
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread ([&, i]
        {
            while (! go.load())
                std::this_thread::yield();

            auto context = layout.makeContext();
            results[i] = runFactorySync (context, stop);
        });

    go = true;

    for (auto& thread : threads)
        thread.join();

    // Adding the comparisons counts the matching results, so it does not matter which thread came
    // first. One of each shows that the lock also works between threads of one process.
    const int synced = (results[0].state == FactorySyncResult::synced) + (results[1].state == FactorySyncResult::synced);
    const int upToDate = (results[0].state == FactorySyncResult::upToDate) + (results[1].state == FactorySyncResult::upToDate);
    EXPECT_EQ (synced, 1);
    EXPECT_EQ (upToDate, 1) << results[0].detail << " / " << results[1].detail;
    EXPECT_EQ (stampFile().loadFileAsString(), "12\r\n");
}

TEST_F (FactorySyncProcessTest, StoppedSyncLeavesTheStateIdle)
{
    stageManyPresets();
    // The flag is up before the sync begins, so nothing may be copied or stamped and the version
    // stays due for the next start.
    stop = true;

    const auto result = sync();

    EXPECT_EQ (result.state, FactorySyncResult::idle);
    EXPECT_EQ (result.errorNumber, 0);
    EXPECT_FALSE (stampFile().exists());
    EXPECT_FALSE (layout.root.getChildFile ("Factory").exists());
    // The header ends directly after "idle" with no support code, since a stopped sync is not an
    // error.
    EXPECT_TRUE (report().loadFileAsString().contains (" result idle\r\n"));
}
} // namespace
