// The editor telling the user about factory content that failed to
// install: the check on every tick, the overlay's lines, layout and
// painting, the report COPY DETAILS copies, and the acknowledgement that
// keeps a dismissed failure from coming back. The failures are real ones:
// the factory sync run against folders made to fail.

#include "EditorTestSupport.h"

#include "platform/Clipboard.h"
#include "presets/FactorySync.h"
#include "tests/presets/FactorySyncLayout.h"
#include "tests/support/TempFolder.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/editor/SyncErrorOverlay.h"

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace editortest;

namespace
{
// One factory sync scenario in its own folder.
class SyncScenario
{
public:
    SyncScenario() { layout.staging.createDirectory(); }

    // Stages a payload of the given version with nothing to copy.
    void stagePayload (const juce::String& version) const
    {
        layout.staging.getChildFile ("payload.json")
            .replaceWithText ("{\"folder_name\": \"Zestrel\", \"payload_version\": \"" + version + "\"}");
    }

    FactorySyncResult run()
    {
        auto context = layout.makeContext();
        std::atomic<bool> stop { false };
        return runFactorySync (context, stop);
    }

    // The preset root is a file: the folder is not writable (error 2).
    FactorySyncResult unwritableRoot (const juce::String& version)
    {
        stagePayload (version);
        layout.root.deleteRecursively();
        layout.root.getParentDirectory().createDirectory();
        layout.root.replaceWithText ("not a folder");
        return run();
    }

    testsupport::TempFolder base { "zestrel-editor-sync" };
    syncfixture::Layout layout { base.get() };
};

// What the clipboard was given, for the life of the object.
class ClipboardCapture
{
public:
    ClipboardCapture()
    {
        previous = Clipboard::setSink ([this] (const juce::String& text) { copies.add (text); });
    }

    ~ClipboardCapture() { Clipboard::setSink (previous); }

    juce::StringArray copies;

private:
    Clipboard::Sink previous;
};

void tick (ScalableMultiPageOpenGLEditor& editor)
{
    editor.timerCallback();
}

bool overlayShown (ScalableMultiPageOpenGLEditor& editor)
{
    return editor.syncErrorOverlay != nullptr && editor.syncErrorOverlay->isVisible();
}

// Presses OK as a click would, through the button's own click handling.
void pressOk (ScalableMultiPageOpenGLEditor& editor)
{
    editor.syncErrorOverlay->okButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ! editor.syncErrorOverlay->isVisible(); }, 5000));
}

juce::String acknowledged (ZestrelProcessor& processor)
{
    return processor.settings.getValue (ScalableMultiPageOpenGLEditor::syncErrorAcknowledgedKey);
}

// A large display, a processor whose settings hold no acknowledgement,
// and a folder to make syncs fail in.
class SyncOverlay : public ::testing::Test
{
protected:
    void SetUp() override { clearAcknowledgement (*processor); }

    FixedDisplays displays { 2560, 1415 };
    std::unique_ptr<ZestrelProcessor> processor = makeProcessor();
    SyncScenario scenario;
};
} // namespace

TEST_F (SyncOverlay, RealFailureIsShownOverTheEditorWithItsLines)
{
    const auto failure = scenario.unwritableRoot ("4.0");
    ASSERT_EQ (failure.state, FactorySyncResult::failed);
    ASSERT_EQ (failure.errorNumber, 2);
    ASSERT_TRUE (failure.systemError.isNotEmpty());

    // Checked from the first tick on, before the pages exist.
    auto editor = openEditor (*processor);
    setSyncResult (*processor, failure);
    tick (*editor);

    ASSERT_TRUE (overlayShown (*editor));
    auto& overlay = *editor->syncErrorOverlay;
    EXPECT_EQ (overlay.getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    EXPECT_EQ (editor->shownSyncErrorKey, "CV-SYNC-002@4.0");

    const juce::StringArray expected {
        "Some factory presets or documentation could not be installed.",
        "The preset folder is not writable. Ransomware protection (Controlled Folder Access) or folder permissions may be "
        "blocking your audio application; allowing it usually fixes this.",
        "",
        "Support code: CV-SYNC-002",
        "Location: " + scenario.layout.root.getFullPathName(),
        "System error: " + failure.systemError,
        "Details saved to: " + failure.logFile,
        "",
        "Your saved presets are not affected. If this keeps happening,",
        "send the support code and the details file to support.",
    };
    EXPECT_EQ (overlay.lines, expected);

    // Without a system error, nine lines.
    auto quiet = failure;
    quiet.systemError = {};
    auto nine = expected;
    nine.remove (5);
    EXPECT_EQ (SyncErrorOverlay::buildLines (quiet), nine);
    EXPECT_EQ (nine.size(), 9);

    // It stays over the pages once they come, and follows the editor's size.
    tickUntilReported (*editor);
    EXPECT_EQ (editor->getIndexOfChildComponent (&overlay), editor->getNumChildComponents() - 1);
    editor->setSize (1000, 1241);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 1000, 1241));
}

TEST (SyncErrorOverlay, ExplanationsByErrorNumber)
{
    EXPECT_EQ (SyncErrorOverlay::explain (1), "Windows did not report a Documents folder for this account.");
    EXPECT_EQ (SyncErrorOverlay::explain (3), SyncErrorOverlay::explain (4));
    EXPECT_EQ (SyncErrorOverlay::explain (3), "The installed factory content is unreadable. Reinstalling the plug-in should repair it.");
    EXPECT_EQ (SyncErrorOverlay::explain (5), "Your older presets could not be backed up, so they were left untouched.");
    EXPECT_EQ (SyncErrorOverlay::explain (6), "A file could not be copied. Another program may have it open.");
    EXPECT_EQ (SyncErrorOverlay::explain (7), "Presets were installed, but the update marker could not be saved.");

    // Unknown numbers leave the line empty; the rest stays.
    for (int number : { 0, 8, -1, 99 })
    {
        FactorySyncResult failure;
        failure.state = FactorySyncResult::failed;
        failure.errorNumber = number;
        const auto lines = SyncErrorOverlay::buildLines (failure);
        ASSERT_EQ (lines.size(), 7);
        EXPECT_EQ (lines[1], "");
    }
}

TEST_F (SyncOverlay, OkIsRememberedAcrossEditorsUntilAnotherPayloadFails)
{
    setSyncResult (*processor, scenario.unwritableRoot ("4.0"));

    {
        auto editor = openBuiltEditor (*processor);
        tick (*editor);
        ASSERT_TRUE (overlayShown (*editor));
        pressOk (*editor);

        EXPECT_EQ (acknowledged (*processor), "CV-SYNC-002@4.0");
        tick (*editor);
        EXPECT_FALSE (overlayShown (*editor));
    }

    // A new editor, and another instance sharing the settings.
    {
        auto editor = openBuiltEditor (*processor);
        tick (*editor);
        EXPECT_EQ (editor->syncErrorOverlay, nullptr);

        auto other = makeProcessor();
        setSyncResult (*other, scenario.unwritableRoot ("4.0"));
        auto otherEditor = openBuiltEditor (*other);
        tick (*otherEditor);
        EXPECT_EQ (otherEditor->syncErrorOverlay, nullptr);
    }

    // The next payload fails the same way: a new key, shown again.
    setSyncResult (*processor, scenario.unwritableRoot ("4.1"));
    auto editor = openBuiltEditor (*processor);
    tick (*editor);
    ASSERT_TRUE (overlayShown (*editor));
    EXPECT_EQ (editor->shownSyncErrorKey, "CV-SYNC-002@4.1");
    pressOk (*editor);
    EXPECT_EQ (acknowledged (*processor), "CV-SYNC-002@4.1");
}

// A failure that replaces the one on screen: OK acknowledges the one the
// user saw, not the first.
TEST_F (SyncOverlay, OkAcknowledgesTheFailureOnScreen)
{

    auto editor = openBuiltEditor (*processor);
    setSyncResult (*processor, scenario.unwritableRoot ("4.0"));
    tick (*editor);
    auto* overlay = editor->syncErrorOverlay.get();

    // The copy fails next (a file where a folder is to go): error 6.
    scenario.layout.root.deleteFile();
    testsupport::writeFile (scenario.layout.staging.getChildFile ("Presets/Sub/A.crv"), "a");
    testsupport::writeFile (scenario.layout.root.getChildFile ("Sub"), "in the way");
    scenario.layout.staging.getChildFile ("payload.json")
        .replaceWithText (R"({"folder_name": "Zestrel", "payload_version": "4.2", "payload": [{"path": "Presets/Sub/A.crv"}]})");
    const auto second = scenario.run();
    ASSERT_EQ (second.state, FactorySyncResult::failed);
    ASSERT_EQ (second.errorNumber, 6);

    setSyncResult (*processor, second);
    tick (*editor);
    EXPECT_EQ (editor->syncErrorOverlay.get(), overlay);
    EXPECT_EQ (overlay->lines[3], "Support code: " + getSyncSupportCode (second.errorNumber));

    pressOk (*editor);
    EXPECT_EQ (acknowledged (*processor), getSyncSupportCode (second.errorNumber) + "@4.2");
}

TEST_F (SyncOverlay, NothingForSyncsThatDidNotFail)
{
    auto editor = openBuiltEditor (*processor);

    scenario.stagePayload ("5.0");
    const auto synced = scenario.run();
    const auto upToDate = scenario.run();
    scenario.layout.staging.deleteRecursively();
    const auto skipped = scenario.run();

    ASSERT_EQ (synced.state, FactorySyncResult::synced);
    ASSERT_EQ (upToDate.state, FactorySyncResult::upToDate);
    ASSERT_EQ (skipped.state, FactorySyncResult::skipped);

    for (const auto& result : { synced, upToDate, skipped, FactorySyncResult() })
    {
        setSyncResult (*processor, result);
        tick (*editor);
        EXPECT_EQ (editor->syncErrorOverlay, nullptr) << FactorySyncResult::getStateText (result.state);
    }
}

TEST_F (SyncOverlay, ReportCarriesTheFieldsAndTheLastCharactersOfTheLog)
{
    const auto failure = scenario.unwritableRoot ("4.0");
    const juce::File log (failure.logFile);
    ASSERT_TRUE (log.existsAsFile());

    auto editor = openBuiltEditor (*processor);
    setSyncResult (*processor, failure);
    tick (*editor);
    ASSERT_TRUE (overlayShown (*editor));

    const auto header = "Corvell Audio preset sync report\n"
                        "support code: CV-SYNC-002\n"
                        "step: probe\n"
                        "path: " + scenario.layout.root.getFullPathName() + "\n"
                        "system error: " + failure.systemError + "\n"
                        "detail: cannot create files in the preset folder\n"
                        "payload version: 4.0\n"
                        "log file: " + failure.logFile;

    ClipboardCapture clipboard;
    editor->syncErrorOverlay->copyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return clipboard.copies.size() == 1; }, 5000));
    EXPECT_EQ (clipboard.copies[0], header + "\nlog tail:\n" + log.loadFileAsString());

    // 10,000 characters, many of them more than one byte: the last 4,000
    // characters.
    juce::String longText;

    for (int i = 0; i < 10000; ++i)
        longText += juce::String::charToString ((juce::juce_wchar) (i % 3 == 0 ? 0x00e9 : (i % 3 == 1 ? 0x2192 : 'a' + i % 26)));

    ASSERT_EQ (longText.length(), 10000);
    ASSERT_TRUE (log.replaceWithText (longText, false, false, nullptr));
    const auto report = SyncErrorOverlay::buildReport (failure);
    EXPECT_TRUE (report.endsWith ("\nlog tail:\n" + longText.substring (6000)));
    EXPECT_EQ (report, header + "\nlog tail:\n" + longText.substring (6000));

    // No file, or a folder by that name: no tail at all.
    log.deleteFile();
    EXPECT_EQ (SyncErrorOverlay::buildReport (failure), header);
    log.createDirectory();
    EXPECT_EQ (SyncErrorOverlay::buildReport (failure), header);
    log.deleteRecursively();

    // A file that cannot be read: the tail's line with nothing after it.
    if (::geteuid() != 0)
    {
        log.replaceWithText ("secret");
        log.setReadOnly (true);
        ASSERT_EQ (::chmod (log.getFullPathName().toRawUTF8(), 0), 0);
        EXPECT_EQ (SyncErrorOverlay::buildReport (failure), header + "\nlog tail:\n");
        ::chmod (log.getFullPathName().toRawUTF8(), 0600);
    }

    // Every field line is there even when empty.
    FactorySyncResult bare;
    bare.errorNumber = 3;
    EXPECT_EQ (SyncErrorOverlay::buildReport (bare), "Corvell Audio preset sync report\nsupport code: CV-SYNC-003\nstep: \npath: \n"
                                                     "system error: \ndetail: \npayload version: \nlog file: ");
}

TEST (SyncErrorOverlay, LayoutFollowsTheScale)
{
    struct Case
    {
        float scale;
        int width, height;
        juce::Rectangle<int> panel, title, text, copy, ok;
    };

    const Case cases[] = {
        { 1.0f, 767, 952, { 143, 326, 480, 300 }, { 143, 326, 480, 24 }, { 167, 368, 432, 204 },
          { 267, 594, 110, 20 }, { 389, 594, 110, 20 } },
        { 2.0f, 1534, 1904, { 287, 652, 960, 600 }, { 287, 652, 960, 48 }, { 335, 736, 864, 408 },
          { 535, 1188, 220, 40 }, { 779, 1188, 220, 40 } },
        // Smaller than the panel: the panel overhangs, nothing negative.
        { 1.0f, 300, 200, { -90, -50, 480, 300 }, { -90, -50, 480, 24 }, { -66, -8, 432, 204 },
          { 34, 218, 110, 20 }, { 156, 218, 110, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        auto scale = uitest::makeUiScale (c.scale);
        SyncErrorOverlay overlay (scale.get());
        overlay.setSize (c.width, c.height);

        EXPECT_EQ (overlay.panelBounds, c.panel);
        EXPECT_EQ (overlay.titleBounds, c.title);
        EXPECT_EQ (overlay.titleLabel.getBounds(), c.title);
        EXPECT_EQ (overlay.textBounds, c.text);
        EXPECT_EQ (overlay.copyButton.getBounds(), c.copy);
        EXPECT_EQ (overlay.okButton.getBounds(), c.ok);
    }

    SyncErrorOverlay overlay (nullptr);
    EXPECT_EQ (overlay.titleLabel.getText(), "PRESET INSTALL PROBLEM");
    EXPECT_EQ (overlay.titleLabel.getName(), "TITLE");
    EXPECT_EQ (overlay.copyButton.getButtonText(), "COPY DETAILS");
    EXPECT_EQ (overlay.okButton.getButtonText(), "OK");
    EXPECT_FALSE (overlay.okButton.getWantsKeyboardFocus());
}

// The overlay painted over the editor in each scheme: the dimmed editor
// around the panel, the panel in the background colour, the title strip a
// fifth of the way to the foreground, text in the foreground colour.
TEST_F (SyncOverlay, PaintsThePanelInTheSchemesColours)
{
    setSyncResult (*processor, scenario.unwritableRoot ("4.0"));

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        SCOPED_TRACE (scheme);
        setReal (*processor, "colorscheme", (float) scheme);
        auto editor = openBuiltEditor (*processor);
        tick (*editor);
        ASSERT_TRUE (overlayShown (*editor));

        const auto& theme = editor->lookAndFeel->currentColours;
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

        // Outside the panel: the page under black at alpha 0xcc.
        const auto dimmed = theme.background.overlaidWith (juce::Colour (0xcc000000u));
        // (Where the main page shows its own background: below the header's
        // rule, above the control page.)
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (400, 82), dimmed, 1));
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (740, 84), dimmed, 1));

        // The panel below the text and between the buttons' rows.
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (150, 620), theme.background));
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (150, 330), theme.background.interpolatedWith (theme.foreground, 0.2f)));

        // The first line is written in the foreground colour.
        const auto ink = controltest::mostDifferentPixel (image, { 167, 368, 432, 16 }, theme.background);
        EXPECT_TRUE (uitest::nearColour (ink, theme.foreground, 40));
    }
}
