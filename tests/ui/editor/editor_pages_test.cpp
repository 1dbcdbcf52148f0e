// Pages in the editor shell: the order in which pages hear that they are
// shown and hidden, the navigation bar's layout, colour schemes reaching
// pages, the shared tool-tip window, and the host's questions about
// controls.

#include "EditorTestSupport.h"

#include "processor/ProcessorIdentifiers.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellPageHost.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/ParameterRadioButton.h"
#include "ui/controls/ParameterSlider.h"
#include "ui/controls/ParameterToggleButton.h"
#include "ui/editor/CorvellResizableCornerComponent.h"
#include "ui/editor/ZestrelMainPage.h"
#include "ui/editor/ZestrelSettingsPage.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// What the tests expect the pages to find as background colour under the three values of
// "colorscheme" used here: 1 gives the modern one, 0 the corvell one, 2 the tandem one.
const juce::Colour modernBackground { 0xff1a1a1au };
const juce::Colour corvellBackground { 0xfffafaf7u };
const juce::Colour tandemBackground { 0xff000000u };

// A page that writes down what happens to it, with a knob whose read-out
// needs the editor's value look-and-feel.
class RecordingPage : public CorvellPage
{
public:
    // The page's part of the navigation bar, reduced to a width the test picks. A preferred width
    // of -1 asks for the whole bar; other widths are given at scale 1 and multiplied by the UI
    // scale when the bar lays the component out.
    class Nav : public NavigationComponent
    {
    public:
        explicit Nav (int width) : preferred (width) {}
        int getPreferredWidth() override { return preferred; }
        int preferred;
    };

    // One class plays the main page, the previews and the settings page, told apart by name,
    // navigation width and the preset bar flag. The timer source handed in is the editor that
    // hosts the page, and the knob is given it together with the "gainDB" parameter.
    RecordingPage (const juce::String& pageName, juce::StringArray& sharedLog, ZestrelProcessor& processor,
                   ManagedTimerSource& timers, int navWidth, bool presetBar)
        : log (sharedLog),
          nav (navWidth),
          showsPresetBar (presetBar),
          knob (processor.findCorvellParameter (processor.getParameters(), "gainDB"), &timers, processor.uiScaleParameter)
    {
        setName (pageName);
        addAndMakeVisible (knob);
    }

    bool shouldShowPresetBar() override { return showsPresetBar; }
    NavigationComponent* getNavigationComponent() override { return &nav; }

    void pageShown (CorvellPageHost* host) override
    {
        // The base class goes first here and in pageHidden, so whatever it sets off is logged
        // before the page's own "shown" or "hidden" entry.
        CorvellPage::pageShown (host);
        log.add (getName() + " shown");
    }

    void pageHidden (CorvellPageHost* host) override
    {
        CorvellPage::pageHidden (host);
        log.add (getName() + " hidden");
    }

    void lookAndFeelChanged() override
    {
        // The colour is kept as it was at the moment of the call. Comparing it later shows whether
        // the page was really told of a new scheme, which looking the colour up again could not
        // show.
        background = findColour (CorvellLookAndFeel::backgroundColourId);
        log.add (getName() + " colours");
    }

    // Held by reference and written to from the callbacks, so the log has to outlive the page.
    juce::StringArray& log;
    Nav nav;
    bool showsPresetBar;
    MiniLabelKnob knob;
    juce::Colour background;
};

// The shell with recording pages: main pages and the settings page.
class RecordingEditor : public CorvellAudioProcessorEditor<ZestrelProcessor>
{
public:
    // The base constructor has already made the tester when this body runs, but no page yet: both
    // create functions below are reached later, from a tick, when the overrides and the log are in
    // place.
    RecordingEditor (ZestrelProcessor& processorToEdit, juce::StringArray& sharedLog)
        : CorvellAudioProcessorEditor<ZestrelProcessor> (processorToEdit),
          product (processorToEdit),
          log (sharedLog)
    {
        // Both timers stop, the shell's and the OpenGL test's, so that nothing happens between two
        // statements of a test unless the test itself ticks the editor.
        stopTimer();
        tester->stopTimer();
    }

    std::unique_ptr<CorvellPage> createMainPage (bool usingOpenGL) override
    {
        log.add ("main page " + juce::String (usingOpenGL ? "with" : "without") + " OpenGL");
        // The first call finds no main page and madeMain still false, and names its page "main".
        // The two calls after the settings page find madeMain set, so their pages are named
        // "preview" whether or not mainPage has been assigned by then.
        return std::make_unique<RecordingPage> (mainPage == nullptr && ! madeMain ? "main" : "preview", log, product, *this, 10, true);
    }

    std::unique_ptr<CorvellPage> createSettingsPage() override
    {
        // The settings page is built between the main page and the two previews, which makes this
        // the point where the naming in createMainPage switches over.
        madeMain = true;
        log.add ("settings page");
        return std::make_unique<RecordingPage> ("settings", log, product, *this, -1, false);
    }

    // Both accessors follow pointers that stay null until the pages are built, so tick the editor
    // until the test has reported before calling them.
    RecordingPage& settings() { return *dynamic_cast<RecordingPage*> (navBar->presetBar.settingsPage.get()); }
    RecordingPage& main() { return *dynamic_cast<RecordingPage*> (mainPage.get()); }

    ZestrelProcessor& product;
    juce::StringArray& log;
    bool madeMain = false;
};

// The recording editor with its pages built, on a large display.
class RecordedPages : public ::testing::Test
{
protected:
    // Building the pages fills the log as well. Clearing it afterwards leaves the tests with
    // nothing but the entries their own page switches cause.
    void SetUp() override
    {
        tickUntilReported (editor);
        log.clear();
    }

    // The order of the members matters. The displays are fixed before the editor takes its size
    // from them, and since members are destroyed in reverse, the editor and its pages go before
    // the log and the processor they refer to.
    FixedDisplays displays { 2560, 1415 };
    std::unique_ptr<ZestrelProcessor> processor = makeProcessor();
    juce::StringArray log;
    RecordingEditor editor { *processor, log };
};
} // namespace

TEST (EditorPages, BuiltOnceTheTestReportsInOrderAndTheMainPageShown)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    juce::StringArray log;
    RecordingEditor editor (*processor, log);

    // Constructing the editor asks for no page; the building waits for the OpenGL test's report.
    EXPECT_TRUE (log.isEmpty());
    tickUntilReported (editor);

    // The whole log is compared, so this also proves that neither the settings page nor the
    // previews were shown or told of colours while being built.
    EXPECT_EQ (log, (juce::StringArray { "main page without OpenGL", "settings page", "main page without OpenGL",
                                         "main page without OpenGL", "main colours", "main shown" }));

    // Below the bar, under the corner.
    ASSERT_NE (editor.navBar, nullptr);
    EXPECT_EQ (editor.currentPage, editor.mainPage.get());
    EXPECT_EQ (editor.main().editor, static_cast<CorvellPageHost*> (&editor));
    // The editor is 767 x 952 at scale 1. The bar takes the top 32 pixels, which leaves 952 - 32 =
    // 920 for the page.
    EXPECT_EQ (editor.mainPage->getBounds(), juce::Rectangle<int> (0, 32, 767, 920));
    // JUCE draws children in index order, so the last index is the front: the corner stays above
    // the page that was added after it.
    EXPECT_EQ (editor.getIndexOfChildComponent (editor.resizableCorner.get()), editor.getNumChildComponents() - 1);
    EXPECT_TRUE (editor.navBar->isVisible());

    // The knob's read-out picked up the value look-and-feel when its page
    // was shown.
    EXPECT_EQ (&editor.main().knob.valueLabel.getLookAndFeel(), &editor.lookAndFeel->valueLookAndFeel);

    // The previews are never made current: they are drawn inside the
    // library and save pages.
    for (auto* preview : { editor.navBar->presetBar.libraryPreview, editor.navBar->presetBar.savePreview })
    {
        auto* page = dynamic_cast<RecordingPage*> (preview);
        // The assertion stops the test before the lines below would go through a null pointer.
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getName(), "preview");
        EXPECT_EQ (page->editor, nullptr);
        EXPECT_NE (page->getParentComponent(), static_cast<juce::Component*> (&editor));
    }
}

TEST_F (RecordedPages, ShownAndHiddenInOrderAlsoForThePageAlreadyShown)
{
    // These references stay good through all the switches below: a hidden page leaves the
    // component tree but is not deleted.
    auto& main = editor.main();
    auto& settings = editor.settings();

    // The bar asks for the settings page.
    editor.pageRequested (editor.navBar.get(), &settings);
    // The old page hears that it is hidden before the new one gets its colours, and the new one
    // has its colours before it hears that it is shown.
    EXPECT_EQ (log, (juce::StringArray { "main hidden", "settings colours", "settings shown" }));
    EXPECT_EQ (main.editor, nullptr);
    EXPECT_EQ (main.getParentComponent(), nullptr);
    EXPECT_EQ (settings.getParentComponent(), &editor);
    EXPECT_EQ (settings.editor, static_cast<CorvellPageHost*> (&editor));

    // A page that is not current cannot switch pages.
    log.clear();
    // Hiding has cleared main.editor, so the page has no host left to pass either request to.
    main.returnToMainPage();
    main.showPage (&main);
    EXPECT_TRUE (log.isEmpty());

    // The current page asks for itself again: hidden, then shown.
    settings.showPage (&settings);
    // Asking for the page already on display is not skipped: it goes through the full cycle,
    // colours included.
    EXPECT_EQ (log, (juce::StringArray { "settings hidden", "settings colours", "settings shown" }));

    // Back to the main page, from the page and from the bar.
    log.clear();
    settings.returnToMainPage();
    EXPECT_EQ (log, (juce::StringArray { "settings hidden", "main colours", "main shown" }));
    EXPECT_EQ (editor.currentPage, &main);

    log.clear();
    editor.backRequested (editor.navBar.get());
    // The same holds for the bar's back request while the main page is already current.
    EXPECT_EQ (log, (juce::StringArray { "main hidden", "main colours", "main shown" }));
}

TEST (EditorPages, SchemeBroadcastRecoloursTheCurrentPageAtOnceAndOthersWhenShown)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    // Set before the editor exists, so the first colours the main page records are already those
    // of scheme 1.
    setReal (*processor, "colorscheme", 1.0f);
    juce::StringArray log;
    RecordingEditor editor (*processor, log);
    tickUntilReported (editor);
    auto& main = editor.main();
    auto& settings = editor.settings();
    EXPECT_TRUE (uitest::sameColour (main.background, modernBackground));

    setReal (*processor, "colorscheme", 2.0f);
    // Setting the parameter is one step and the broadcast another. The test hands the message over
    // itself, so the effect can be checked on the next line without running a message loop.
    editor.actionListenerCallback (ProcessorMessages::colorSchemeChanged);
    // The first check proves that the page was notified, the second that a fresh lookup gives the
    // same colour.
    EXPECT_TRUE (uitest::sameColour (main.background, tandemBackground));
    EXPECT_TRUE (uitest::sameColour (main.findColour (CorvellLookAndFeel::backgroundColourId), tandemBackground));
    // The settings page is outside the component tree at this point. It misses the broadcast and
    // catches up when it is made current below.
    EXPECT_FALSE (log.contains ("settings colours"));

    editor.setCurrentPage (&settings);
    EXPECT_TRUE (uitest::sameColour (settings.background, tandemBackground));

    setReal (*processor, "colorscheme", 0.0f);
    editor.actionListenerCallback (ProcessorMessages::colorSchemeChanged);
    EXPECT_TRUE (uitest::sameColour (settings.background, corvellBackground));
    // Now the roles are swapped: the hidden main page still holds the colour of scheme 2 and takes
    // on scheme 0 when it returns.
    EXPECT_TRUE (uitest::sameColour (main.background, tandemBackground));

    editor.showMainPage();
    EXPECT_TRUE (uitest::sameColour (main.background, corvellBackground));
}

TEST (EditorPages, ProductPagesAreTheRealOnes)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    auto editor = openBuiltEditor (*processor);

    auto* main = dynamic_cast<ZestrelMainPage*> (editor->mainPage.get());
    ASSERT_NE (main, nullptr);
    // "useOGL" is off by default, so the main page and both previews are built for software
    // drawing.
    EXPECT_FALSE (main->usingOpenGL);
    EXPECT_TRUE (main->shouldShowPresetBar());
    EXPECT_EQ (main->getNavigationComponent()->getPreferredWidth(), 10);
    EXPECT_EQ (&main->processor, processor.get());
    EXPECT_EQ (main->armedDestination, nullptr);

    // The record its controls will be built from.
    const auto& context = main->context;
    EXPECT_EQ (context.processor, processor.get());
    // The casts here and at context.page turn the object into the base class the field points to,
    // so that the same kind of pointer is compared on both sides.
    EXPECT_EQ (context.timerSource, static_cast<ManagedTimerSource*> (editor.get()));
    EXPECT_EQ (context.lock, &main->lock);
    EXPECT_EQ (context.showMeters, processor->showMetersParameter);
    EXPECT_EQ (context.meterBrightness, processor->meterBrightnessParameter);
    EXPECT_EQ (context.uiScale, processor->uiScaleParameter);
    EXPECT_EQ (context.page, static_cast<ModulationGUIComponent*> (main));
    EXPECT_EQ (context.midiLearn, processor->midiMappings.get());

    auto* settings = dynamic_cast<ZestrelSettingsPage*> (editor->navBar->presetBar.settingsPage.get());
    ASSERT_NE (settings, nullptr);
    EXPECT_FALSE (settings->shouldShowPresetBar());
    EXPECT_EQ (settings->getNavigationComponent()->getPreferredWidth(), -1);

    for (auto* preview : { editor->navBar->presetBar.libraryPreview, editor->navBar->presetBar.savePreview })
    {
        auto* page = dynamic_cast<ZestrelMainPage*> (preview);
        ASSERT_NE (page, nullptr);
        EXPECT_FALSE (page->usingOpenGL);
        EXPECT_EQ (page->editor, nullptr);
    }

    // The page paints the background in software mode; the bar its panel,
    // seen in the margin left of the preset bar's first button.
    editor->setBounds (0, 0, 767, 952);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // At 767 x 952 the bar is 32 pixels high, so y = 500 falls in the page and y = 10 in the bar.
    // The default scheme is the modern one.
    EXPECT_TRUE (uitest::sameColour (image.getPixelAt (300, 500), modernBackground));
    EXPECT_TRUE (uitest::sameColour (image.getPixelAt (3, 10), editor->lookAndFeel->findColour (CorvellLookAndFeel::panelColourId)));
}

TEST (NavigationBar, PlacesTheCurrentPagesComponent)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    auto editor = openBuiltEditor (*processor);
    auto& bar = *editor->navBar;

    // The bar's width is given in real pixels, the preferred width at scale 1. The expected bounds
    // are relative to the bar.
    struct Case
    {
        const char* name;
        float scale;
        int barWidth;
        int preferred;
        bool isMainPage;
        juce::Rectangle<int> expected;
    };

    // The width is preferred times scale, set against the right edge. The main page leaves 36
    // pixels free there at scale 1: 767 - 36 - 10 = 721, and at half scale 383 - 18 - 5 = 360.
    // Other pages reach the edge: 767 - 240 = 527, and at double scale 1534 - 480 = 1054. A width
    // of 2000 is cut to the room left, 767 - 36 = 731.
    const Case cases[] = {
        { "main page", 1.0f, 767, 10, true, { 721, 0, 10, 32 } },
        { "library page", 1.0f, 767, 240, false, { 527, 0, 240, 32 } },
        { "whole bar", 1.0f, 767, -1, false, { 0, 0, 767, 32 } },
        { "main page at half scale", 0.5f, 383, 10, true, { 360, 0, 5, 32 } },
        { "wider than the room left", 1.0f, 767, 2000, true, { 0, 0, 731, 32 } },
        { "double scale", 2.0f, 1534, 240, false, { 1054, 0, 480, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray log;
        RecordingPage page ("page", log, *processor, *editor, c.preferred, true);
        // The scale has to be in place before the bar is given its size and page, because the
        // layout checked below depends on it.
        setScale (*processor, c.scale);

        // The height stays at 32 for all scales, and the component takes it over unscaled.
        bar.setSize (c.barWidth, 32);
        bar.setPage (&page, c.isMainPage);
        EXPECT_EQ (bar.navigationComponent, &page.nav);
        EXPECT_EQ (page.nav.getParentComponent(), &bar);
        EXPECT_TRUE (page.nav.isVisible());
        EXPECT_EQ (page.nav.getBounds(), c.expected);

        // Again with the same page: the same result.
        bar.setPage (&page, c.isMainPage);
        // Setting the same page again must leave its component in front. The preset bar spans the
        // full width underneath, so a component behind it would be covered.
        EXPECT_EQ (bar.getIndexOfChildComponent (&page.nav), bar.getNumChildComponents() - 1);
        EXPECT_EQ (page.nav.getBounds(), c.expected);

        EXPECT_TRUE (bar.presetBar.isVisible());
        EXPECT_EQ (bar.presetBar.getBounds(), juce::Rectangle<int> (0, 0, c.barWidth, 32));

        // No page: nothing shown, the preset bar neither.
        bar.setPage (nullptr, false);
        // The page lives for one pass of the loop. Once the bar has let go of its component, no
        // pointer to it is left behind when the page is destroyed.
        EXPECT_EQ (bar.navigationComponent, nullptr);
        EXPECT_EQ (page.nav.getParentComponent(), nullptr);
        EXPECT_FALSE (bar.presetBar.isVisible());
    }
}

// Every page reached through the preset bar's buttons, as the user does,
// and back through each page's own way out.
TEST (NavigationBar, PresetBarReachesEveryPageAndEachComesBack)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    auto editor = openBuiltEditor (*processor);
    // The pixel positions checked below hold for this size at scale 1.
    editor->setSize (767, 952);
    auto& navBar = *editor->navBar;
    auto& presetBar = navBar.presetBar;
    auto& library = presetBar.getLibraryPage();

    // The state that each way back has to restore. The traces around the calls tell which return
    // failed, as the failing line is the same for all of them.
    const auto onMainPage = [&]
    {
        EXPECT_EQ (editor->currentPage, editor->mainPage.get());
        EXPECT_TRUE (navBar.isMainPage);
        EXPECT_TRUE (presetBar.isVisible());
        EXPECT_TRUE (presetBar.saveButton.isVisible());
        EXPECT_TRUE (presetBar.settingsButton.isVisible());
        EXPECT_FALSE (presetBar.libraryButton.active);
        EXPECT_EQ (navBar.navigationComponent->getBounds(), juce::Rectangle<int> (721, 0, 10, 32));
    };

    {
        SCOPED_TRACE ("at start");
        onMainPage();
    }

    // Library: the bar stays, its own component covers Save and Settings.
    presetBar.buttonClicked (&presetBar.libraryButton);
    EXPECT_EQ (editor->currentPage, &library);
    EXPECT_EQ (library.editor, static_cast<CorvellPageHost*> (editor.get()));
    EXPECT_TRUE (presetBar.isVisible());
    EXPECT_TRUE (presetBar.libraryButton.active);
    EXPECT_FALSE (presetBar.saveButton.isVisible());
    EXPECT_FALSE (presetBar.settingsButton.isVisible());
    // The bar shows the library page's own component, at the place worked out for "library page"
    // in the layout test above.
    EXPECT_EQ (navBar.navigationComponent, library.getNavigationComponent());
    EXPECT_EQ (navBar.navigationComponent->getBounds(), juce::Rectangle<int> (527, 0, 240, 32));

    // Library again goes back.
    presetBar.buttonClicked (&presetBar.libraryButton);
    {
        SCOPED_TRACE ("after Library twice");
        onMainPage();
    }

    // The library's exit button goes back too.
    presetBar.buttonClicked (&presetBar.libraryButton);
    // In JUCE triggerClick posts the click instead of running it at once, so the message loop has
    // to be pumped until the page has changed, with a limit in case it never does.
    library.navComponent.exitButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return editor->currentPage == editor->mainPage.get(); }, 5000));
    {
        SCOPED_TRACE ("after the library's exit");
        onMainPage();
    }

    // Settings and Save hide the preset bar; their components take the
    // whole strip, and their exit buttons come back.
    for (auto* button : { &presetBar.settingsButton, &presetBar.saveButton })
    {
        SCOPED_TRACE (button->getName());
        presetBar.buttonClicked (button);
        // Read after the click, and checked to differ from the main page, so a button that did
        // nothing fails here and not further down.
        auto* page = editor->currentPage;
        ASSERT_NE (page, editor->mainPage.get());
        EXPECT_EQ (page, button == &presetBar.settingsButton ? presetBar.settingsPage.get() : &presetBar.savePage);
        EXPECT_FALSE (presetBar.isVisible());
        ASSERT_NE (navBar.navigationComponent, nullptr);
        EXPECT_EQ (navBar.navigationComponent->getBounds(), juce::Rectangle<int> (0, 0, 767, 32));

        // Called directly on the page, this takes effect at once and needs no pumping. It also
        // puts the main page back for the next button in the loop.
        page->returnToMainPage();
        onMainPage();
    }
}

TEST_F (RecordedPages, NavigationBarPassesRequestsToTheEditor)
{
    // The requests go through the bar's listener list here, not straight to the editor, so the
    // test fails if the editor is not registered with its bar.
    editor.navBar->listeners.call ([&] (CorvellNavBar::Listener& l) { l.pageRequested (editor.navBar.get(), &editor.settings()); });
    EXPECT_EQ (editor.currentPage, &editor.settings());
    EXPECT_EQ (editor.navBar->navigationComponent, &editor.settings().nav);
    EXPECT_FALSE (editor.navBar->isMainPage);

    editor.navBar->listeners.call ([&] (CorvellNavBar::Listener& l) { l.backRequested (editor.navBar.get()); });
    EXPECT_EQ (editor.currentPage, editor.mainPage.get());
    EXPECT_TRUE (editor.navBar->isMainPage);
}

TEST (EditorHostSupport, ControlsReportTheirParameterAndHighlightsReachTheParameter)
{
    FixedDisplays displays (2560, 1415);
    auto processor = makeProcessor();
    auto editor = openBuiltEditor (*processor);

    const auto& parameters = processor->getParameters();
    // Gives a parameter's position in the processor's list. An unknown id gives -2 and not -1,
    // because -1 is the right answer for a control without a parameter and a misspelt id would
    // pass unnoticed.
    const auto indexOf = [&parameters] (const juce::String& id)
    {
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]); withId != nullptr && withId->paramID == id)
                return i;

        return -2;
    };

    auto* gain = processor->findCorvellParameter (parameters, "gainDB");
    auto* clip = dynamic_cast<CorvellParameterBool*> (processor->findCorvellParameter (parameters, "clip"));
    auto* oversampling = processor->oversamplingParameter;
    ManagedTimerSource& timers = *editor;

    // None of these controls is added to the editor, so the index has to come from the control
    // handed over and not from its place in a page.
    ParameterSlider slider (gain, &timers);
    MiniLabelKnob knob (processor->findCorvellParameter (parameters, "mix"), &timers, nullptr);
    ParameterToggleButton toggle (clip, &timers);
    ParameterRadioButton radio (oversampling, 1, 3, &timers);
    CorvellComboBox box (oversampling, &timers);
    CorvellLabel label ("label", "LABEL", nullptr);
    juce::Slider plainSlider;

    struct Case
    {
        juce::Component* control;
        int expected;
    };

    // The radio button and the combo box share one parameter and must report the same index. The
    // label and the plain JUCE slider have none and report -1.
    const Case cases[] = {
        { &slider, indexOf ("gainDB") },
        { &knob, indexOf ("mix") },
        { &toggle, indexOf ("clip") },
        { &radio, indexOf ("oversampling") },
        { &box, indexOf ("oversampling") },
        { &label, -1 },
        { &plainSlider, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName() + " " + juce::String (c.expected));
        // Catches the -2 of indexOf before it is compared with the editor's answer.
        EXPECT_GE (c.expected, -1);
        EXPECT_EQ (editor->getControlParameterIndex (*c.control), c.expected);
    }

    // A host highlight lands on the parameter and the current page repaints.
    auto* repaints = controltest::countRepaints (*editor->currentPage);
    // The fields are the parameter's index, whether the highlight is on, and its colour.
    editor->setControlHighlight ({ indexOf ("gainDB"), true, juce::Colour (0xff123456u) });
    EXPECT_TRUE (gain->highlighted.load());
    EXPECT_TRUE (uitest::sameColour (gain->highlightColour, juce::Colour (0xff123456u)));
    // At least one repaint is asked for, not exactly one, since the page may be invalidated more
    // than once for a single highlight.
    EXPECT_GE (repaints->count, 1);

    editor->setControlHighlight ({ indexOf ("gainDB"), false, juce::Colour (0xff654321u) });
    EXPECT_FALSE (gain->highlighted.load());

    // Indices that are not ours change nothing.
    for (int index : { -1, parameters.size(), 100000 })
        editor->setControlHighlight ({ index, true, juce::Colour (0xffff0000u) });

    // The gain highlight was switched off above, so a flag still set here could only come from the
    // calls with -1, one past the last index, or 100000. Parameters without a highlight of their
    // own are passed over.
    for (auto* parameter : parameters)
    {
        if (auto* ours = dynamic_cast<CorvellParameterExtender*> (parameter))
        {
            EXPECT_FALSE (ours->highlighted.load());
        }
    }
}

TEST (EditorTooltips, EditorsShareOneWindowThatOutlivesEachOfThem)
{
    FixedDisplays displays (2560, 1415);
    auto first = makeProcessor();
    auto second = makeProcessor();

    // Neither editor has built its pages yet, and still both already hold the window.
    auto editorA = openEditor (*first);
    auto editorB = openEditor (*second);
    ASSERT_NE (editorA->tooltipWindow, nullptr);
    EXPECT_EQ (editorA->tooltipWindow, editorB->tooltipWindow);
    // A weak pointer lets the test watch the window without keeping it alive; a shared one would
    // make the expiry check at the end fail.
    std::weak_ptr<juce::TooltipWindow> window = editorA->tooltipWindow;

    // Built pages give the window the editor's look-and-feel.
    tickUntilReported (*editorA);
    EXPECT_EQ (&window.lock()->getLookAndFeel(), editorA->lookAndFeel.get());

    // Closing the editor whose look the window draws with leaves the
    // window to the other editor, drawing with the default look.
    editorA.reset();
    // Has to hold before the next line, which goes through lock() and would otherwise follow a
    // null pointer.
    ASSERT_FALSE (window.expired());
    // The look-and-feel belonged to the closed editor. Had the window kept it, the next drawing
    // would use a destroyed object.
    EXPECT_EQ (&window.lock()->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    tickUntilReported (*editorB);
    EXPECT_EQ (&window.lock()->getLookAndFeel(), editorB->lookAndFeel.get());

    // The last editor takes it with it; the next one makes a new one.
    editorB.reset();
    EXPECT_TRUE (window.expired());
    // The first processor, whose editor was closed above, is opened a second time, so this also
    // covers reopening an editor on the same instance.
    auto editorC = openEditor (*first);
    EXPECT_NE (editorC->tooltipWindow, nullptr);
}
