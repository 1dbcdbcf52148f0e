#pragma once

#include "presets/CorvellPresetManager.h"
#include "ui/controls/CorvellClosedPathButton.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellPage.h"
#include "ui/controls/FilledButton.h"
#include "ui/presets/CorvellPresetList.h"
#include "ui/presets/PresetLibraryPage.h"
#include "ui/presets/PresetSavePage.h"
#include "ui/presets/PresetSlotButton.h"
#include "ui/presets/PresetSlotCopyButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellAudioProcessor;
class CorvellVersionChecker;
class ManagedTimerSource;

// The strip in the editor's header that reaches presets from any page: the
// current preset's name and menu, previous and next, Undo and Redo, the A/B
// compare buttons, and the buttons to the library, save and settings pages.
// It owns those three pages for the editor's life but never shows one
// itself: it asks its listener (the navigation bar) to. While the store
// scans, a running count of the presets found replaces the name and arrows.
//
// Message thread only.
class CorvellPresetBar : public juce::Component,
                         public juce::Button::Listener,
                         public CorvellPresetManager::Listener,
                         public juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void presetBarPageRequested (CorvellPresetBar& bar, CorvellPage* page) = 0;
        // Leave the library page.
        virtual void presetBarBackRequested (CorvellPresetBar& bar) = 0;
    };

    // The previews are main pages built without OpenGL: the first goes to
    // the library page, the second to the save page.
    CorvellPresetBar (CorvellAudioProcessor& processor, std::unique_ptr<CorvellPage> settingsPage,
                      std::unique_ptr<juce::Component> libraryPreview, std::unique_ptr<juce::Component> savePreview,
                      ManagedTimerSource& timerSource);

    // The same, following `versionChecker` instead of the processor's.
    CorvellPresetBar (CorvellAudioProcessor& processor, std::unique_ptr<CorvellPage> settingsPage,
                      std::unique_ptr<juce::Component> libraryPreview, std::unique_ptr<juce::Component> savePreview,
                      ManagedTimerSource& timerSource, CorvellVersionChecker& versionChecker);

    ~CorvellPresetBar() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    PresetLibraryPage& getLibraryPage() noexcept { return libraryPage; }

    // Pushed by the navigation bar on every page change.
    void setPageState (bool libraryPageShown, bool pageButtonsVisible);

    void updateScanStatus();

    // Loads the previous or next preset of the navigation list (All when
    // none is set, which then becomes it), wrapping at either end.
    static void stepPreset (CorvellPresetManager& manager, bool previous);

    void lookAndFeelChanged() override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    // CorvellPresetManager::Listener.
    void presetManagerSlotsChanged (CorvellPresetManager&) override;
    void presetManagerScanStateChanged (CorvellPresetManager&) override;

    static juce::Path createPreviousPath();
    static juce::Path createNextPath();

    CorvellAudioProcessor& processor;
    CorvellPresetManager& manager;
    CorvellVersionChecker& versionChecker;

    std::unique_ptr<CorvellPage> settingsPage;
    // The previews as handed in; the library and save pages own them.
    juce::Component* const libraryPreview;
    juce::Component* const savePreview;

    CorvellPresetList presetList;
    CorvellLabel scanLabel;
    CorvellClosedPathButton previousButton;
    CorvellClosedPathButton nextButton;
    FilledButton undoButton;
    FilledButton redoButton;
    FilledButton libraryButton;
    FilledButton saveButton;
    FilledButton settingsButton;
    PresetSlotButton slotButton;
    PresetSlotCopyButton slotCopyButton;
    juce::ListenerList<Listener> listeners;
    PresetLibraryPage libraryPage;
    PresetSavePage savePage;

private:
    void updateUndoButtons();
    void updateSlotButtons();
    void updateSettingsHighlight();

    JUCE_DECLARE_NON_COPYABLE (CorvellPresetBar)
};
