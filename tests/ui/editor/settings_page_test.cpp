// The settings page: its rows and their layout at scales 1 and 2 and on
// small pages, the navigation component, what SHOW, REVEAL and RUN hand on
// or start, and SAVE writing the default a new processor starts from, or
// saying so when it cannot.

#include "PageTestSupport.h"

#include "platform/ProductFolders.h"
#include "processor/ZestrelVersion.h"
#include "ui/controls/CorvellLookAndFeel.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace
{
// An expected place for one component. The bounds are relative to the component's parent, so a
// row's numbers count from the top left of its section, not of the page.
struct Placed
{
    juce::Component* component;
    juce::Rectangle<int> bounds;
};

// Compares every piece even after a mismatch, so one run lists all that moved. A failure is
// reported at the line inside this helper, so the component's name has to tell which entry it was.
void expectPlaced (std::initializer_list<Placed> pieces)
{
    for (const auto& piece : pieces)
        EXPECT_EQ (piece.component->getBounds(), piece.bounds) << piece.component->getName();
}

// The settings page of a built editor, laid out on a page of the given size.
ZestrelSettingsPage& laidOut (BuiltEditor& built, int width, int height)
{
    // The page belongs to `built`, so the returned reference must not outlive it. JUCE calls
    // resized() only when the size really changes, which is what makes the page lay itself out
    // here.
    auto& page = built.settings();
    page.setBounds (0, 0, width, height);
    return page;
}
} // namespace

// Checks what the page holds right after construction: texts, alignment, parameter bindings and
// stacking order. Nothing is clicked or laid out by the test, so positions are left to the layout
// tests below.
TEST (SettingsPage, RowsTextsAndControls)
{
    BuiltEditor built;
    auto& page = built.settings();
    auto& processor = *built.processor;
    auto& info = page.infoSection;
    auto& graphics = page.graphicsSection;
    auto& presets = page.presetsSection;

    EXPECT_FALSE (page.shouldShowPresetBar());
    EXPECT_EQ (page.getNavigationComponent(), &page.navComponent);
    EXPECT_EQ (page.navComponent.titleLabel.getText(), "SETTINGS");
    EXPECT_EQ (page.navComponent.titleLabel.getJustificationType(), juce::Justification (juce::Justification::centred));

    // A label and the fixed text it must show. The update row's status label has no entry in the
    // table, since its text depends on the version check, and the version label is checked
    // separately because it is centred.
    struct Row
    {
        CorvellLabel* label;
        const char* text;
    };

    const Row rows[] = {
        { &info.header, "Info" }, { &info.installedVersionLabel, "Installed version:" }, { &info.userGuideLabel, "User Guide" },
        { &info.tutorialLabel, "Tutorial" }, { &graphics.header, "Graphics" }, { &graphics.showMetersLabel, "Show meters" },
        { &graphics.brightnessLabel, "Brightness" }, { &graphics.openGLLabel, "OpenGL graphics rendering" },
        { &graphics.colourSchemeLabel, "Color scheme" }, { &presets.header, "Presets" },
        { &presets.presetsFolderLabel, "Presets folder" }, { &presets.defaultSettingsLabel, "Default settings" },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.label->getText(), row.text);

        // Section headers are recognised by their class and checked for their dimmed alpha, the
        // plain labels for their alignment. JUCE keeps alpha in 8 bits, so 0.85 comes back as
        // 217/255, about 0.851; the tolerance of half a step allows for that.
        if (dynamic_cast<CorvellSectionHeader*> (row.label) != nullptr)
            EXPECT_NEAR (row.label->getAlpha(), 0.85f, 0.5f / 255.0f) << row.text;
        else
            EXPECT_EQ (row.label->getJustificationType(), juce::Justification (juce::Justification::centredLeft)) << row.text;
    }

    EXPECT_EQ (info.versionLabel.getText(), juce::String ("v") + ZestrelVersion::text);
    EXPECT_EQ (info.versionLabel.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (info.logo.getTooltip(), PluginInfoComponent::productDescription());

    EXPECT_EQ (info.userGuideButton.getButtonText(), "SHOW");
    EXPECT_EQ (info.tutorialButton.getButtonText(), "RUN");
    // The tutorial button's text is one size larger than that of the guide button, so a shared
    // font height for the two would fail here.
    EXPECT_EQ (info.tutorialButton.fontHeight, 13.0f);
    EXPECT_EQ (info.userGuideButton.fontHeight, 12.0f);
    EXPECT_EQ (presets.revealButton.getButtonText(), "REVEAL");
    EXPECT_EQ (presets.saveDefaultButton.getButtonText(), "SAVE");

    // The graphics controls, bound to their parameters.
    EXPECT_EQ (graphics.showMetersButton.parameter, processor.showMetersParameter);
    // The bindings are compared as pointers: each control has to hold the processor's own
    // parameter object, not one with an equal value.
    EXPECT_EQ (graphics.openGLButton.parameter, processor.useOpenGLParameter);
    EXPECT_EQ (graphics.brightnessKnob.parameter, processor.meterBrightnessParameter);
    EXPECT_EQ (graphics.colourSchemeBox.parameter, processor.colourSchemeParameter);
    EXPECT_EQ (graphics.brightnessKnob.decimals, 0);
    EXPECT_EQ (graphics.colourSchemeBox.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (graphics.showMetersButton.midiLearn, nullptr);
    EXPECT_EQ (graphics.openGLButton.midiLearn, nullptr);
    EXPECT_EQ (graphics.showMetersButton.baseTooltip,
               "Render Plug-in Using OpenGL and add Meters (UI MUST BE CLOSED AND OPENED AGAIN TO CHANGE RENDERING ENGINE)");

    for (auto* toggle : { &graphics.showMetersButton, &graphics.openGLButton })
    {
        // The button text is what the toggle shows when on; the text for off is kept in a separate
        // member.
        EXPECT_EQ (toggle->getButtonText(), "ON");
        EXPECT_EQ (toggle->offText, "OFF");
    }

    // Each control lies above its label.
    for (auto [label, control] : { std::pair<juce::Component*, juce::Component*> { &graphics.showMetersLabel, &graphics.showMetersButton },
                                   { &graphics.colourSchemeLabel, &graphics.colourSchemeBox },
                                   { &presets.defaultSettingsLabel, &presets.saveDefaultButton } })
        EXPECT_LT (label->getParentComponent()->getIndexOfChildComponent (label),
                   control->getParentComponent()->getIndexOfChildComponent (control));
}

// Pins the layout of a 767 by 920 page to the pixel. A deliberate change of a gap, row height or
// width has to be carried over to these numbers and to those at scale 2.
TEST (SettingsPage, LayoutAtScaleOne)
{
    BuiltEditor built;
    auto& page = laidOut (built, 767, 920);
    auto& info = page.infoSection;
    auto& graphics = page.graphicsSection;
    auto& presets = page.presetsSection;

    // The sections span the page and are 24 apart: info ends at 28 + 230 = 258 and graphics starts
    // at 282, graphics ends at 462 and presets starts at 486.
    expectPlaced ({ { &info, { 0, 28, 767, 230 } }, { &graphics, { 0, 282, 767, 180 } }, { &presets, { 0, 486, 767, 108 } } });

    // A header leaves 16 on either side of its section: 767 - 2 * 16 = 735.
    for (auto* header : { &info.header, &graphics.header, &presets.header })
        EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (16, 0, 735, 20));

    // Rows are centred: (767 - 401) / 2 = 183. A label spans its whole row, up to 183 + 401 = 584,
    // and the control covers the last 130 of it, from 454. Because the two overlap, the control
    // has to be in front of the label, which the test above checks by child index. Rows are 30
    // apart in the info section and 36 apart in the other two.
    expectPlaced ({
        { &info.logo, { 308, 30, 151, 40 } },
        { &info.installedVersionLabel, { 183, 80, 401, 20 } }, { &info.versionLabel, { 454, 80, 130, 20 } },
        { &info.updateStatusLabel, { 183, 110, 401, 20 } }, { &info.updateButton, { 454, 110, 130, 20 } },
        { &info.userGuideLabel, { 183, 140, 401, 20 } }, { &info.userGuideButton, { 454, 140, 130, 20 } },
        { &info.tutorialLabel, { 183, 170, 401, 20 } }, { &info.tutorialButton, { 454, 170, 130, 20 } },

        { &graphics.showMetersLabel, { 183, 36, 401, 20 } }, { &graphics.showMetersButton, { 454, 36, 130, 20 } },
        // The knob is 22 high, centred on its 20-pixel row: 1 above it.
        { &graphics.brightnessLabel, { 183, 72, 401, 20 } }, { &graphics.brightnessKnob, { 454, 71, 130, 22 } },
        { &graphics.openGLLabel, { 183, 108, 401, 20 } }, { &graphics.openGLButton, { 454, 108, 130, 20 } },
        { &graphics.colourSchemeLabel, { 183, 144, 401, 20 } }, { &graphics.colourSchemeBox, { 454, 144, 130, 20 } },

        { &presets.presetsFolderLabel, { 183, 36, 401, 20 } }, { &presets.revealButton, { 454, 36, 130, 20 } },
        { &presets.defaultSettingsLabel, { 183, 72, 401, 20 } }, { &presets.saveDefaultButton, { 454, 72, 130, 20 } },
    });

    // The navigation component: the title over the bar's width in an
    // 18-pixel band, the exit button at its right end, 4 from the edge.
    auto& nav = page.navComponent;
    // A bar 32 high leaves (32 - 18) / 2 = 7 above the 18-pixel band, and the exit button starts
    // at 767 - 4 - 18 = 745.
    nav.setBounds (0, 0, 767, 32);
    EXPECT_EQ (nav.titleLabel.getBounds(), juce::Rectangle<int> (0, 7, 767, 18));
    EXPECT_EQ (nav.exitButton.getBounds(), juce::Rectangle<int> (745, 7, 18, 18));

    // The page keeps its navigation component where the bar put it.
    nav.setBounds (3, 4, 100, 32);
    // The page's new width triggers its layout, which leaves the navigation component's corner at
    // (3, 4) but gives it the page's width of 500 and a height of 20.
    page.setBounds (0, 0, 500, 920);
    EXPECT_EQ (nav.getBounds(), juce::Rectangle<int> (3, 4, 500, 20));
}

// Repeats the main positions at scale 2, then runs through sizes far too small for the content at
// three scales, where the layout has to shrink or clip its pieces.
TEST (SettingsPage, LayoutAtScaleTwoAndOnSmallPages)
{
    BuiltEditor built (2.0f);
    auto& page = laidOut (built, 1534, 1840);
    auto& info = page.infoSection;
    auto& graphics = page.graphicsSection;
    auto& presets = page.presetsSection;

    // Gaps and heights double; the top offset of 16 does not.
    expectPlaced ({ { &info, { 0, 40, 1534, 460 } }, { &graphics, { 0, 548, 1534, 360 } }, { &presets, { 0, 956, 1534, 216 } } });
    // The row is 800 wide here and not 802, as it is fitted to an even page width: (1534 - 800) /
    // 2 = 367, ending at 1167, where the controls end too (907 + 260). The knob, 44 high on a
    // 40-pixel row at 144, starts 2 above it, at 142.
    expectPlaced ({
        { &info.header, { 32, 0, 1470, 40 } }, { &info.logo, { 617, 60, 300, 80 } },
        { &info.installedVersionLabel, { 367, 160, 800, 40 } }, { &info.versionLabel, { 907, 160, 260, 40 } },
        { &info.tutorialButton, { 907, 340, 260, 40 } },
        { &graphics.brightnessKnob, { 907, 142, 260, 44 } }, { &graphics.colourSchemeBox, { 907, 288, 260, 40 } },
        { &presets.saveDefaultButton, { 907, 144, 260, 40 } },
    });

    // Small pages: the sections stay within the page, and nothing in the
    // info and presets sections leaves its section.
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        // Only the parameter's value is written; the new scale shows in the layout once the page
        // is next resized. The last size in the list differs from the first, so the first
        // setBounds of each scale does resize it.
        built.processor->uiScaleParameter->value = scale;

        for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (30, 15), juce::Point<int> (120, 300),
                                 juce::Point<int> (767, 100), juce::Point<int> (200, 920) })
        {
            SCOPED_TRACE (juce::String (scale) + " " + size.toString());
            page.setBounds (0, 0, size.x, size.y);
            EXPECT_TRUE (childrenFitInside (page));
            EXPECT_TRUE (childrenFitInside (info));
            EXPECT_TRUE (childrenFitInside (presets));

            // Graphics controls keep their width, centred on a narrow row.
            const int controlWidth = (int) (130.0f * scale);
            // The width follows the scale alone: 65, 130 or 260, even on a page 1 pixel wide. A
            // graphics control can therefore reach beyond its section, which is why that section
            // is not among those checked for fitting and only its label's right edge is.
            EXPECT_EQ (graphics.openGLButton.getWidth(), controlWidth);
            EXPECT_LE (graphics.openGLLabel.getRight(), graphics.getWidth());
        }
    }

    // A page of no size lays nothing out.
    const auto before = info.getBounds();
    // The info section still has its layout from the last round, 200 by 920 at scale 2. The size
    // changes here, so resized() does run and has to leave the sections alone.
    page.setBounds (0, 0, 0, 500);
    EXPECT_EQ (info.getBounds(), before);
}

TEST (SettingsPage, ShowAndRevealHandOnlyPathsToTheLauncher)
{
    BuiltEditor built;
    auto& page = built.settings();
    auto& processor = *built.processor;
    RecordingLauncher launcher;

    // No guide installed: nothing opens.
    const auto guide = ProductFolders::getProductFolder (processor.productName).getChildFile ("Zestrel User Guide.pdf");
    // The click below proves something only if the guide is absent, so a copy already in the
    // product folder stops the test.
    ASSERT_FALSE (guide.exists());
    page.buttonClicked (&page.infoSection.userGuideButton);
    EXPECT_TRUE (launcher.calls.empty());

    // The guide, and the preset folder, each as one argument: spaces and
    // all, no shell between.
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4\n"));
    // The file appeared after the page was built, so the page has to look for it at the moment of
    // the click.
    page.buttonClicked (&page.infoSection.userGuideButton);
    page.buttonClicked (&page.presetsSection.revealButton);

    // An assertion that stops the test, because the lines below index both calls.
    ASSERT_EQ (launcher.calls.size(), 2u);
    EXPECT_EQ (launcher.calls[0], openerCall (guide.getFullPathName()));
    // Guards the test's own premise: without a space in the path, the comparison above would not
    // show that such a path stays one argument.
    EXPECT_TRUE (guide.getFullPathName().containsChar (' '));
    EXPECT_EQ (launcher.calls[1], openerCall (processor.presetManager->presetRoot.getFullPathName()));
}

TEST (SettingsPage, ShowAndRevealSaySoWhenTheOpenerCannotStart)
{
    BuiltEditor built;
    auto& page = built.settings();
    RecordingLauncher launcher;
    // Makes every launch fail; the launcher still records the attempts, as the count further down
    // shows.
    launcher.opens = false;

    const auto guide = ProductFolders::getProductFolder (built.processor->productName).getChildFile ("Zestrel User Guide.pdf");
    ASSERT_TRUE (guide.replaceWithText ("%PDF-1.4\n"));

    // The casts give both entries the type juce::Button*, so the braced list has a single element
    // type whatever the classes of the two buttons are.
    for (auto* button : { static_cast<juce::Button*> (&page.infoSection.userGuideButton),
                          static_cast<juce::Button*> (&page.presetsSection.revealButton) })
    {
        page.buttonClicked (button);
        EXPECT_TRUE (page.warningBox.isShown()) << button->getButtonText();
        EXPECT_EQ (page.warningBox.title, ZestrelSettingsPage::openFailedTitle);
        EXPECT_EQ (page.warningBox.message, ZestrelSettingsPage::openFailedMessage);
        // triggerClick() only posts the click, so the message loop has to run before the box goes.
        // Waiting for that also keeps a box left from the first button from passing as the second
        // one's.
        page.warningBox.okButton.triggerClick();
        EXPECT_TRUE (controltest::pumpUntil ([&] { return ! page.warningBox.isShown(); }));
    }

    EXPECT_EQ (launcher.calls.size(), 2u);

    // An opener that starts says nothing.
    launcher.opens = true;
    page.buttonClicked (&page.presetsSection.revealButton);
    EXPECT_FALSE (page.warningBox.isShown());
    guide.deleteFile();
}

TEST (SettingsPage, RunStartsTheTutorialOnTheMainPageEvenWhenSeen)
{
    BuiltEditor built;
    auto& editor = *built.editor;
    auto& main = built.main();
    auto& settings = built.settings();
    // The tutorial counts as seen and is not running, so an overlay that appears later can only
    // come from RUN.
    ASSERT_TRUE (built.processor->settings.getBoolValue (ZestrelMainPage::hasSeenTutorialKey, false));
    ASSERT_EQ (main.tutorial.overlay, nullptr);

    editor.setCurrentPage (&settings);
    ASSERT_EQ (editor.currentPage, &settings);
    // RUN leaves the settings page for the main page, which starts the tutorial at its first step.
    // All of it happens within this call, as the checks follow without running the message loop.
    settings.buttonClicked (&settings.infoSection.tutorialButton);

    EXPECT_EQ (editor.currentPage, &main);
    ASSERT_NE (main.tutorial.overlay, nullptr);
    EXPECT_EQ (main.tutorial.currentStep, 0);
    // The fallback is true, so a false result means the request was stored and then cleared, not
    // merely that the key is missing.
    EXPECT_FALSE (built.processor->transientProperties.getBoolValue (ZestrelMainPage::shouldRunTutorialKey, true));

    // Taken once: leaving through the exit button starts nothing more.
    main.tutorial.stop (true);
    editor.setCurrentPage (&settings);
    settings.buttonClicked (&settings.navComponent.exitButton);
    EXPECT_EQ (editor.currentPage, &main);
    EXPECT_EQ (main.tutorial.overlay, nullptr);
    // A missing overlay alone would not rule out a start that is still waiting to happen.
    EXPECT_FALSE (main.tutorial.startPending);
}

TEST (SettingsPage, SaveWritesTheDefaultOrSaysItCouldNot)
{
    const auto root = ProductFolders::getPresetRoot ("Zestrel");
    // A sibling of the preset folder, where the real folder waits while a plain file takes its
    // place.
    const auto aside = root.getSiblingFile ("Presets aside");

    {
        BuiltEditor built;
        auto& page = built.settings();
        auto& store = *built.processor->presetManager;

        // A save that works stays silent.
        setReal (*built.processor, "mix", 40.0f);
        page.buttonClicked (&page.presetsSection.saveDefaultButton);
        EXPECT_FALSE (page.warningBox.isShown());
        const auto saved = store.defaultPreset;
        // Without a default here, the later comparison could pass with null on both sides.
        ASSERT_NE (saved, nullptr);

        // A plain file where the preset folder should be: the save fails,
        // the page says so, the store keeps the default it had.
        setReal (*built.processor, "mix", 70.0f);
        // The mix is now 70, unlike the saved 40, so a save that got through after all would show
        // at the end of the test. The real folder, with the saved default in it, is moved away
        // before the plain file takes its path.
        ASSERT_TRUE (root.moveFileTo (aside));
        ASSERT_TRUE (root.replaceWithText ("not a folder"));

        page.buttonClicked (&page.presetsSection.saveDefaultButton);
        EXPECT_TRUE (page.warningBox.isShown());
        EXPECT_EQ (page.warningBox.getParentComponent(), &page);
        EXPECT_EQ (page.warningBox.title, ZestrelSettingsPage::saveFailedTitle);
        EXPECT_EQ (page.warningBox.message, ZestrelSettingsPage::saveFailedMessage);
        // Compares the object, not its contents: a store that had swapped in a new default, even
        // an equal one, would fail.
        EXPECT_EQ (store.defaultPreset, saved);

        // The box covers the page, also when the page changes size.
        EXPECT_EQ (page.warningBox.getBounds(), page.getLocalBounds());
        page.setSize (600, 700);
        EXPECT_EQ (page.warningBox.getBounds(), juce::Rectangle<int> (0, 0, 600, 700));

        // OK takes it away.
        page.warningBox.okButton.triggerClick();
        EXPECT_TRUE (controltest::pumpUntil ([&] { return ! page.warningBox.isShown(); }));

        // The real folder has to be back before the next processor is made, since the default
        // saved with 40 lies in it.
        ASSERT_TRUE (root.deleteFile());
        ASSERT_TRUE (aside.moveFileTo (root));
    }

    // The next instance starts from the default that was saved.
    ZestrelProcessor next;
    // Reads 40 from the save that worked; 70 would mean the failed save had left a trace.
    EXPECT_FLOAT_EQ (processortest::getReal (next, "mix"), 40.0f);
}
