#pragma once

#include "presets/CorvellPresetManager.h"
#include "ui/controls/CorvellClosedPathButton.h"
#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellHyperlinkLabel.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellOpenPathButton.h"
#include "ui/controls/CorvellPage.h"
#include "ui/controls/CorvellTextEditor.h"
#include "ui/controls/FilledButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/WarningBox.h"
#include "ui/presets/PreviewSummary.h"
#include "ui/presets/TagBag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CorvellAudioProcessor;
class CorvellParameterBool;
class CorvellParameterFloat;
class ManagedTimerSource;

// The editor page on which the user names and describes the current sound
// and writes it as a preset: into the User bank, anywhere through a save
// dialog, or as the default preset. A saved preset joins the store's lists,
// becomes current, and the editor shows its main page again. A save that
// writes nothing says so in a warning box and keeps everything typed.
//
// Message thread only. The store's current preset is read under the
// processor's state lock; the store's operations take their own locks.
class PresetSavePage : public CorvellPage,
                       public juce::Button::Listener,
                       public juce::KeyListener
{
public:
    // The navigation bar's strip while the page is current: the title, the
    // ACTIVE toggle when the page was given the parameter, the exit button.
    class NavComponent : public CorvellPage::NavigationComponent
    {
    public:
        NavComponent (CorvellParameterBool* activeParameter, ManagedTimerSource* timers, CorvellParameterFloat* uiScale);
        ~NavComponent() override;

        int getPreferredWidth() override;
        void resized() override;

        CorvellParameterFloat* const uiScale;
        CorvellLabel title;
        CorvellExitButton exitButton;
        std::unique_ptr<FilledToggleButton> activeToggle;
    };

    // The top band: the file name, the favourite heart and the save buttons.
    class SaveAsSection : public juce::Component,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener
    {
    public:
        SaveAsSection (PresetSavePage* owner, CorvellParameterFloat* uiScale);
        ~SaveAsSection() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        void textEditorTextChanged (juce::TextEditor&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;
        void buttonClicked (juce::Button*) override;

        PresetSavePage* const owner;
        CorvellParameterFloat* const uiScale;
        CorvellOpenPathButton icon;
        CorvellLabel title;
        FilledButton setAsDefaultButton;
        CorvellTextEditor nameField;
        // Its highlight is the favourite choice; nothing else keeps it.
        CorvellClosedPathButton favouriteMark;
        FilledButton saveToUserButton;
        FilledButton saveAsButton;
    };

    // The middle band: a scaled copy of the main page on the left and, on
    // the right, what a save would write.
    class PreviewSection : public PreviewSummary::Panel
    {
    public:
        PreviewSection (std::unique_ptr<juce::Component> preview, CorvellParameterFloat* uiScale);
        ~PreviewSection() override;

        // Fits the tags into the tags row: as many as fit, then "+ N more".
        void updateTagsLine();

        // The page's size, which the copy is drawn at; lays out again.
        void setPageSize (int width, int height);

        void resized() override;

        CorvellOpenPathButton nameIcon;
        CorvellLabel nameLabel;
        CorvellTextEditor descriptionDisplay;
        CorvellOpenPathButton categoryIcon;
        CorvellLabel categoryLabel;
        CorvellOpenPathButton authorIcon;
        CorvellLabel authorLabel;
        CorvellHyperlinkLabel websiteLink;
        CorvellOpenPathButton tagsIcon;
        CorvellLabel tagsLabel;
        juce::StringArray tags;
        juce::Point<int> pageSize;
    };

    // The bottom band: category and tag chips, each with a row to type a new
    // one, the author, website and description fields.
    class DetailsSection : public juce::Component,
                           public TagBag::Listener,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener
    {
    public:
        DetailsSection (PresetSavePage* owner, CorvellParameterFloat* uiScale);
        ~DetailsSection() override;

        void lookAndFeelChanged() override;
        void resized() override;

        // The chips from the known and the typed entries; the chosen ones lit.
        void rebuildCategoryBag();
        void rebuildTagBag();

        // Shows the bag or the entry row, as the row's flag says.
        void updateCategoryEntry();
        void updateTagEntry();

        // Empties the category's or the tags' entry row and shows the bag
        // again (Escape, CANCEL).
        void closeEntry (bool categories);

        // CLEAR TAGS shows exactly while tags are chosen.
        void updateClearTagsVisibility();

        void addTypedCategory (const juce::String& text);
        void addTypedTag (const juce::String& text);

        // TagBag::Listener.
        void tagBagTagClicked (TagBag&, const juce::String& name) override;
        void tagBagTagRemoved (TagBag&, const juce::String& name) override;
        void tagBagAddClicked (TagBag&) override;

        // juce::TextEditor::Listener.
        void textEditorTextChanged (juce::TextEditor&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;

        // juce::Button::Listener.
        void buttonClicked (juce::Button*) override;

        PresetSavePage* const owner;
        CorvellParameterFloat* const uiScale;
        juce::Viewport viewport;
        juce::Component content;

        CorvellOpenPathButton categoryIcon;
        CorvellLabel categoryTitle;
        TagBag categoryBag;
        CorvellTextEditor newCategoryField;
        FilledButton addCategoryButton;
        FilledButton cancelCategoryButton;
        std::vector<CorvellPresetManager::FilterOption> knownCategories;
        juce::String chosenCategory;
        bool categoryEntryOpen = false;
        juce::StringArray customCategories;

        CorvellOpenPathButton authorIcon;
        CorvellLabel authorTitle;
        CorvellTextEditor authorField;
        CorvellTextEditor websiteField;

        CorvellOpenPathButton tagsIcon;
        CorvellLabel tagsTitle;
        FilledButton clearTagsButton;
        TagBag tagBag;
        CorvellTextEditor newTagField;
        FilledButton addTagButton;
        FilledButton cancelTagButton;
        std::vector<CorvellPresetManager::FilterOption> knownTags;
        juce::StringArray customTags;
        juce::StringArray chosenTags;
        bool tagEntryOpen = false;

        CorvellLabel descriptionTitle;
        CorvellTextEditor descriptionField;
    };

    // The question before a file in the User bank is replaced. While shown
    // it covers the whole page and takes every click.
    class OverwriteAlert : public juce::Component
    {
    public:
        explicit OverwriteAlert (CorvellParameterFloat* uiScale);
        ~OverwriteAlert() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // The box in the alert's coordinates.
        juce::Rectangle<int> getBoxBounds() const;

        CorvellParameterFloat* const uiScale;
        CorvellLabel title;
        CorvellLabel message;
        FilledButton cancelButton;
        FilledButton saveButton;
    };

    // `preview` is a main page built to be looked at; the page owns it.
    // `timers` serves only the ACTIVE toggle; `activeParameter` may be null
    // (then there is no toggle).
    PresetSavePage (CorvellAudioProcessor& processor, std::unique_ptr<juce::Component> preview,
                    ManagedTimerSource* timers, CorvellParameterBool* activeParameter);
    ~PresetSavePage() override;

    // CorvellPage.
    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;
    void pageShown (CorvellPageHost* editor) override;
    void pageHidden (CorvellPageHost* editor) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::KeyListener: Return saves into the User bank; other keys go on.
    bool keyPressed (const juce::KeyPress&, juce::Component* originator) override;

    // juce::Button::Listener.
    void buttonClicked (juce::Button*) override;

    // The name field's text up to its last full stop.
    juce::String getNameStem() const;

    // The file name a field text saves as: the text cut before its last
    // ".crv", without path separators or control characters, at most
    // maxNameBytes of UTF-8, followed by ".crv". Empty when nothing legal is
    // left (an empty name, "." or "..").
    static juce::String targetFileNameFor (const juce::String& fieldText);

    // A non-empty name stem, a legal file name and a category.
    bool canSave() const;

    // Enables both save buttons exactly when a save is possible.
    void updateSaveButtons();

    // Copies the fields into the preview's summary.
    void updatePreview();

    // Fills the chips from the store's categories and tags.
    void updateOptions();

    // Closes both entry rows and fills in the last author saved with, else
    // the user's full name.
    void resetAuthorAndEntries();

    // SAVE TO USER when a save is possible; nothing otherwise.
    void trySaveToUser();

    // Writes into the User bank, asking first when the file exists.
    void saveToUser();

    // Asks where to write, through the save dialog.
    void saveAs();

    // The dialog's answer (an empty file when cancelled).
    void saveChosenFile (const juce::File& chosen);

    // SAVE in the alert: writes the file the alert asked about.
    void confirmOverwrite();

    // SET AS DEFAULT.
    void setAsDefault();

    // Writes the preset, makes it current and returns to the main page.
    // False, with the store and the fields untouched and the failure shown,
    // when nothing was written.
    bool savePresetFile (const juce::File& file);

    // Shows a failure over the page.
    void showFailure (const juce::String& title, const juce::String& message);

    CorvellPresetManager& getPresetManager() const;

    static constexpr const char* savingFolderKey = "preset_saving_folder";
    static constexpr const char* lastAuthorKey = "last_saved_preset_author";
    static constexpr int maxNameBytes = 200;

    // Asks the user where to save, starting at `initialFile`, and hands the
    // answer to the function (an empty file when cancelled). Tests replace
    // it.
    std::function<void (const juce::File& initialFile, std::function<void (const juce::File&)>)> chooseSaveFile;

    CorvellAudioProcessor& processor;
    CorvellParameterFloat* const uiScale;
    const juce::File presetRoot;
    const juce::File userFolder;
    juce::File savingFolder;
    NavComponent navComponent;
    SaveAsSection saveAsSection;
    PreviewSection previewSection;
    DetailsSection detailsSection;
    OverwriteAlert overwriteAlert;
    WarningBox warningBox;
    // The file the shown alert asks about.
    juce::File pendingOverwrite;

private:
    // Writes the file when nothing has its name, and asks first otherwise.
    void saveUnlessTaken (const juce::File& target);

    // The page's own buttons, which it listens to.
    std::array<juce::Button*, 6> pageButtons() noexcept;

    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE (PresetSavePage)
};
