/*
 * Shows and serves the settings page: three stacked sections for version info, graphics and
 * presets, and a navigation bar with the exit button. The sections only build and lay out their
 * controls, while the page listens to the action buttons and handles them in buttonClicked; the
 * graphics controls are bound straight to their parameters. The info section follows the version
 * checker as a change listener, so a retry started by the page comes back to the display through
 * the checker. The tutorial button works by leaving a request in the processor's transient
 * properties and returning to the main page.
 */
#include "ui/editor/ZestrelSettingsPage.h"

#include "ZestrelLogos.h"
#include "platform/LinkLauncher.h"
#include "presets/CorvellPresetManager.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/CorvellVersionChecker.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/editor/ZestrelMainPage.h"

#include <algorithm>

const char* const ZestrelSettingsPage::saveFailedTitle = "Default settings not saved";
const char* const ZestrelSettingsPage::saveFailedMessage =
    "The default settings could not be saved: the preset folder could not be written. The previous default settings are kept.";
const char* const ZestrelSettingsPage::openFailedTitle = "Nothing could be opened";
const char* const ZestrelSettingsPage::openFailedMessage =
    "The desktop's opener (xdg-open) could not be started. Install xdg-utils, then try again.";

namespace
{
constexpr float sectionHeaderAlpha = 0.85f;
// For states that ask nothing of the user, checking and up to date; the ones that offer a button
// are shown at full strength.
constexpr float dimmedStatusAlpha = 0.75f;

// Lengths of one layout: design lengths times the scale, truncated.
class Scaled
{
public:
    // Takes the scale once, so the lengths of one layout agree even if the parameter changes
    // meanwhile.
    explicit Scaled (const CorvellParameterFloat* uiScale) : x (uiScaleOf (uiScale)) {}

    // At scale 1.25 a length of 18 gives 22, not 22.5 or 23.
    int operator() (float length) const { return (int) (length * x); }

    const float x;
};

// The layout the three sections share: the header across the top, then
// rows centred on 400 at scale 1, each clamped to what is left of the
// section.
class SectionLayout
{
public:
    // The members are initialised in the order of their declaration: `edge` needs `scaled`, and
    // `width` needs `edge`. At scale 1 a section 600 wide gets an edge of 100 and rows 400 wide.
    // One of only 300 would get a negative edge, which becomes 0, so its rows take the full 300.
    SectionLayout (juce::Component& section, CorvellSectionHeader& header, const CorvellParameterFloat* uiScale)
        : scaled (uiScale),
          height (section.getHeight()),
          edge (std::max (0, (int) (((float) section.getWidth() - 400.0f * scaled.x) * 0.5f))),
          width (std::max (0, section.getWidth() - 2 * edge))
    {
        // Inset by 16 on both sides, each clamped to what is left.
        const int sectionWidth = section.getWidth();
        // For a section 600 wide at scale 1 the header starts at 16 and is 568 wide, wider than
        // the rows below it.
        const int inset = std::min (sectionWidth, scaled (16.0f));
        const int rest = sectionWidth - inset;
        header.setBounds (inset, 0, rest - std::min (rest, scaled (16.0f)), std::min (height, scaled (20.0f)));
        // The rows start under the header. In a section lower than the header this is already the
        // section's bottom, and the rows come out with no height.
        y = header.getBottom();
    }

    // A row `rowHeight` high that starts `gap` below the current position.
    juce::Rectangle<int> next (int gap, int rowHeight)
    {
        // Both steps stop at the section's bottom. With a height of 100 and a position of 90, a
        // gap of 16 moves to 100, not 106, and the row gets a height of 0. Negative gaps and
        // heights count as 0, so the position never moves back up.
        y = std::min (height, y + std::max (gap, 0));
        const int h = std::min (height - y, std::max (rowHeight, 0));
        const juce::Rectangle<int> row (edge, y, width, h);
        // Moves past the row, so the calls have to be made from top to bottom.
        y += h;
        return row;
    }

    // Rows 20 high at scale 1, `gap` apart: the label spans its row, the
    // control lies over it at the row's right end, at most 130 wide.
    void labelledRows (std::initializer_list<std::pair<juce::Component*, juce::Component*>> rows, float gapAtScaleOne)
    {
        for (const auto& [label, control] : rows)
        {
            auto row = next (scaled (gapAtScaleOne), scaled (20.0f));
            // The label has to get its bounds first, because removeFromRight shortens `row`
            // itself. With a row from 100 to 500 at scale 1, the label spans all of it and the
            // control lies from 370 to 500. In a row narrower than 130 the control covers the
            // whole label.
            label->setBounds (row);
            control->setBounds (row.removeFromRight (std::min (row.getWidth(), scaled (130.0f))));
        }
    }

    const Scaled scaled;
    const int height;
    const int edge;
    const int width;
    int y = 0;
};

void setUpHeader (CorvellSectionHeader& header)
{
    header.setAlpha (sectionHeaderAlpha);
}

void setUpRowLabel (CorvellLabel& label)
{
    // The control lies over the row's right end, so the text starts at the left.
    label.setJustificationType (juce::Justification::centredLeft);
}

juce::String versionText (const CorvellAudioProcessor& processor)
{
    return "v" + processor.productVersion;
}
} // namespace

//==============================================================================
ZestrelSettingsPage::NavComponent::NavComponent (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      titleLabel ("SETTINGS", "SETTINGS", uiScaleParameter),
      exitButton (2, uiScaleParameter)
{
    titleLabel.setJustificationType (juce::Justification::centred);
    // The title spans the whole bar, so the exit button is added after it: in front of the title
    // it gets the clicks.
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (exitButton);
}

ZestrelSettingsPage::NavComponent::~NavComponent() = default;

void ZestrelSettingsPage::NavComponent::resized()
{
    const Scaled scaled (uiScale);
    const int w = getWidth(), h = getHeight();
    // Centres a band of 18 at scale 1: a bar 20 high has a margin of 1 above and below. At scale
    // 1.25 the band would be 22.5 high, so the margin becomes 0 and the band fills the bar.
    const int margin = std::max (0, (int) (((float) h - 18.0f * scaled.x) * 0.5f));
    const int bandTop = std::min (h, margin);
    const int bandHeight = h - bandTop - std::min (h - bandTop, margin);

    titleLabel.setBounds (0, bandTop, w, bandHeight);

    const int buttonWidth = std::max (scaled (18.0f), 0);
    // Placed from the right, 4 in from the edge at scale 1: in a bar 600 wide the button starts at
    // 596 - 18 = 578. Its width follows the scale while its height is that of the band, so it
    // isn't square at larger scales.
    exitButton.setBounds ((int) ((float) w - 4.0f * scaled.x) - buttonWidth, bandTop, buttonWidth, bandHeight);
}

//==============================================================================
ZestrelSettingsPage::InfoSection::InfoSection (CorvellAudioProcessor& owner, CorvellVersionChecker& checker)
    : processor (&owner),
      versionChecker (checker),
      header ("Info", "Info", owner.uiScaleParameter),
      logo (ZestrelLogos::corvelllogo_svg, (size_t) ZestrelLogos::corvelllogo_svgSize, juce::Colours::black),
      installedVersionLabel ("Installed version", "Installed version:", owner.uiScaleParameter),
      versionLabel ("Version", versionText (owner), owner.uiScaleParameter),
      updateStatusLabel ("Update status", {}, owner.uiScaleParameter),
      updateButton ("UPDATE", owner.uiScaleParameter),
      userGuideLabel ("User Guide", "User Guide", owner.uiScaleParameter),
      userGuideButton ("SHOW", owner.uiScaleParameter),
      tutorialLabel ("Tutorial", "Tutorial", owner.uiScaleParameter),
      tutorialButton ("RUN", owner.uiScaleParameter)
{
    setUpHeader (header);
    setUpRowLabel (installedVersionLabel);
    versionLabel.setJustificationType (juce::Justification::centred);
    setUpRowLabel (userGuideLabel);
    setUpRowLabel (tutorialLabel);
    tutorialButton.fontHeight = 13.0f;

    // Within a row the label comes before its control, which has to lie in front of it.
    for (auto* child : std::initializer_list<juce::Component*> { &header, &logo, &installedVersionLabel, &versionLabel,
                                                                 &updateStatusLabel })
        addAndMakeVisible (child);

    // Added without being shown; updateVersionDisplay decides when there is something to offer.
    addChildComponent (updateButton);

    for (auto* child : std::initializer_list<juce::Component*> { &userGuideLabel, &userGuideButton, &tutorialLabel, &tutorialButton })
        addAndMakeVisible (child);

    // Registered before the first display: a check that ended before this section existed is shown
    // by the direct call, and one that ends later arrives through the callback.
    versionChecker.addChangeListener (this);
    updateVersionDisplay();
}

ZestrelSettingsPage::InfoSection::~InfoSection()
{
    // The checker isn't owned by the section and may go on broadcasting, so without this it would
    // call a section that is gone.
    versionChecker.removeChangeListener (this);
}

void ZestrelSettingsPage::InfoSection::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &versionChecker)
        updateVersionDisplay();
}

void ZestrelSettingsPage::InfoSection::updateVersionDisplay()
{
    // One copy of the result serves the whole update, so the state, the version and the status
    // text belong together.
    const auto result = versionChecker.getResult();

    const auto show = [this] (const juce::String& text, juce::Justification justification, float alpha)
    {
        updateStatusLabel.setText (text, juce::dontSendNotification);

        if (updateStatusLabel.getJustificationType() != justification)
            updateStatusLabel.setJustificationType (justification);

        updateStatusLabel.setAlpha (alpha);
    };

    const auto offer = [this] (const juce::String& buttonText, const juce::String& tooltip)
    {
        if (updateButton.getButtonText() != buttonText)
            updateButton.setButtonText (buttonText);

        // Set even when it is empty; otherwise the error text from an earlier RETRY would still
        // hang on the UPDATE button.
        updateButton.setTooltip (tooltip);
        updateButton.setVisible (true);
    };

    // The label and the button are set together for each state handled here, as any of them can
    // follow another: after a RETRY the display goes from failed to checking and then to one of
    // the outcomes.
    switch (result.state)
    {
        case CorvellVersionChecker::checking:
            show ("Checking for updates...", juce::Justification::centred, dimmedStatusAlpha);
            // No button while a check runs, so the user can't ask for a second one.
            updateButton.setVisible (false);
            break;

        case CorvellVersionChecker::failed:
            show ("Could not obtain latest version info!", juce::Justification::centredLeft, 1.0f);
            // The checker's own status text goes into the tooltip, which keeps the label short.
            // The same button serves for RETRY and UPDATE; openUpdateLink tells them apart by the
            // checker's state, not by this text.
            offer ("RETRY", result.statusText);
            break;

        case CorvellVersionChecker::done:
            // A finished check has two outcomes, and only a newer version leaves a button to
            // press.
            if (result.updateAvailable)
            {
                show ("Newer version (v" + result.latestVersion + ") is available for download:", juce::Justification::centredLeft, 1.0f);
                offer ("UPDATE", {});
            }
            else
            {
                show ("You are running the latest available version", juce::Justification::centred, dimmedStatusAlpha);
                updateButton.setVisible (false);
            }
            break;

        // Any other state leaves the display as it is, which after construction means an empty
        // status and no button.
        default:
            break;
    }
}

void ZestrelSettingsPage::InfoSection::resized()
{
    // At scale 1 the header takes 20, the logo 10 + 40 and the four rows 30 apiece, 190 in all,
    // which fits the 230 the page gives this section.
    SectionLayout layout (*this, header, processor->uiScaleParameter);
    const auto& scaled = layout.scaled;

    // The logo is centred on 150 at scale 1, the way rows are on 400.
    const int logoEdge = std::max (0, (int) (((float) getWidth() - 150.0f * scaled.x) * 0.5f));
    const auto logoRow = layout.next (scaled (10.0f), scaled (40.0f));
    // Only the vertical place comes from the row; the logo has its own width. In a section 600
    // wide at scale 1 it starts at 225 and is 150 wide.
    logo.setBounds (logoEdge, logoRow.getY(), std::max (0, getWidth() - 2 * logoEdge), logoRow.getHeight());

    layout.labelledRows ({ { &installedVersionLabel, &versionLabel },
                           { &updateStatusLabel, &updateButton },
                           { &userGuideLabel, &userGuideButton },
                           { &tutorialLabel, &tutorialButton } },
                         10.0f);
}

//==============================================================================
ZestrelSettingsPage::GraphicsSection::GraphicsSection (CorvellAudioProcessor& owner, ManagedTimerSource& timerSource)
    : processor (&owner),
      header ("Graphics", "Graphics", owner.uiScaleParameter),
      showMetersLabel ("Show meters", "Show meters", owner.uiScaleParameter),
      showMetersButton (owner.showMetersParameter, &timerSource, owner.uiScaleParameter),
      brightnessLabel ("Brightness", "Brightness", owner.uiScaleParameter),
      brightnessKnob (owner.meterBrightnessParameter, &timerSource, owner.uiScaleParameter),
      openGLLabel ("OpenGL graphics rendering", "OpenGL graphics rendering", owner.uiScaleParameter),
      openGLButton (owner.useOpenGLParameter, &timerSource, owner.uiScaleParameter),
      colourSchemeLabel ("Color scheme", "Color scheme", owner.uiScaleParameter),
      colourSchemeBox (owner.colourSchemeParameter, &timerSource)
{
    setUpHeader (header);
    addAndMakeVisible (header);

    for (auto* button : { &showMetersButton, &openGLButton })
    {
        button->setButtonText ("ON");
        button->offText = "OFF";
    }

    showMetersButton.setTooltip ("Render Plug-in Using OpenGL and add Meters (UI MUST BE CLOSED AND OPENED AGAIN TO CHANGE RENDERING ENGINE)");
    brightnessKnob.decimals = 0;
    // Has to follow the line above, so that the text is made anew without decimals.
    brightnessKnob.updateValueText();
    colourSchemeBox.setJustificationType (juce::Justification::centred);

    const std::pair<CorvellLabel*, juce::Component*> rows[] = { { &showMetersLabel, &showMetersButton },
                                                                { &brightnessLabel, &brightnessKnob },
                                                                { &openGLLabel, &openGLButton },
                                                                { &colourSchemeLabel, &colourSchemeBox } };

    for (const auto& [label, control] : rows)
    {
        setUpRowLabel (*label);
        // The label goes in first, since it gets the full row in resized and the control has to
        // stay in front of it.
        addAndMakeVisible (label);
        addAndMakeVisible (control);
    }
}

ZestrelSettingsPage::GraphicsSection::~GraphicsSection() = default;

void ZestrelSettingsPage::GraphicsSection::resized()
{
    // Doesn't use labelledRows, because the controls here have heights of their own and keep their
    // full width. At scale 1 the header and four rows of 16 + 20 take 164 of the section's 180.
    SectionLayout rows (*this, header, processor->uiScaleParameter);
    const auto& scaled = rows.scaled;

    const int rowHeight = scaled (20.0f);
    const int gap = scaled (16.0f);
    const int controlWidth = scaled (130.0f);

    // The knob is 2 higher than its row at scale 1 and so reaches 1 into the gap on both sides.
    const std::tuple<CorvellLabel*, juce::Component*, int> layout[] = {
        { &showMetersLabel, &showMetersButton, scaled (20.0f) },
        { &brightnessLabel, &brightnessKnob, scaled (22.0f) },
        { &openGLLabel, &openGLButton, scaled (20.0f) },
        { &colourSchemeLabel, &colourSchemeBox, scaled (20.0f) }
    };

    for (const auto& [label, control, controlHeight] : layout)
    {
        const auto row = rows.next (gap, rowHeight);
        label->setBounds (row);

        // Always the full width: at the row's end, or centred on a row
        // that is narrower.
        const int x = row.getWidth() >= controlWidth ? row.getRight() - controlWidth
                                                     : row.getX() + (row.getWidth() - controlWidth) / 2;
        // With a control width of 130, a row 100 wide puts the control 15 to the left of the row,
        // so it sticks out equally at both ends. The height isn't cut either: the second row lies
        // at 72 at scale 1, and the knob, 22 high in a row of 20, starts at 71.
        control->setBounds (x, row.getY() + (row.getHeight() - controlHeight) / 2, controlWidth, controlHeight);
    }
}

//==============================================================================
ZestrelSettingsPage::PresetsSection::PresetsSection (CorvellAudioProcessor& owner)
    : processor (&owner),
      header ("Presets", "Presets", owner.uiScaleParameter),
      presetsFolderLabel ("Presets folder", "Presets folder", owner.uiScaleParameter),
      revealButton ("REVEAL", owner.uiScaleParameter),
      defaultSettingsLabel ("Default settings", "Default settings", owner.uiScaleParameter),
      saveDefaultButton ("SAVE", owner.uiScaleParameter)
{
    setUpHeader (header);
    setUpRowLabel (presetsFolderLabel);
    setUpRowLabel (defaultSettingsLabel);

    // Here too the labels come before the buttons that lie over them.
    for (auto* child : std::initializer_list<juce::Component*> { &header, &presetsFolderLabel, &revealButton,
                                                                 &defaultSettingsLabel, &saveDefaultButton })
        addAndMakeVisible (child);
}

ZestrelSettingsPage::PresetsSection::~PresetsSection() = default;

void ZestrelSettingsPage::PresetsSection::resized()
{
    // The header and two rows of 16 + 20 take 92 at scale 1, within the 108 the page gives this
    // section.
    SectionLayout layout (*this, header, processor->uiScaleParameter);
    layout.labelledRows ({ { &presetsFolderLabel, &revealButton }, { &defaultSettingsLabel, &saveDefaultButton } }, 16.0f);
}

//==============================================================================
ZestrelSettingsPage::ZestrelSettingsPage (CorvellAudioProcessor& owningProcessor, ManagedTimerSource& timerSource)
    : ZestrelSettingsPage (owningProcessor, timerSource, owningProcessor.versionChecker)
{
}

// Takes the checker separately, so it can be another one than the processor's own. The info
// section keeps a reference to it and unregisters in its destructor, so the checker has to outlive
// the page.
ZestrelSettingsPage::ZestrelSettingsPage (CorvellAudioProcessor& owningProcessor, ManagedTimerSource& timerSource,
                                          CorvellVersionChecker& versionChecker)
    : processor (owningProcessor),
      navComponent (owningProcessor.uiScaleParameter),
      infoSection (owningProcessor, versionChecker),
      graphicsSection (owningProcessor, timerSource),
      presetsSection (owningProcessor),
      warningBox (owningProcessor.uiScaleParameter)
{
    // The navigation component isn't added here: getNavigationComponent hands it out for use
    // elsewhere, though the page still owns it.
    addAndMakeVisible (infoSection);
    addAndMakeVisible (graphicsSection);
    addAndMakeVisible (presetsSection);

    // Buttons inside the sections report to the page as well, because what they start needs the
    // processor, the warning box or the way back to the main page. They are members of the page's
    // own members and die with it, so the listener isn't removed. A new action button has to be
    // added here and in buttonClicked.
    for (auto* button : std::initializer_list<juce::Button*> { &navComponent.exitButton, &infoSection.updateButton,
                                                               &infoSection.userGuideButton, &infoSection.tutorialButton,
                                                               &presetsSection.revealButton, &presetsSection.saveDefaultButton })
        button->addListener (this);
}

ZestrelSettingsPage::~ZestrelSettingsPage() = default;

void ZestrelSettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

void ZestrelSettingsPage::resized()
{
    const int W = getWidth(), H = getHeight();

    // With no area there is nothing to divide, and the children keep the bounds they had.
    if (W <= 0 || H <= 0)
        return;

    const Scaled scaled (processor.uiScaleParameter);
    // This margin, like the height of the navigation bar below, doesn't follow the scale.
    const int top = std::min (H, 16);
    int rest = H - top;
    int y = top;

    const auto place = [&] (juce::Component& section, float gapAtScale1, float heightAtScale1)
    {
        // The gap and the height are each cut to what is left, so sections that no longer fit
        // shrink from the bottom up. At scale 1 and H = 500 the first two end at 462; the third
        // starts at 486 and gets 14 of its 108.
        const int gap = std::min (rest, scaled (gapAtScale1));
        y += gap;
        rest -= gap;
        const int height = std::min (rest, scaled (heightAtScale1));
        section.setBounds (0, y, W, height);
        y += height;
        rest -= height;
    };

    // The order of the calls is the order on the page. At scale 1 the sections lie from 28 to 258,
    // from 282 to 462 and from 486 to 594, so a height of 594 shows them whole.
    place (infoSection, 12.0f, 230.0f);
    place (graphicsSection, 24.0f, 180.0f);
    place (presetsSection, 24.0f, 108.0f);

    // Only the size is set here; the position is kept, as the component is placed by whoever shows
    // it.
    navComponent.setBounds (navComponent.getX(), navComponent.getY(), W, 20);
}

bool ZestrelSettingsPage::shouldShowPresetBar()
{
    return false;
}

CorvellPage::NavigationComponent* ZestrelSettingsPage::getNavigationComponent()
{
    return &navComponent;
}

void ZestrelSettingsPage::buttonClicked (juce::Button* button)
{
    // The buttons are told apart by address, so a change of their text, such as UPDATE to RETRY,
    // doesn't matter here.
    if (button == &navComponent.exitButton)
    {
        returnToMainPage();
    }
    else if (button == &infoSection.updateButton)
    {
        openUpdateLink();
    }
    else if (button == &infoSection.userGuideButton)
    {
        // A guide that is not there opens nothing.
        const auto guide = processor.getUserGuideFile();

        if (guide.existsAsFile())
            openOrSaySo (guide.getFullPathName(), LinkLauncher::filePath);
    }
    else if (button == &infoSection.tutorialButton)
    {
        // The request has to be set before the return: the main page looks for it in pageShown,
        // and one set afterwards would wait until the page is shown again. It goes into the
        // transient properties, not the settings that hold the record of a finished tutorial.
        processor.transientProperties.setValue (ZestrelMainPage::shouldRunTutorialKey, true);
        returnToMainPage();
    }
    else if (button == &presetsSection.revealButton)
    {
        // Without a preset manager there is no folder to show, and the click does nothing.
        if (processor.presetManager != nullptr)
            openOrSaySo (processor.presetManager->presetRoot.getFullPathName(), LinkLauncher::filePath);
    }
    else if (button == &presetsSection.saveDefaultButton)
    {
        saveDefaultSettings();
    }
}

void ZestrelSettingsPage::openUpdateLink()
{
    // The same checker the display follows, so the button acts on the state the user is shown.
    auto& checker = infoSection.versionChecker;

    // A failed check is tried again on the checker's own thread: the
    // network may take seconds, which the host's window must not wait for.
    if (checker.getState() == CorvellVersionChecker::failed)
    {
        // Nothing waits for the outcome: the section listens to the checker and updates its
        // display when that reports a change. There is no link to open after a failed check, so
        // the method ends here.
        checker.startCheck();
        return;
    }

    // Only an https link from the service is handed to the browser.
    const auto link = checker.getHttpsFollowupUrl();

    // An empty link opens nothing and shows no warning. The true keeps the query parameters in the
    // address.
    if (! link.isEmpty())
        openOrSaySo (link.toString (true), LinkLauncher::https);
}

// `accepted` says what kind of target the caller means: a file path for the guide and the preset
// folder, https for the update link. The check comes first and the && stops there, so an
// unacceptable target is neither opened nor reported; the warning appears only if an acceptable
// one fails to open.
void ZestrelSettingsPage::openOrSaySo (const juce::String& target, int accepted)
{
    // A target we refuse to open was never going to open; only an opener
    // that would not start is worth a word (without xdg-utils every
    // button here would otherwise do nothing at all).
    if (LinkLauncher::isAcceptable (target, accepted) && ! LinkLauncher::open (target, accepted))
        warningBox.show (*this, openFailedTitle, openFailedMessage);
}

void ZestrelSettingsPage::saveDefaultSettings()
{
    // Without a manager there is nowhere to save, and this ends without a warning.
    if (processor.presetManager == nullptr)
        return;

    // Success stays silent; a failure must not look like one.
    if (! processor.presetManager->saveDefaultPreset (processor.getProcessorState(), processor.getMidiMappings()))
        warningBox.show (*this, saveFailedTitle, saveFailedMessage);
}
