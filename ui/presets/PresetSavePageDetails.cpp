/*
 * Keeps the editing state of a preset's category and tags, and lays out the controls that change
 * it along with the author, website and description fields. Clicks, typed entries and removals end
 * in the same pattern: change chosenCategory, chosenTags or the custom lists, tell the owner page,
 * then rebuild the chips from that state. The chips hold no state of their own, so the lists must
 * be right before a rebuild. Each rebuild also runs the layout, because the height of a bag
 * decides where everything below it sits. The owner page is called only from event handlers, not
 * during construction.
 */
#include "ui/presets/PresetSavePage.h"

#include "presets/TitleCase.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"

namespace
{
// Chips the section adds carry no count and sort by name alone.
TagBag::Tag chip (const juce::String& name, bool selected, bool removable)
{
    // The enabled flag is set on every chip; selected lights it, and removable is passed as true
    // only for entries typed on this page.
    return { name, TagBag::enabledFlag | (selected ? TagBag::selectedFlag : 0) | (removable ? TagBag::removableFlag : 0), 0, -1 };
}

void removeIgnoringCase (juce::StringArray& list, const juce::String& name)
{
    // Runs backwards so that a removal does not shift entries still to be visited, and removes
    // every match: with Bass, Pad, bass and the name BASS, indices 2 and 0 go and Pad remains.
    for (int i = list.size(); --i >= 0;)
        if (list[i].equalsIgnoreCase (name))
            list.remove (i);
}
} // namespace

PresetSavePage::DetailsSection::DetailsSection (PresetSavePage* ownerPage, CorvellParameterFloat* uiScaleParameter)
    : owner (ownerPage),
      uiScale (uiScaleParameter),
      categoryIcon (createCategoryIcon(), 2, uiScaleParameter),
      categoryTitle ("CATEGORY", "CATEGORY", uiScaleParameter),
      categoryBag (uiScaleParameter, true),
      newCategoryField (uiScaleParameter),
      addCategoryButton ("ADD", uiScaleParameter),
      cancelCategoryButton ("CANCEL", uiScaleParameter),
      authorIcon (createPersonIcon(), 2, uiScaleParameter),
      authorTitle ("AUTHOR", "AUTHOR", uiScaleParameter),
      authorField (uiScaleParameter),
      websiteField (uiScaleParameter),
      tagsIcon (createTagIcon(), 2, uiScaleParameter),
      tagsTitle ("TAGS", "TAGS", uiScaleParameter),
      clearTagsButton ("CLEAR TAGS", uiScaleParameter),
      tagBag (uiScaleParameter, true),
      newTagField (uiScaleParameter),
      addTagButton ("ADD", uiScaleParameter),
      cancelTagButton ("CANCEL", uiScaleParameter),
      descriptionTitle ("DESCRIPTION", "DESCRIPTION", uiScaleParameter),
      descriptionField (uiScaleParameter)
{
    // Only vertical scrolling is offered, since resized() gives the content exactly the viewport's
    // width.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (4);
    // The false keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    // Centring matters beyond looks: resized() places each icon on the assumption that the title
    // text sits in the middle of a full-width label.
    for (auto* title : { &categoryTitle, &authorTitle, &tagsTitle })
        title->setJustificationType (juce::Justification::centred);

    for (auto* icon : { &categoryIcon, &authorIcon, &tagsIcon })
        icon->setInterceptsMouseClicks (false, false);

    // The caption passed to each constructor is read back as the component's name and used as the
    // button text.
    for (auto* button : { &addCategoryButton, &cancelCategoryButton, &clearTagsButton, &addTagButton, &cancelTagButton })
        button->setButtonText (button->getName());

    for (auto* field : { &authorField, &websiteField })
    {
        field->setJustification (juce::Justification::centred);
        field->setIndents (0, 0);
    }

    for (auto* field : { &newCategoryField, &newTagField })
        field->setJustification (juce::Justification::centredLeft);

    descriptionField.setMultiLine (true, true);
    descriptionField.setReturnKeyStartsNewLine (true);

    juce::Component* parts[] = { &categoryIcon, &categoryTitle, &categoryBag, &newCategoryField, &addCategoryButton,
                                 &cancelCategoryButton, &authorIcon, &authorTitle, &authorField, &websiteField,
                                 &tagsIcon, &tagsTitle, &clearTagsButton, &tagBag, &newTagField, &addTagButton,
                                 &cancelTagButton, &descriptionTitle, &descriptionField };

    // This makes every part visible, so the calls that hide CLEAR TAGS and the entry rows have to
    // come after it.
    for (auto* part : parts)
        content.addAndMakeVisible (part);

    categoryBag.addListener (this);
    tagBag.addListener (this);

    for (auto* field : { &newCategoryField, &newTagField, &authorField, &websiteField, &descriptionField })
        field->addListener (this);

    for (auto* button : { &addCategoryButton, &cancelCategoryButton, &clearTagsButton, &addTagButton, &cancelTagButton })
        button->addListener (this);

    clearTagsButton.setVisible (false);
    updateCategoryEntry();
    updateTagEntry();
    // Sets the placeholders a first time; later calls come when the look and feel changes.
    lookAndFeelChanged();
}

PresetSavePage::DetailsSection::~DetailsSection()
{
    // The destructor body runs before the members are destroyed, so the controls still exist while
    // this listener is taken off them.
    for (auto* button : { &addCategoryButton, &cancelCategoryButton, &clearTagsButton, &addTagButton, &cancelTagButton })
        button->removeListener (this);

    for (auto* field : { &newCategoryField, &newTagField, &authorField, &websiteField, &descriptionField })
        field->removeListener (this);

    tagBag.removeListener (this);
    categoryBag.removeListener (this);
}

void PresetSavePage::DetailsSection::lookAndFeelChanged()
{
    // The colour is handed over as a value, so a new theme reaches the placeholders only by
    // setting them again. Alpha 0x66 is 102 of 255, or 40 percent.
    const auto placeholder = findColour (CorvellLookAndFeel::textColourId).withAlpha ((juce::uint8) 0x66);
    authorField.setTextToShowWhenEmpty ("name", placeholder);
    websiteField.setTextToShowWhenEmpty ("website", placeholder);
}

//==============================================================================
void PresetSavePage::DetailsSection::rebuildCategoryBag()
{
    std::vector<TagBag::Tag> chips;

    for (const auto& option : knownCategories)
    {
        // Matching ignores case, so a typed spelling that differs only in case still lights the
        // known chip.
        chips.push_back (chip (option.name, option.name.equalsIgnoreCase (chosenCategory), false));
        // The store knows it now: it is no longer one of ours.
        removeIgnoringCase (customCategories, option.name);
    }

    // Must follow the loop above, which has dropped the names that are known. With Bass known and
    // Bass and Riser typed, the bag gets one fixed Bass chip and a removable Riser chip, not Bass
    // twice.
    for (const auto& name : customCategories)
        chips.push_back (chip (name, name.equalsIgnoreCase (chosenCategory), true));

    categoryBag.setTags (chips);
    resized();
}

void PresetSavePage::DetailsSection::rebuildTagBag()
{
    std::vector<TagBag::Tag> chips;

    for (const auto& option : knownTags)
    {
        // Unlike the single category, any number of tags can be lit. Moving a tag from the typed
        // to the known list leaves chosenTags alone, so it stays chosen.
        chips.push_back (chip (option.name, chosenTags.contains (option.name, true), false));
        removeIgnoringCase (customTags, option.name);
    }

    for (const auto& name : customTags)
        chips.push_back (chip (name, chosenTags.contains (name, true), true));

    tagBag.setTags (chips);
    resized();
}

void PresetSavePage::DetailsSection::updateCategoryEntry()
{
    // The bag and the entry row start at the same height, so exactly one of them may show. The
    // layout does not read the flag, which is why no resized() is needed here.
    categoryBag.setVisible (! categoryEntryOpen);
    newCategoryField.setVisible (categoryEntryOpen);
    addCategoryButton.setVisible (categoryEntryOpen);
    cancelCategoryButton.setVisible (categoryEntryOpen);
    addCategoryButton.setEnabled (newCategoryField.getText().isNotEmpty());
}

void PresetSavePage::DetailsSection::updateTagEntry()
{
    tagBag.setVisible (! tagEntryOpen);
    newTagField.setVisible (tagEntryOpen);
    addTagButton.setVisible (tagEntryOpen);
    cancelTagButton.setVisible (tagEntryOpen);
    addTagButton.setEnabled (newTagField.getText().isNotEmpty());
}

void PresetSavePage::DetailsSection::closeEntry (bool categories)
{
    if (categories)
    {
        // The false suppresses the change callback that would normally refresh ADD, so
        // updateCategoryEntry() has to run afterwards to disable it.
        newCategoryField.setText ({}, false);
        categoryEntryOpen = false;
        updateCategoryEntry();
    }
    else
    {
        newTagField.setText ({}, false);
        tagEntryOpen = false;
        updateTagEntry();
    }
}

void PresetSavePage::DetailsSection::updateClearTagsVisibility()
{
    clearTagsButton.setVisible (! chosenTags.isEmpty());
}

void PresetSavePage::DetailsSection::addTypedCategory (const juce::String& text)
{
    const auto name = toTitleCase (text);

    // A name the store already knows may be added here too; the rebuild at the end removes it
    // again and lights the known chip instead.
    if (! customCategories.contains (name, true))
        customCategories.add (name);

    // The owner is told only about a real change. The save buttons are included because saving
    // requires a category; the tag handlers update just the preview.
    if (chosenCategory != name)
    {
        chosenCategory = name;
        owner->updateSaveButtons();
        owner->updatePreview();
    }

    // The typed text stays in the hidden field until closeEntry() or tagBagAddClicked() empties
    // it.
    categoryEntryOpen = false;
    updateCategoryEntry();
    rebuildCategoryBag();
}

void PresetSavePage::DetailsSection::addTypedTag (const juce::String& text)
{
    const auto name = toTitleCase (text);

    if (! customTags.contains (name, true))
        customTags.add (name);

    // Adding a tag that is already chosen keeps it chosen; only a click on its chip toggles it
    // off.
    if (! chosenTags.contains (name, true))
        chosenTags.add (name);

    owner->updatePreview();
    rebuildTagBag();
    tagEntryOpen = false;
    updateTagEntry();
    updateClearTagsVisibility();
}

//==============================================================================
void PresetSavePage::DetailsSection::tagBagTagClicked (TagBag& bag, const juce::String& name)
{
    if (&bag == &categoryBag)
    {
        // Clicking the chosen category again does not clear it. The rebuild below still runs and
        // lights its chip from chosenCategory.
        if (chosenCategory != name)
        {
            chosenCategory = name;
            owner->updateSaveButtons();
            owner->updatePreview();
        }

        rebuildCategoryBag();
        return;
    }

    if (chosenTags.contains (name, true))
        removeIgnoringCase (chosenTags, name);
    else
        chosenTags.add (name);

    owner->updatePreview();
    rebuildTagBag();
    updateClearTagsVisibility();
}

void PresetSavePage::DetailsSection::tagBagTagRemoved (TagBag& bag, const juce::String& name)
{
    if (&bag == &categoryBag)
    {
        // The name must leave the custom list before the rebuild, or its chip would come straight
        // back.
        removeIgnoringCase (customCategories, name);

        if (chosenCategory.isNotEmpty() && chosenCategory.equalsIgnoreCase (name))
        {
            // Removing the chosen category leaves none chosen, so the save buttons must be
            // updated; removing another one leaves the choice as it was.
            chosenCategory = {};
            owner->updateSaveButtons();
            owner->updatePreview();
        }

        rebuildCategoryBag();
        return;
    }

    removeIgnoringCase (customTags, name);
    removeIgnoringCase (chosenTags, name);
    rebuildTagBag();
    owner->updatePreview();
    updateClearTagsVisibility();
}

void PresetSavePage::DetailsSection::tagBagAddClicked (TagBag& bag)
{
    const bool categories = &bag == &categoryBag;
    auto& field = categories ? newCategoryField : newTagField;
    auto& open = categories ? categoryEntryOpen : tagEntryOpen;

    field.setText ({}, false);
    // The references make one body serve both bags. The field is emptied without a callback, so
    // the update call below also sets ADD to disabled.
    open = ! open;

    if (categories)
        updateCategoryEntry();
    else
        updateTagEntry();

    // Comes after the row is made visible, because a hidden component cannot take the keyboard
    // focus.
    if (open)
        field.grabKeyboardFocus();
}

//==============================================================================
void PresetSavePage::DetailsSection::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &newCategoryField)
        addCategoryButton.setEnabled (newCategoryField.getText().isNotEmpty());
    else if (&editor == &newTagField)
        addTagButton.setEnabled (newTagField.getText().isNotEmpty());
    else
        owner->updatePreview();
}

void PresetSavePage::DetailsSection::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return does not pass through the ADD button, so the empty check that its disabled state
    // provides is repeated here.
    if (&editor == &newCategoryField && newCategoryField.getText().isNotEmpty())
        addTypedCategory (newCategoryField.getText());
    else if (&editor == &newTagField && newTagField.getText().isNotEmpty())
        addTypedTag (newTagField.getText());
}

void PresetSavePage::DetailsSection::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &newCategoryField || &editor == &newTagField)
        closeEntry (&editor == &newCategoryField);
}

// Losing the focus neither adds nor discards a half-typed entry; the row stays open.
void PresetSavePage::DetailsSection::textEditorFocusLost (juce::TextEditor&) {}

void PresetSavePage::DetailsSection::buttonClicked (juce::Button* button)
{
    // Buttons are told apart by address, since ADD and CANCEL are each the name of two of them.
    if (button == &addCategoryButton)
    {
        addTypedCategory (newCategoryField.getText());
    }
    else if (button == &cancelCategoryButton)
    {
        closeEntry (true);
    }
    else if (button == &addTagButton)
    {
        addTypedTag (newTagField.getText());
    }
    else if (button == &cancelTagButton)
    {
        closeEntry (false);
    }
    else if (button == &clearTagsButton)
    {
        // Only the choice is cleared; typed tags stay in the bag as unlit chips.
        chosenTags.clear();
        owner->updatePreview();
        rebuildTagBag();
        updateClearTagsVisibility();
    }
}

//==============================================================================
void PresetSavePage::DetailsSection::resized()
{
    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = getHeight();
    const int side = (int) (10.0f * s);
    const int edge = (int) (16.0f * s);
    // The clamps keep the sizes at zero or above when the section is smaller than its margins, as
    // before its first layout.
    const int iw = juce::jmax (0, W - 2 * side);
    const int C = juce::jmax (0, H - 2 * edge);

    viewport.setBounds (side, edge, iw, C);

    const int r = (int) (16.0f * s) + (int) (20.0f * s);
    const int gap = (int) (32.0f * s);
    const int titleH = (int) (20.0f * s);
    const int iconW = (int) (20.0f * s);
    const int iconGap = (int) (8.0f * s);
    const int fieldH = (int) (28.0f * s);

    const auto title = [&] (CorvellLabel& label, juce::Component* icon, int y)
    {
        label.setBounds (0, y, iw, titleH);

        // The text's left edge is half the spare width. At scale 1, with iw 500 and text 80 wide,
        // the text starts at 210 and the icon at 182, ending 8 pixels before it.
        if (icon != nullptr)
            icon->setBounds ((iw - label.getTextWidth()) / 2 - iconW - iconGap, y, iconW, titleH);
    };

    const auto entryRow = [&] (juce::Component& field, juce::Component& add, juce::Component& cancel, int y)
    {
        const int addW = (int) (40.0f * s);
        const int cancelW = (int) (60.0f * s);
        const int buttonH = (int) (20.0f * s);
        // Room for both buttons is reserved on each side so the field stays centred. At scale 1
        // with iw 500, f is 500 - 232 = 268 and x is 116; ADD spans 392 to 432 and CANCEL 440 to
        // 500, ending at the content's edge.
        const int f = juce::jmin (iw - 2 * (cancelW + addW + 2 * iconGap), (int) (300.0f * s));
        const int x = iw / 2 - f / 2;
        const int buttonY = y + (fieldH - buttonH) / 2;

        field.setBounds (x, y, juce::jmax (0, f), fieldH);
        add.setBounds (x + f + iconGap, buttonY, addW, buttonH);
        cancel.setBounds (add.getRight() + iconGap, buttonY, cancelW, buttonH);
    };

    title (categoryTitle, &categoryIcon, 0);
    entryRow (newCategoryField, addCategoryButton, cancelCategoryButton, r);
    // The bag is given its width first, with C as a provisional height, then its content height is
    // read and the bag is cut to that height.
    categoryBag.setBounds (0, r, iw, C);
    const int b1 = categoryBag.getContentHeight();
    categoryBag.setBounds (0, r, iw, b1);

    // Positions chain downwards from here. At scale 1 with b1 60, y1 is 36 + 60 + 32 = 128, the
    // author field starts at 164, the website field at 208, and y2 is 268.
    const int y1 = r + b1 + gap;
    title (authorTitle, &authorIcon, y1);
    const int fieldW = juce::jmin (iw, (int) (300.0f * s));
    const int fieldX = (iw - fieldW) / 2;
    authorField.setBounds (fieldX, y1 + r, fieldW, fieldH);
    websiteField.setBounds (fieldX, y1 + r + fieldH + (int) (16.0f * s), fieldW, fieldH);

    const int y2 = websiteField.getY() + fieldH + gap;
    title (tagsTitle, &tagsIcon, y2);
    const int clearW = (int) (90.0f * s);
    clearTagsButton.setBounds (juce::jmax (0, iw - iconGap - clearW), y2, clearW, titleH);

    entryRow (newTagField, addTagButton, cancelTagButton, y2 + r);
    // The unscaled inset of 6 pixels on each side keeps the chips clear of the 4-pixel scroll bar.
    const int tagBagW = juce::jmax (0, W - 2 * side - 12);
    tagBag.setBounds (6, y2 + r, tagBagW, C);
    const int b2 = tagBag.getContentHeight();
    tagBag.setBounds (6, y2 + r, tagBagW, b2);

    const int y3 = y2 + r + b2 + gap;
    title (descriptionTitle, nullptr, y3);
    // The description takes the height left in the viewport, but at least 80 scaled pixels. At
    // scale 1 with y3 + r at 450, a C of 600 gives 150 and nothing scrolls; a C of 500 gives 80,
    // so the content is 530 high and scrolls.
    const int descriptionH = juce::jmax ((int) (80.0f * s), C - (y3 + r));
    descriptionField.setBounds (6, y3 + r, juce::jmax (0, iw - 12), descriptionH);

    content.setSize (iw, y3 + r + descriptionH);
}
