/*
 * Defines the members of PresetSavePage and its two sections with bodies that do next to nothing:
 * the constructors set up the controls, the page callbacks pass on to the base class, and queries
 * answer with empty or false. Nothing here reads the preset state or writes a file. These are the
 * same member functions that the preview and saving sources define, so a program can link only one
 * of the two sets.
 */
#include "ui/presets/PresetSavePage.h"

#include "ui/presets/PresetBrowserIcons.h"

// Takes ownership of the preview component. The labels and icons are constructed but not added to
// any parent, so they do not appear on screen.
PresetSavePage::PreviewSection::PreviewSection (std::unique_ptr<juce::Component> previewToShow, CorvellParameterFloat* s)
    : preview (std::move (previewToShow)), uiScale (s),
      nameIcon (createSlidersIcon(), 4, s), nameLabel ("PRESET", "PRESET", s), descriptionDisplay (s),
      categoryIcon (createCategoryIcon(), 4, s), categoryLabel ("CATEGORY", "CATEGORY", s),
      authorIcon (createPersonIcon(), 4, s), authorLabel ("AUTHOR", "AUTHOR", s), websiteLink (juce::URL(), {}, {}, s),
      tagsIcon (createTagIcon(), 3, s), tagsLabel ({}, {}, s) {}
PresetSavePage::PreviewSection::~PreviewSection() = default;
void PresetSavePage::PreviewSection::updateTagsLine() {}
// The size is stored even though the resized() it calls is empty, so pageSize still holds the last
// value passed in.
void PresetSavePage::PreviewSection::setPageSize (int w, int h) { pageSize = { w, h }; resized(); }
void PresetSavePage::PreviewSection::paint (juce::Graphics&) {}
void PresetSavePage::PreviewSection::resized() {}

// The owner is kept as a plain pointer and is not used by any body below.
PresetSavePage::DetailsSection::DetailsSection (PresetSavePage* o, CorvellParameterFloat* s)
    : owner (o), uiScale (s),
      categoryIcon (createCategoryIcon(), 2, s), categoryTitle ("CATEGORY", "CATEGORY", s), categoryBag (s, true),
      newCategoryField (s), addCategoryButton ("ADD", s), cancelCategoryButton ("CANCEL", s),
      authorIcon (createPersonIcon(), 2, s), authorTitle ("AUTHOR", "AUTHOR", s), authorField (s), websiteField (s),
      tagsIcon (createTagIcon(), 2, s), tagsTitle ("TAGS", "TAGS", s), clearTagsButton ("CLEAR TAGS", s), tagBag (s, true),
      newTagField (s), addTagButton ("ADD", s), cancelTagButton ("CANCEL", s),
      descriptionTitle ("DESCRIPTION", "DESCRIPTION", s), descriptionField (s) {}
PresetSavePage::DetailsSection::~DetailsSection() = default;
void PresetSavePage::DetailsSection::lookAndFeelChanged() {}
void PresetSavePage::DetailsSection::resized() {}
void PresetSavePage::DetailsSection::rebuildCategoryBag() {}
void PresetSavePage::DetailsSection::rebuildTagBag() {}
void PresetSavePage::DetailsSection::updateCategoryEntry() {}
void PresetSavePage::DetailsSection::updateTagEntry() {}
void PresetSavePage::DetailsSection::updateClearTagsVisibility() {}
void PresetSavePage::DetailsSection::addTypedCategory (const juce::String&) {}
void PresetSavePage::DetailsSection::addTypedTag (const juce::String&) {}
void PresetSavePage::DetailsSection::tagBagTagClicked (TagBag&, const juce::String&) {}
void PresetSavePage::DetailsSection::tagBagTagRemoved (TagBag&, const juce::String&) {}
void PresetSavePage::DetailsSection::tagBagAddClicked (TagBag&) {}
// The editor callbacks and buttonClicked() are empty, so typing, Return, Escape and clicks change
// nothing through them.
void PresetSavePage::DetailsSection::textEditorTextChanged (juce::TextEditor&) {}
void PresetSavePage::DetailsSection::textEditorReturnKeyPressed (juce::TextEditor&) {}
void PresetSavePage::DetailsSection::textEditorEscapeKeyPressed (juce::TextEditor&) {}
void PresetSavePage::DetailsSection::textEditorFocusLost (juce::TextEditor&) {}
void PresetSavePage::DetailsSection::buttonClicked (juce::Button*) {}

// Both page callbacks still call the base class, so whatever CorvellPage does on showing and
// hiding keeps happening.
void PresetSavePage::pageShown (CorvellPageHost* e) { CorvellPage::pageShown (e); }
void PresetSavePage::pageHidden (CorvellPageHost* e) { CorvellPage::pageHidden (e); }
juce::String PresetSavePage::getNameStem() const { return {}; }
// An empty name is also what the saving code returns for a text that yields no usable file name,
// so callers already have to handle it.
juce::String PresetSavePage::targetFileNameFor (const juce::String&) { return {}; }
bool PresetSavePage::canSave() const { return false; }
void PresetSavePage::updateSaveButtons() {}
void PresetSavePage::updatePreview() {}
void PresetSavePage::updateOptions() {}
void PresetSavePage::resetAuthorAndEntries() {}
void PresetSavePage::trySaveToUser() {}
void PresetSavePage::saveToUser() {}
void PresetSavePage::saveAs() {}
void PresetSavePage::saveChosenFile (const juce::File&) {}
void PresetSavePage::confirmOverwrite() {}
void PresetSavePage::setAsDefault() {}
// False means that no preset was written; here it comes without a message, since showFailure() is
// empty too.
bool PresetSavePage::savePresetFile (const juce::File&) { return false; }
void PresetSavePage::showFailure (const juce::String&, const juce::String&) {}
