#include "libvq/assistant/DatasetEngineFixture.h"
#include "libvq/VqUiTestSupport.h"
#include "libvq/assistant/DatasetPagesWindow.h"
#include "libvq/dataset/DatasetComponent.h"
#include "libvq/ui/VqLookAndFeel.h"

#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

// The dataset builder's pages in a real window on a private X server, over
// the engine, the real plug-in as its host and the fake service, driven by
// real pointer clicks and key presses: the table filled with the plug-in's
// presets, a name typed, the examples made, the upload's id copied. Each
// step page is saved as a PNG for a person to look at.
namespace
{
using vq::VqLookAndFeel;

using Window = datasettest::DatasetPagesWindow;

class DatasetPagesGui : public datasettest::PluginEngineTest<testsupport::ProcessorClient>
{
public:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();
        // Input goes to the private server, so it is opened after it.
        inputDevice = std::make_unique<guitest::XTestInput>();
        PluginEngineTest::SetUp();
    }

    guitest::XTestInput& input() { return *inputDevice; }

    void click (juce::Component& window, juce::Component& target)
    {
        input().moveTo (target, target.getLocalBounds().getCentre().toFloat());
        input().press (guitest::XTestInput::left);
        input().release (guitest::XTestInput::left);
        guitest::waitForInput (window, [] { return true; });
    }

    // The window as the screen shows it, once it shows what it paints.
    void shoot (juce::Component& window, const juce::String& name)
    {
        juce::Image screen;
        const bool drawn = guitest::waitFor ([&]
        {
            const auto painted = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            screen = guitest::grabScreen (window.getScreenBounds());

            if (! screen.isValid() || screen.getBounds() != painted.getBounds())
                return false;

            for (int y = 0; y < screen.getHeight(); y += 7)
                for (int x = 0; x < screen.getWidth(); x += 7)
                    if (screen.getPixelAt (x, y).getARGB() != painted.getPixelAt (x, y).withAlpha (1.0f).getARGB())
                        return false;

            return true;
        });
        EXPECT_TRUE (drawn) << name;
        const auto folder = juce::File (CORVELL_SCREENSHOT_DIR);
        folder.createDirectory();
        EXPECT_TRUE (guitest::savePng (screen, folder.getChildFile ("dataset-" + name + ".png")));
    }

    std::unique_ptr<guitest::XTestInput> inputDevice;
};

TEST_F (DatasetPagesGui, ThePluginsPresetsBecomeAnUploadedDatasetWhoseIdIsCopied)
{
    ASSERT_TRUE (input().isAvailable());
    VqLookAndFeel lookAndFeel;
    vq::DatasetComponent pages (builder());
    Window window (lookAndFeel, pages);
    ASSERT_TRUE (guitest::waitFor ([&window] { return window.isShowing(); }));

    // The table: the plug-in's twelve presets, all chosen.
    auto& content = pages.contentPage;
    ASSERT_EQ (content.presetComponents.size(), (size_t) presetCount);
    EXPECT_EQ (content.titleLabel.getText(), "[1/4]: Select presets (12 selected)");
    for (auto& row : content.presetComponents)
        EXPECT_TRUE (vquitest::showsWholeText (row->authorLabel)) << row->authorLabel.getText();
    shoot (window, "content");

    // A real click on the NAME title sorts by name.
    click (window, *content.header.sortFields[1]);
    ASSERT_TRUE (guitest::waitFor ([&] { return content.header.sortFields[1]->sortState == 1; }));

    click (window, content.nextButton);
    ASSERT_TRUE (guitest::waitFor ([&] { return pages.infoPage.isVisible(); }));

    auto& info = pages.infoPage;
    click (window, info.nameEditor);
    ASSERT_TRUE (guitest::waitFor ([&] { return info.nameEditor.hasKeyboardFocus (true); }));
    input().type ("bus set");
    ASSERT_TRUE (guitest::waitFor ([&] { return builder().infoModel->name == "bus set"; })) << builder().infoModel->name;
    ASSERT_TRUE (guitest::waitFor ([&] { return info.nameCounterLabel.getText() == "25"; }));
    shoot (window, "info");

    click (window, info.nextButton);
    ASSERT_TRUE (guitest::waitFor ([&] { return pages.generatePage.isVisible(); }));
    auto& generate = pages.generatePage;
    ASSERT_TRUE (guitest::waitFor ([&] { return ! builder().generateModel->generating; }));
    ASSERT_TRUE (guitest::waitFor ([&] { return generate.resultLabels.size() == (size_t) presetCount + 1; }));
    EXPECT_EQ (generate.resultLabels.back()->getText(), "ALL EXAMPLES GENERATED SUCCESSFULLY");
    EXPECT_TRUE (generate.uploadButton.isEnabled());
    shoot (window, "generate");

    // A failing upload first, then RETRY against a working service.
    service.setRoute ("POST /products/zstl/datasets", vqtest::members ({ { "status", 500 }, { "json", vqtest::members ({ { "message", "unavailable" } }) } }));
    click (window, generate.uploadButton);
    auto& upload = pages.uploadPage;
    ASSERT_TRUE (guitest::waitFor ([&] { return upload.isVisible() && builder().uploadModel->error.isNotEmpty(); }));
    EXPECT_TRUE (upload.statusLabel.getText().startsWith ("Error:"));
    EXPECT_TRUE (upload.retryButton.isVisible());
    shoot (window, "upload-failed");

    service.setRoute ("POST /products/zstl/datasets", vqtest::members ({ { "service", "assistant" } }));
    click (window, upload.retryButton);
    ASSERT_TRUE (guitest::waitFor ([&] { return builder().uploadModel->datasetId.isNotEmpty() && upload.doneButton.isVisible(); }));
    const auto id = builder().uploadModel->datasetId;
    EXPECT_EQ (upload.datasetIdLabel.getText(), id);
    shoot (window, "upload");

    click (window, upload.copyButton);
    ASSERT_TRUE (guitest::waitFor ([&] { return upload.datasetIdLabel.getText() == "COPIED"; }));
    EXPECT_TRUE (vquitest::showsWholeText (upload.datasetIdLabel));
    EXPECT_EQ (guitest::readClipboard ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }), id);
    shoot (window, "copied");

    click (window, upload.doneButton);
    ASSERT_TRUE (guitest::waitFor ([&] { return pages.contentPage.isVisible(); }));
}
} // namespace
