/*
 * Fills the category, author and tag chips from the store, turns clicks on them into filters, and
 * mirrors the filters in the search field. rebuildFilterTags reads the store's options and
 * filters, hands each bag its chips and lays the section out again. tagBagTagClicked writes the
 * changed filter under the processor's state lock, then has the store save and apply it with the
 * lock released. While the section is hidden, a rebuild only sets chipsOutOfDate, and
 * visibilityChanged runs onShown when it appears.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"

namespace
{
using FilterOption = CorvellPresetManager::FilterOption;

// The chips of one filter group: the most used values first (as the bag
// sorts them), each with the number of presets it would leave.
template <typename IsSelected>
std::vector<TagBag::Tag> chipsOf (const std::vector<FilterOption>& options, IsSelected&& isSelected)
{
    std::vector<TagBag::Tag> chips;
    chips.reserve (options.size());

    for (const auto& option : options)
    {
        const bool selected = isSelected (option.name);
        // A selected chip stays enabled even when it matches nothing, so that the user can still
        // click it off. With 12 presets in total and 0 matching, an unselected chip gets neither
        // flag, a selected one gets both.
        const bool enabled = option.matchingCount > 0 || selected;
        chips.push_back ({ option.name,
                           (selected ? TagBag::selectedFlag : 0) | (enabled ? TagBag::enabledFlag : 0),
                           option.totalCount,
                           option.matchingCount });
    }

    return chips;
}
} // namespace

//==============================================================================
PresetLibraryPage::FiltersSection::FiltersSection (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      categoryIcon (createCategoryIcon(), 3, uiScaleParameter),
      categoryLabel ("CATEGORY", "CATEGORY", uiScaleParameter),
      categoryBag (uiScaleParameter, false),
      authorIcon (createPersonIcon(), 3, uiScaleParameter),
      authorLabel ("AUTHOR", "AUTHOR", uiScaleParameter),
      authorBag (uiScaleParameter, false),
      tagsIcon (createTagIcon(), 3, uiScaleParameter),
      tagsLabel ("TAGS", "TAGS", uiScaleParameter),
      tagsBag (uiScaleParameter, false)
{
    // Clicks on the bare section pass through to what lies behind it; its children still get
    // theirs.
    setInterceptsMouseClicks (false, true);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (4);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    for (auto* icon : { &categoryIcon, &authorIcon, &tagsIcon })
        icon->setInterceptsMouseClicks (false, false);

    for (auto* label : { &categoryLabel, &authorLabel, &tagsLabel })
        label->setJustificationType (juce::Justification::left);

    juce::Component* parts[] = { &categoryIcon, &categoryLabel, &categoryBag,
                                 &authorIcon, &authorLabel, &authorBag,
                                 &tagsIcon, &tagsLabel, &tagsBag };

    for (auto* part : parts)
        content.addAndMakeVisible (part);
}

PresetLibraryPage::FiltersSection::~FiltersSection() = default;

void PresetLibraryPage::FiltersSection::visibilityChanged()
{
    // onShown must lead to rebuildFilterTags, which clears the flag; the section is visible by
    // now, so that call does not put the work off again.
    if (isVisible() && chipsOutOfDate && onShown != nullptr)
        onShown();
}

void PresetLibraryPage::FiltersSection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void PresetLibraryPage::FiltersSection::resized()
{
    const float s = uiScaleOf (uiScale);
    const int b = (int) (16.0f * s);
    const int d = juce::jmax (getWidth() - 2 * b, 0);
    const int titleHeight = (int) (22.0f * s);
    const int iconGap = (int) (10.0f * s);
    const int groupGap = (int) (32.0f * s);
    const int bagWidth = juce::jmax (d - 2 * b, 0);

    viewport.setBounds (b, b, d, juce::jmax (getHeight() - 2 * b, 0));

    int y = 0;

    const auto layOutGroup = [&] (CorvellOpenPathButton& icon, CorvellLabel& title, TagBag& bag)
    {
        // An empty group takes no room at all.
        if (bag.getNumTags() == 0)
        {
            // y stays where it is, so the next group moves up into the free place.
            for (juce::Component* part : { (juce::Component*) &icon, (juce::Component*) &title, (juce::Component*) &bag })
                part->setBounds (0, y, 0, 0);

            return;
        }

        title.setBounds (0, y, d, titleHeight);
        const int textWidth = title.getTextWidth();
        // Centred by its text alone, with the icon hung to its left. At s = 1, d = 600 and a text
        // width of 80, the title starts at 260 and the icon at 260 - 22 - 10 = 228.
        title.setBounds ((d - textWidth) / 2, y, textWidth, titleHeight);
        icon.setBounds (title.getX() - titleHeight - iconGap, y, titleHeight, titleHeight);

        // The bag learns its width first, then gets the height its chips
        // need at that width.
        bag.setBounds (b, y + titleHeight + b, bagWidth, titleHeight);
        const int bagHeight = bag.getContentHeight();
        bag.setBounds (b, y + titleHeight + b, bagWidth, bagHeight);

        // At s = 1 a bag 60 high moves y on by 22 + 16 + 60 + 32 = 130; the last group's gap stays
        // as room at the foot of the content.
        y += titleHeight + b + bagHeight + groupGap;
    };

    layOutGroup (categoryIcon, categoryLabel, categoryBag);
    layOutGroup (authorIcon, authorLabel, authorBag);
    layOutGroup (tagsIcon, tagsLabel, tagsBag);

    // The old position is kept, since it holds the scroll offset.
    content.setBounds (content.getX(), content.getY(), d, y);
}

//==============================================================================
void PresetLibraryPage::rebuildFilterTags()
{
    // Hidden chips show nothing: they are built when the section shows.
    if (! filtersSection.isVisible())
    {
        filtersSection.chipsOutOfDate = true;
        return;
    }

    filtersSection.chipsOutOfDate = false;
    auto& store = getPresetManager();
    const auto filters = store.getFilters();

    filtersSection.categoryBag.setTags (chipsOf (store.getCategories (false), [&filters] (const juce::String& name)
    {
        return name.equalsIgnoreCase (filters.category);
    }));

    std::vector<FilterOption> authors;

    {
        // Copied, so that the chips are built without holding the lock.
        const juce::ScopedLock lock (processor.getStateLock());
        authors = store.authorOptions;
    }

    filtersSection.authorBag.setTags (chipsOf (authors, [&filters] (const juce::String& name)
    {
        return name.equalsIgnoreCase (filters.author);
    }));

    filtersSection.tagsBag.setTags (chipsOf (store.getTags(), [&filters] (const juce::String& name)
    {
        return filters.tags.contains (name);
    }));

    // Called directly: the section's own size has not changed, yet new chips can alter the height
    // of a group and the place of those below it.
    filtersSection.resized();
}

void PresetLibraryPage::tagBagTagClicked (TagBag& bag, const juce::String& name)
{
    auto& store = getPresetManager();
    const auto filters = store.getFilters();

    if (&bag == &filtersSection.tagsBag)
    {
        auto tags = filters.tags;

        if (tags.contains (name, true))
            tags.removeString (name, false);
        else
            tags.add (name);

        {
            const juce::ScopedLock lock (processor.getStateLock());
            store.filters.tags = tags;
        }

        store.saveFilters();
        store.applyFilters();
        return;
    }

    // Author and category hold one value each, so a click replaces it; the member pointer lets
    // both share this code. With category Bass set, a click on Lead stores Lead, and a click on
    // Bass stores an empty string.
    const auto toggleValue = [&] (const juce::String& current, juce::String CorvellPresetManager::Filters::*field)
    {
        // A second click on the selected value clears it.
        const auto value = current.equalsIgnoreCase (name) ? juce::String() : name;

        {
            const juce::ScopedLock lock (processor.getStateLock());

            // Returning here leaves the lambda and frees the lock with no save and no filter run,
            // as nothing would change.
            if (value.equalsIgnoreCase (store.filters.*field))
                return;

            store.filters.*field = value;
        }

        store.saveFilters();
        store.applyFilters();
    };

    if (&bag == &filtersSection.authorBag)
        toggleValue (filters.author, &CorvellPresetManager::Filters::author);
    else if (&bag == &filtersSection.categoryBag)
        toggleValue (filters.category, &CorvellPresetManager::Filters::category);
}

void PresetLibraryPage::tagBagTagRemoved (TagBag&, const juce::String&)
{
}

void PresetLibraryPage::tagBagAddClicked (TagBag&)
{
}

//==============================================================================
void PresetLibraryPage::updateSearchBar()
{
    // The phrase is written into the editor further down with notification off, or it would come
    // back as if the user had typed it.
    auto& store = getPresetManager();
    auto& bar = searchSection.searchBar;

    // The name comes from getShownBank, not from the filter's prefix, because the root bank and
    // All Banks share an empty prefix.
    const auto bank = getShownBank();
    const auto filters = store.getFilters();

    bar.bankName = bank != nullptr ? bank->name : juce::String();
    bar.category = filters.category;
    bar.author = filters.author;
    bar.tags = filters.tags;
    bar.clearFiltersButton.setVisible (hasChipFilters (filters));
    bar.updateFilters();

    // What the user is typing and has not been reported yet stays: it is
    // newer than the store's phrase and reaches the store when its delay
    // ends.
    if (! bar.hasPendingTextChange())
        bar.textEditor.setText (filters.phrase, false);

    // Goes by the store's phrase, not by text still waiting for its delay.
    bar.clearTextButton.setVisible (filters.phrase.isNotEmpty());
    updateConnectors();
}
