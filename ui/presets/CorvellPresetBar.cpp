/*
 * Lays out the header strip and turns its clicks into preset steps, undo, slot switches or page
 * requests to the bar's listeners. State flows the other way: the preset manager, the undo manager
 * and the version checker notify the bar, and small update methods read the current values back
 * from them. The constructor runs those updates once, because notifications report only later
 * changes. The destructor unregisters from the same three sources, which have to outlive the bar.
 */
#include "ui/presets/CorvellPresetBar.h"

#include "PresetBrowserData.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/CorvellVersionChecker.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

namespace
{
// The icons are drawn in opaque black, the colour the button replaces by
// the content colour of each state.
const juce::Colour iconInk { 0xff000000u };

// Returns null when the data does not parse as XML; the constructor passes that on unchecked.
std::unique_ptr<juce::Drawable> barIcon (const char* data, int size)
{
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}

// A span of the bar that slots are taken from, at either end; a slot never
// reaches past what is left.
struct Span
{
    int x = 0;
    int width = 0;

    // The slot (x, width) taken from the left end.
    std::pair<int, int> takeLeft (int wanted)
    {
        // With 10 left and 24 wanted the slot is 10 wide and the span is used up; later calls then
        // give slots of width 0.
        const int taken = std::min (wanted, width);
        const std::pair<int, int> slot { x, taken };
        x += taken;
        width -= taken;
        return slot;
    }

    std::pair<int, int> takeRight (int wanted)
    {
        const int taken = std::min (wanted, width);
        // The width shrinks first, so x + width is the slot's left edge: from x 100 and width 50,
        // taking 24 leaves 26 and returns (126, 24).
        width -= taken;
        return { x + width, taken };
    }
};
} // namespace

CorvellPresetBar::CorvellPresetBar (CorvellAudioProcessor& owningProcessor, std::unique_ptr<CorvellPage> settings,
                                    std::unique_ptr<juce::Component> libraryPreviewPage,
                                    std::unique_ptr<juce::Component> savePreviewPage, ManagedTimerSource& timerSource)
    : CorvellPresetBar (owningProcessor, std::move (settings), std::move (libraryPreviewPage), std::move (savePreviewPage),
                        timerSource, owningProcessor.versionChecker)
{
}

// Members initialise in the order the header declares them: libraryPreview and savePreview copy
// the raw pointers before libraryPage and savePage take the owners away. Declared after the pages,
// they would be null. The processor's presetManager is dereferenced here, so it must already
// exist.
CorvellPresetBar::CorvellPresetBar (CorvellAudioProcessor& owningProcessor, std::unique_ptr<CorvellPage> settings,
                                    std::unique_ptr<juce::Component> libraryPreviewPage,
                                    std::unique_ptr<juce::Component> savePreviewPage, ManagedTimerSource& timerSource,
                                    CorvellVersionChecker& checker)
    : processor (owningProcessor),
      manager (*owningProcessor.presetManager),
      versionChecker (checker),
      settingsPage (std::move (settings)),
      libraryPreview (libraryPreviewPage.get()),
      savePreview (savePreviewPage.get()),
      presetList (manager, owningProcessor.uiScaleParameter),
      scanLabel ("Preset scan in progress", "Preset scan in progress", owningProcessor.uiScaleParameter),
      previousButton (createPreviousPath(), 5, owningProcessor.uiScaleParameter),
      nextButton (createNextPath(), 5, owningProcessor.uiScaleParameter),
      undoButton ("Undo", barIcon (PresetBrowserData::undo_svg, PresetBrowserData::undo_svgSize), iconInk,
                  owningProcessor.uiScaleParameter, true),
      redoButton ("Redo", barIcon (PresetBrowserData::redo_svg, PresetBrowserData::redo_svgSize), iconInk,
                  owningProcessor.uiScaleParameter, true),
      libraryButton ("Library", barIcon (PresetBrowserData::library_svg, PresetBrowserData::library_svgSize), iconInk,
                     owningProcessor.uiScaleParameter, false),
      saveButton ("Save", barIcon (PresetBrowserData::save_svg, PresetBrowserData::save_svgSize), iconInk,
                  owningProcessor.uiScaleParameter, false),
      settingsButton ("Settings", barIcon (PresetBrowserData::settings_svg, PresetBrowserData::settings_svgSize), iconInk,
                      owningProcessor.uiScaleParameter, false),
      slotButton (owningProcessor.uiScaleParameter),
      slotCopyButton (owningProcessor.uiScaleParameter),
      libraryPage (owningProcessor, std::move (libraryPreviewPage), owningProcessor.activeParameter,
                   owningProcessor.uiScaleParameter, &timerSource),
      savePage (owningProcessor, std::move (savePreviewPage), &timerSource, owningProcessor.activeParameter)
{
    manager.addListener (this);
    processor.undoManager.addChangeListener (this);
    versionChecker.addChangeListener (this);

    // These four start hidden; updateScanStatus below decides whether the list and arrows or the
    // label appear.
    addChildComponent (presetList);
    addChildComponent (scanLabel);
    addChildComponent (previousButton);
    addChildComponent (nextButton);

    for (auto* button : std::initializer_list<FilledButton*> { &undoButton, &redoButton, &libraryButton, &saveButton,
                                                              &settingsButton, &slotButton, &slotCopyButton })
    {
        addAndMakeVisible (*button);
        // Bodies start transparent; updateSettingsHighlight gives the settings button an opaque
        // one when an update is available.
        button->setBodyAlpha (0.0f);
    }

    for (auto* button : std::initializer_list<juce::Button*> { &previousButton, &nextButton, &undoButton, &redoButton,
                                                              &libraryButton, &saveButton, &settingsButton, &slotButton,
                                                              &slotCopyButton })
    {
        // A click must only notify: the lit, enabled and slot states come from setPageState and
        // the update methods, not from the button flipping itself.
        button->setClickingTogglesState (false);
        button->addListener (this);
    }

    previousButton.setHighlighted (true);
    nextButton.setHighlighted (true);

    updateUndoButtons();
    updateScanStatus();
    updateSlotButtons();
    updateSettingsHighlight();
}

CorvellPresetBar::~CorvellPresetBar()
{
    // Nothing may call back into the bar while its members go.
    manager.removeListener (this);
    processor.undoManager.removeChangeListener (this);
    versionChecker.removeChangeListener (this);
}

void CorvellPresetBar::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CorvellPresetBar::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::Path CorvellPresetBar::createPreviousPath()
{
    juce::Path path;
    // The tip lies at the origin and the base at x = 6, so the arrow points left; createNextPath
    // mirrors it in x.
    path.addTriangle (0.0f, 0.0f, 6.0f, 4.0f, 6.0f, -4.0f);
    return path;
}

juce::Path CorvellPresetBar::createNextPath()
{
    juce::Path path;
    path.addTriangle (0.0f, 0.0f, -6.0f, 4.0f, -6.0f, -4.0f);
    return path;
}

//==============================================================================
void CorvellPresetBar::setPageState (bool libraryPageShown, bool pageButtonsVisible)
{
    libraryButton.setLit (libraryPageShown);
    // resized takes the slots of both buttons whether they are visible or not, so hiding them
    // moves nothing else.
    saveButton.setVisible (pageButtonsVisible);
    settingsButton.setVisible (pageButtonsVisible);
}

void CorvellPresetBar::updateScanStatus()
{
    const bool scanning = manager.isScanning();

    // The list and the label share the same bounds, so exactly one of them may be visible.
    presetList.setVisible (! scanning);
    previousButton.setVisible (! scanning);
    nextButton.setVisible (! scanning);
    scanLabel.setVisible (scanning);
    scanLabel.setText ("Scanning: " + juce::String (manager.getNumPresetsFound()) + " presets found",
                       juce::dontSendNotification);
}

void CorvellPresetBar::stepPreset (CorvellPresetManager& manager, bool previous)
{
    // The lock is held from the lookup until the load returns, because the iterators passed below
    // point into the manager's list.
    const juce::ScopedLock lock (manager.processor.getStateLock());

    auto* list = manager.getNavigationList();

    if (list == nullptr)
    {
        manager.setNavigationList (manager.menuAllPresets);
        list = manager.getNavigationList();
    }

    if (list == nullptr)
        return;

    if (previous)
        manager.loadPreviousPreset (list->cbegin(), list->cend(), true);
    else
        manager.loadNextPreset (list->cbegin(), list->cend(), true);
}

//==============================================================================
void CorvellPresetBar::lookAndFeelChanged()
{
    const auto text = findColour (CorvellLookAndFeel::textColourId);
    // setColour stores a fixed copy, so the text colour has to be handed to the arrows again after
    // a change of look.
    previousButton.setColour (CorvellLookAndFeel::accentColourId, text);
    nextButton.setColour (CorvellLookAndFeel::accentColourId, text);
    updateSettingsHighlight();
}

void CorvellPresetBar::resized()
{
    // Each size is scaled and cut to whole pixels on its own: at scale 1.25 the 6 pixel margin
    // becomes 7 and the 240 pixel list 300.
    const float s = uiScaleOf (processor.uiScaleParameter);
    const int m = (int) (6.0f * s);
    const int g = (int) (20.0f * s);
    const int t = (int) (16.0f * s);
    const int o = (int) (24.0f * s);
    const int u = (int) (36.0f * s);
    const int e = (int) (240.0f * s);
    const int width = getWidth();
    const int y = (std::max (getHeight(), 0) - g) / 2;

    // Every element keeps its nominal size, centred on its slot even where
    // the slot is narrower: a narrow bar overlaps rather than hides.
    const auto place = [y, g] (juce::Component& component, std::pair<int, int> slot, int elementWidth)
    {
        // A 24 pixel element on a 10 pixel slot starts 7 pixels left of it and sticks out equally
        // on both sides.
        component.setBounds (slot.first + (slot.second - elementWidth) / 2, y, elementWidth, g);
    };

    // d is the width between the outer margins and f the list's left edge less m. At scale 1 and
    // width 800, d is 788 and f is 274, so the list covers 280 to 520.
    const int d = std::max (0, width - 2 * m);
    const int f = (d - e) / 2;

    place (presetList, { m, d }, e);
    scanLabel.setBounds (presetList.getBounds());

    Span left { m, d };
    place (undoButton, left.takeLeft (o), o);
    // A slot taken and thrown away is the gap between two buttons.
    left.takeLeft (m);
    place (redoButton, left.takeLeft (o), o);
    left.takeLeft (t);
    place (slotButton, left.takeLeft (u), u);
    left.takeLeft (m);
    place (slotCopyButton, left.takeLeft (u), u);
    const int copyEnd = left.x;

    // This span ends at f, one margin before the list, and is empty once f falls to copyEnd. In
    // the example it runs from 154 to 274, and the library button takes 250 to 274.
    Span beforeList { copyEnd, std::max (0, f - copyEnd) };
    place (libraryButton, beforeList.takeRight (o), o);

    // f lacks the outer margin, so 2 * m puts the first arrow one margin past the list: 274 + 240
    // + 12 = 526 in the example.
    const int rightStart = f + e + 2 * m;
    Span right { rightStart, std::max (0, m + d - rightStart) };
    place (previousButton, right.takeLeft (t), t);
    right.takeLeft (m);
    place (nextButton, right.takeLeft (t), t);
    right.takeLeft (m);
    place (saveButton, right.takeLeft (o), o);
    // Taken from the far end, so spare width gathers between Save and Settings.
    place (settingsButton, right.takeRight (o), o);
}

//==============================================================================
void CorvellPresetBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.undoManager)
        updateUndoButtons();
    else if (source == &versionChecker)
        updateSettingsHighlight();
}

void CorvellPresetBar::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        listeners.call ([this] (Listener& l) { l.presetBarPageRequested (*this, &savePage); });
    }
    else if (button == &settingsButton)
    {
        listeners.call ([this] (Listener& l) { l.presetBarPageRequested (*this, settingsPage.get()); });
    }
    else if (button == &libraryButton)
    {
        // While the library button is active a click asks to leave the page, otherwise to open it.
        if (libraryButton.active)
            listeners.call ([this] (Listener& l) { l.presetBarBackRequested (*this); });
        else
            listeners.call ([this] (Listener& l) { l.presetBarPageRequested (*this, &libraryPage); });
    }
    else if (button == &previousButton || button == &nextButton)
    {
        stepPreset (manager, button == &previousButton);
    }
    else if (button == &undoButton)
    {
        processor.undoManager.undo();
        // The undo manager's change message arrives later, so the buttons are refreshed at once
        // here.
        updateUndoButtons();
    }
    else if (button == &redoButton)
    {
        processor.undoManager.redo();
        updateUndoButtons();
    }
    else if (button == &slotButton)
    {
        // Slot 0 goes to 1 and any other index to 0. The slot buttons are updated in
        // presetManagerSlotsChanged, not here.
        manager.selectSlot (manager.getActiveSlot() == 0 ? 1 : 0);
    }
    else if (button == &slotCopyButton)
    {
        manager.copySlot();
    }
}

void CorvellPresetBar::presetManagerSlotsChanged (CorvellPresetManager&)
{
    updateSlotButtons();
}

void CorvellPresetBar::presetManagerScanStateChanged (CorvellPresetManager&)
{
    updateScanStatus();
}

//==============================================================================
void CorvellPresetBar::updateUndoButtons()
{
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());
}

void CorvellPresetBar::updateSlotButtons()
{
    const int active = manager.getActiveSlot();
    slotButton.setShownSlot (active);
    slotCopyButton.setShownSlot (active);
    slotCopyButton.setSlotsEqual (manager.areSlotsEqual());
}

void CorvellPresetBar::updateSettingsHighlight()
{
    // With an update available the body turns opaque in the secondary accent and the content takes
    // the background colour to stand out from it. The colours are stored copies, so
    // lookAndFeelChanged calls this again.
    const bool update = versionChecker.isUpdateAvailable();
    const auto background = findColour (CorvellLookAndFeel::backgroundColourId);

    settingsButton.setColour (juce::ToggleButton::tickDisabledColourId,
                              update ? findColour (CorvellLookAndFeel::secondaryAccentColourId) : background);
    settingsButton.setColour (juce::ToggleButton::textColourId,
                              update ? background : findColour (CorvellLookAndFeel::textColourId));
    settingsButton.setBodyAlpha (update ? 1.0f : 0.0f);
}
