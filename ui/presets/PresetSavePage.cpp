/*
 * Builds the save page and routes its input to the saving methods. The page listens to its six
 * buttons itself, while SaveAsSection handles the name field and the heart and passes name edits
 * and Return on to the page. Return leads to trySaveToUser from the field as well as from the
 * page, and the alert covers the whole page until it is cancelled or confirmed. The constructor
 * registers the listeners before it fills in the first state, and the destructors take them off
 * again.
 */
#include "ui/presets/PresetSavePage.h"

#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/ActiveToggle.h"
#include "ui/presets/PresetBrowserIcons.h"

//==============================================================================
PresetSavePage::NavComponent::NavComponent (CorvellParameterBool* activeParameter, ManagedTimerSource* timers,
                                            CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      title ("SAVE PRESET", "SAVE PRESET", uiScaleParameter),
      exitButton (2, uiScaleParameter)
{
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    addAndMakeVisible (exitButton);

    activeToggle = makeActiveToggle (activeParameter, timers, uiScaleParameter);

    // There may be no toggle, so each use of it, here and in resized, tests for null.
    if (activeToggle != nullptr)
        addAndMakeVisible (*activeToggle);
}

PresetSavePage::NavComponent::~NavComponent() = default;

int PresetSavePage::NavComponent::getPreferredWidth()
{
    return -1;
}

void PresetSavePage::NavComponent::resized()
{
    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = getHeight();

    // Space above and below a strip of 18: a bar of 30 at scale 1 gives 6, so the strip runs from
    // 6 to 24. In a bar of 10 the band is -4 and the strip overhangs equally on both sides.
    const int band = (int) (((float) H - 18.0f * s) * 0.5f);
    const int top = juce::jmin (H, band);
    const int rest = H - top;
    const int h = rest - juce::jmin (rest, band);

    // The title spans the full width under the buttons, which centres it on the bar and not on the
    // space they leave.
    title.setBounds (0, top, W, h);

    int right = W - juce::jmin (W, (int) (4.0f * s));

    // Places a component at the right edge and moves that edge to its left side, stopping at 0.
    // With W 400 at scale 1 the exit button takes 378 to 396 and, after a gap of 8, the toggle 320
    // to 370.
    const auto takeRight = [&] (juce::Component& component, int wanted)
    {
        const int w = juce::jmin (right, wanted);
        right -= w;
        component.setBounds (right, top, w, h);
    };

    takeRight (exitButton, (int) (18.0f * s));

    if (activeToggle != nullptr)
    {
        right -= juce::jmin (right, (int) (8.0f * s));
        takeRight (*activeToggle, (int) (50.0f * s));
    }
}

//==============================================================================
PresetSavePage::SaveAsSection::SaveAsSection (PresetSavePage* ownerPage, CorvellParameterFloat* uiScaleParameter)
    : owner (ownerPage),
      uiScale (uiScaleParameter),
      icon (createSlidersIcon(), 2, uiScaleParameter),
      title ("SAVE AS", "SAVE AS", uiScaleParameter),
      setAsDefaultButton ("SET AS DEFAULT", uiScaleParameter),
      nameField (uiScaleParameter),
      favouriteMark (createHeartIcon(), 2, uiScaleParameter),
      saveToUserButton ("SAVE TO USER", uiScaleParameter),
      saveAsButton ("SAVE AS ...", uiScaleParameter)
{
    title.setJustificationType (juce::Justification::centred);
    setAsDefaultButton.setButtonText ("SET AS DEFAULT");
    saveToUserButton.setButtonText ("SAVE TO USER");
    saveAsButton.setButtonText ("SAVE AS ...");
    favouriteMark.setColour (0x1000280, juce::Colours::transparentBlack);
    // Fields taller than their text at larger scales keep it in the middle.
    nameField.setJustification (juce::Justification::centredLeft);
    icon.setInterceptsMouseClicks (false, false);

    for (juce::Component* child : { (juce::Component*) &icon, (juce::Component*) &title, (juce::Component*) &setAsDefaultButton,
                                    (juce::Component*) &nameField, (juce::Component*) &favouriteMark,
                                    (juce::Component*) &saveToUserButton, (juce::Component*) &saveAsButton })
        addAndMakeVisible (child);

    // The page does not listen to these two controls; their events reach it only through this
    // section.
    nameField.addListener (this);
    favouriteMark.addListener (this);
}

PresetSavePage::SaveAsSection::~SaveAsSection()
{
    nameField.removeListener (this);
    favouriteMark.removeListener (this);
}

void PresetSavePage::SaveAsSection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void PresetSavePage::SaveAsSection::resized()
{
    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = getHeight();
    const int m = (int) (16.0f * s);

    const int titleY = juce::jmin (H, m);
    const int titleH = juce::jmin (H - titleY, (int) (20.0f * s));
    title.setBounds (m, titleY, juce::jmax (0, W - 2 * m), titleH);

    const int iconW = (int) (20.0f * s);
    // The title's text is centred, so it starts at (W - text width) / 2, and the icon ends 8
    // before that. With W 800 and a text of 60 the icon starts at 370 - 8 - 20 = 342.
    icon.setBounds ((W - title.getTextWidth()) / 2 - (int) (8.0f * s) - iconW, titleY, iconW, titleH);

    const int fieldY = titleY + titleH + juce::jmin (H - (titleY + titleH), m);
    // Room kept for the two save buttons and the gap between them: 16 + 2 * 80 = 176 at scale 1.
    const int buttonBlock = m + 2 * (int) (80.0f * s);
    const int fieldW = juce::jmin (W - buttonBlock - (int) (8.0f * s), (int) (300.0f * s));
    // The field is centred unless that would run into the button block. At scale 1 and W 800 it is
    // 300 wide at 250; at W 500 the centre would be 100, but the block pushes it left to 24.
    const int fieldX = juce::jmin (W - buttonBlock - fieldW, (W - fieldW) / 2);
    const int fieldH = juce::jmin (H - fieldY, (int) (28.0f * s));
    nameField.setBounds (fieldX, fieldY, fieldW, fieldH);

    const int heart = (int) (24.0f * s);
    favouriteMark.setBounds (fieldX - (int) (8.0f * s) - heart, fieldY + (fieldH - heart) / 2, heart, heart);

    const int buttonH = (int) (30.0f * s);
    const int buttonY = fieldY + (fieldH - buttonH) / 2;
    // Centres the button pair between the field and the right edge: with the field ending at 550
    // of 800 the pair starts at 587, leaving 37 on either side.
    const int pairX = (W - buttonBlock + nameField.getRight()) / 2;
    const int toUserW = juce::jmin (buttonBlock, (int) (80.0f * s));
    const int gap = juce::jmin (buttonBlock - toUserW, m);
    saveToUserButton.setBounds (pairX, buttonY, toUserW, buttonH);
    // Takes what the first button and the gap leave, so rounding cannot make the pair wider than
    // its block.
    saveAsButton.setBounds (pairX + toUserW + gap, buttonY, buttonBlock - toUserW - gap, buttonH);

    const int defaultW = (int) (100.0f * s);
    setAsDefaultButton.setBounds ((fieldX - defaultW) / 2, buttonY, defaultW, buttonH);
}

void PresetSavePage::SaveAsSection::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &nameField)
        return;

    // Both the save buttons and the preview are brought up to date after each edit of the name.
    owner->updateSaveButtons();
    owner->updatePreview();
}

// Return typed in the field is reported here; with the focus elsewhere on the page it arrives in
// keyPressed.
void PresetSavePage::SaveAsSection::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
        owner->trySaveToUser();
}

// Escape and a loss of focus are ignored, so the typed name stays in the field.
void PresetSavePage::SaveAsSection::textEditorEscapeKeyPressed (juce::TextEditor&) {}

void PresetSavePage::SaveAsSection::textEditorFocusLost (juce::TextEditor&) {}

void PresetSavePage::SaveAsSection::buttonClicked (juce::Button* button)
{
    // Only the mark itself flips; no favourite is stored at this point.
    if (button == &favouriteMark)
        favouriteMark.setHighlighted (! favouriteMark.highlighted);
}

//==============================================================================
PresetSavePage::OverwriteAlert::OverwriteAlert (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      title ("TITLE", "OVERWRITE?", uiScaleParameter),
      message ("ALERT", "A file with this name already exists and will be overwritten.\nAre you sure you want to save?",
               uiScaleParameter),
      cancelButton ("CANCEL", uiScaleParameter),
      saveButton ("SAVE", uiScaleParameter)
{
    title.setJustificationType (juce::Justification::centred);
    message.setJustificationType (juce::Justification::centred);
    cancelButton.setButtonText ("CANCEL");
    saveButton.setButtonText ("SAVE");

    addAndMakeVisible (title);
    addAndMakeVisible (message);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
}

PresetSavePage::OverwriteAlert::~OverwriteAlert() = default;

// Used by both paint and resized, so the drawn box and the controls in it stay together. A page of
// 800 by 600 at scale 1 puts a box of 300 by 200 at 250, 200.
juce::Rectangle<int> PresetSavePage::OverwriteAlert::getBoxBounds() const
{
    const float s = uiScaleOf (uiScale);
    const int boxW = (int) (300.0f * s);
    const int boxH = (int) (200.0f * s);
    return { getWidth() / 2 - boxW / 2, getHeight() / 2 - boxH / 2, boxW, boxH };
}

void PresetSavePage::OverwriteAlert::paint (juce::Graphics& g)
{
    const float s = uiScaleOf (uiScale);
    const auto box = getBoxBounds();
    const auto background = findColour (CorvellLookAndFeel::backgroundColourId);
    const auto outline = findColour (CorvellLookAndFeel::foregroundColourId);

    // Black at alpha 204 of 255 dims the page and lets about a fifth of it show through.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.setColour (background);
    g.fillRect (box);
    g.setColour (background.interpolatedWith (outline, 0.2f));
    g.fillRect (box.withHeight (juce::jmax (0, (int) (24.0f * s))));
    g.setColour (outline);
    // The outline comes last, as the two fills would cover it.
    g.drawRect (box, 1);
}

void PresetSavePage::OverwriteAlert::resized()
{
    const float s = uiScaleOf (uiScale);
    const auto box = getBoxBounds();
    const int t = juce::jmin ((int) (24.0f * s), box.getHeight());
    const int g = (int) (32.0f * s);

    title.setBounds (box.getX(), box.getY(), box.getWidth(), t);

    // Height below the title strip less the bottom margin: 200 - 24 - 32 = 144 at scale 1. The
    // buttons take the lowest 20 of it, from 148 to 168 within the box, and the message the 124
    // above them.
    int d = juce::jmax (0, box.getHeight() - t);
    d -= juce::jmin (d, g);
    const int b = juce::jmin (d, (int) (20.0f * s));
    const int buttonY = box.getY() + t + d - b;
    const int w = juce::jmax (0, box.getWidth() - 2 * g);
    const int cancelW = juce::jmin (w, (int) (60.0f * s));
    // Save gets only what Cancel leaves, so the two cannot overlap in a narrow box.
    const int saveW = juce::jmin (w - cancelW, (int) (60.0f * s));

    cancelButton.setBounds (box.getX() + g, buttonY, cancelW, b);
    saveButton.setBounds (box.getX() + g + w - saveW, buttonY, saveW, b);
    message.setBounds (box.getX() + g, box.getY() + t, w, d - b);
}

//==============================================================================
PresetSavePage::PresetSavePage (CorvellAudioProcessor& processorToUse, std::unique_ptr<juce::Component> preview,
                                ManagedTimerSource* timers, CorvellParameterBool* activeParameter)
    : processor (processorToUse),
      uiScale (processorToUse.uiScaleParameter),
      presetRoot (processorToUse.presetManager->presetRoot),
      userFolder (presetRoot.getChildFile ("User")),
      navComponent (activeParameter, timers, processorToUse.uiScaleParameter),
      saveAsSection (this, processorToUse.uiScaleParameter),
      previewSection (std::move (preview), processorToUse.uiScaleParameter),
      detailsSection (this, processorToUse.uiScaleParameter),
      overwriteAlert (processorToUse.uiScaleParameter),
      warningBox (processorToUse.uiScaleParameter)
{
    auto& session = processor.getSessionProperties();
    // The value is tested for an absolute path first, because juce::File expects one.
    const juce::File stored (session.containsKey (savingFolderKey)
                                 && juce::File::isAbsolutePath (session.getValue (savingFolderKey))
                                 ? juce::File (session.getValue (savingFolderKey))
                                 : juce::File());
    // A remembered folder that has since gone, or none at all, falls back to the preset root.
    savingFolder = stored != juce::File() && stored.isDirectory() ? stored : presetRoot;

    chooseSaveFile = [this] (const juce::File& initialFile, std::function<void (const juce::File&)> done)
    {
        // Asynchronous: a modal loop inside the host's callback would stall
        // its window. The chooser goes with the page, which cancels it.
        saveChooser = std::make_unique<juce::FileChooser> ("Select file location...", initialFile, "*.crv");
        // The callback holds its own copy of done, which outlives this call. A cancelled dialog
        // gives an empty file, so the receiver has to expect one.
        saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [done] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
    };

    // The page is its own key listener and so also gets keys that its children leave unused.
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (saveAsSection);
    addAndMakeVisible (previewSection);
    addAndMakeVisible (detailsSection);
    // Added after the sections so that it lies on top of them, and hidden until it is needed.
    addChildComponent (overwriteAlert);

    for (auto* button : pageButtons())
        button->addListener (this);

    resetAuthorAndEntries();
    updateSaveButtons();
    updatePreview();
    updateOptions();
}

PresetSavePage::~PresetSavePage()
{
    for (auto* button : pageButtons())
        button->removeListener (this);

    removeKeyListener (this);
}

// The constructor and the destructor both go through this list, so a button added here is
// registered and removed alike. The heart is left out because its section listens to it.
std::array<juce::Button*, 6> PresetSavePage::pageButtons() noexcept
{
    return { &saveAsSection.setAsDefaultButton, &saveAsSection.saveToUserButton, &saveAsSection.saveAsButton,
             &overwriteAlert.cancelButton, &overwriteAlert.saveButton, &navComponent.exitButton };
}

CorvellPresetManager& PresetSavePage::getPresetManager() const
{
    return *processor.presetManager;
}

bool PresetSavePage::shouldShowPresetBar()
{
    return false;
}

// The component is a member of the page, so the pointer is good only as long as the page lives.
CorvellPage::NavigationComponent* PresetSavePage::getNavigationComponent()
{
    return &navComponent;
}

void PresetSavePage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

void PresetSavePage::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    // A page without area is not laid out, which keeps a zero page size from reaching the preview.
    if (W <= 0 || H <= 0)
        return;

    const float s = uiScaleOf (uiScale);
    saveAsSection.setBounds (0, 0, W, (int) (96.0f * s));
    // The preview takes a third of the page's height, not of what is left. At 600 and scale 1 the
    // sections run from 0 to 96, 96 to 296 and 296 to 600.
    previewSection.setBounds (0, saveAsSection.getBottom(), W, (int) ((float) H * 0.33333334f));
    previewSection.setPageSize (W, H);
    detailsSection.setBounds (0, previewSection.getBottom(), W, juce::jmax (0, H - previewSection.getBottom()));
    overwriteAlert.setBounds (getLocalBounds());
}

bool PresetSavePage::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys are reported as unused and travel on.
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    trySaveToUser();
    return true;
}

// Cancelling only hides the alert, so the page and the typed name stay for another try.
void PresetSavePage::buttonClicked (juce::Button* button)
{
    if (button == &navComponent.exitButton)
        returnToMainPage();
    else if (button == &overwriteAlert.cancelButton)
        overwriteAlert.setVisible (false);
    else if (button == &saveAsSection.saveToUserButton)
        saveToUser();
    else if (button == &saveAsSection.saveAsButton)
        saveAs();
    else if (button == &saveAsSection.setAsDefaultButton)
        setAsDefault();
    else if (button == &overwriteAlert.saveButton)
        confirmOverwrite();
}
