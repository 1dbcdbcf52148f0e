/*
 * Fills and lays out the preview of the current preset. updatePreview reads the current and
 * default preset under the state lock, writes texts and visibility into the controls of
 * PreviewSection and ends with resized, which reads that visibility back to stack the rows. Hidden
 * or empty rows take no space there, so a change of text or visibility needs a new layout
 * afterwards. With the default preset, or with none, only the name is shown.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "presets/Preset.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/ComponentAlpha.h"
#include "ui/presets/PresetBrowserIcons.h"
#include "ui/presets/PreviewSummary.h"

using PreviewSummary::placeholderAlpha;
using PreviewSummary::setItalic;
using PreviewSummary::showValue;

namespace
{
// An author's address leads somewhere only when it is a web address that
// names a host: a preset without one reads back as a bare "http://".
bool hasHost (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https")) && url.getDomain().isNotEmpty();
}
} // namespace

//==============================================================================
PresetLibraryPage::PreviewSection::PreviewSection (std::unique_ptr<juce::Component> previewToShow,
                                                   CorvellParameterFloat* uiScaleParameter)
    : Panel (std::move (previewToShow), uiScaleParameter),
      presetIcon (createSlidersIcon(), 4, uiScaleParameter),
      nameLabel ("PRESET", "PRESET", uiScaleParameter),
      descriptionEditor (uiScaleParameter),
      categoryIcon (createCategoryIcon(), 4, uiScaleParameter),
      categoryLabel ("CATEGORY", "CATEGORY", uiScaleParameter),
      authorIcon (createPersonIcon(), 4, uiScaleParameter),
      authorLabel ("AUTHOR", "AUTHOR", uiScaleParameter),
      authorLink (juce::URL(), {}, {}, uiScaleParameter),
      tagsIcon (createTagIcon(), 3, uiScaleParameter),
      tagsLabel ({}, {}, uiScaleParameter),
      bankIcon (createBankIcon(), 4, uiScaleParameter),
      bankLabel ("BANK", "BANK", uiScaleParameter)
{
    presetIcon.setInterceptsMouseClicks (false, false);
    PreviewSummary::setUpNameLabel (nameLabel);

    PreviewSummary::setUpDescription (descriptionEditor);

    for (auto* icon : { &categoryIcon, &authorIcon, &tagsIcon, &bankIcon })
        PreviewSummary::setUpIcon (*icon);

    for (auto* label : { &categoryLabel, &authorLabel, &tagsLabel, &bankLabel })
        PreviewSummary::setUpDetailLabel (*label);

    PreviewSummary::setUpLink (authorLink);

    juce::Component* parts[] = { &presetIcon, &nameLabel, &descriptionEditor, &categoryIcon, &categoryLabel,
                                 &authorIcon, &authorLabel, &authorLink, &tagsIcon, &tagsLabel, &bankIcon, &bankLabel };

    // The parts are children of content, so the bounds they get in resized are relative to it and
    // not to the section.
    for (auto* part : parts)
        content.addAndMakeVisible (part);
}

PresetLibraryPage::PreviewSection::~PreviewSection() = default;

// Runs when the tags change and again from resized, so the text is derived anew from the stored
// tags each time.
void PresetLibraryPage::PreviewSection::updateTagsLine()
{
    PreviewSummary::showTags (tagsLabel, tags);
}

void PresetLibraryPage::PreviewSection::resized()
{
    // Without a page size the copy has no proportions to keep, so nothing is placed until there is
    // one.
    if (pageSize.x <= 0 || pageSize.y <= 0)
        return;

    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = juce::jmax (getHeight(), 0);
    const int E = (int) (24.0f * s);
    const int G = (int) (4.0f * s);
    const int t = (int) (32.0f * s);
    const int R = (int) (20.0f * s);

    const int top = juce::jmin (H, (int) (16.0f * s));
    // The height left between a top margin of 16 and a bottom margin of 32 at scale 1: 300 gives
    // 252. The inner minimum keeps it from going negative; a height of 30 gives 0.
    const int a = H - top - juce::jmin (H - top, t);
    const int hw = juce::jmax (W - 2 * t, 0) / 2;

    // The copy keeps the page's proportions, centred in the left half.
    const int copyRight = PreviewSummary::placeCopy (preview.get(), pageSize, hw, a, 32.0f * s, 16.0f * s);
    const int X = copyRight + t;
    const int K = juce::jmax (W - (copyRight + 2 * t), 0);

    const auto row = [&] (juce::Component& icon, CorvellLabel& label, int y)
    {
        PreviewSummary::placeRow (icon, label, y, K, E, G, s);
    };

    row (presetIcon, nameLabel, 0);
    // From here y is the top of the next row. Each block moves it on only when it is shown, so a
    // hidden one leaves no gap.
    int y = PreviewSummary::placeDescription (descriptionEditor, descriptionEditor.isVisible(), K, E, G) + R;

    if (categoryLabel.isVisible() && categoryLabel.getText().isNotEmpty())
    {
        row (categoryIcon, categoryLabel, y);
        y += E + R;
    }

    const bool hasLink = authorLink.isVisible() && hasHost (authorLink.url);

    // A preset without an author's name still gets this row when it has a usable link, as the link
    // is placed relative to it.
    if (authorLabel.isVisible() && (authorLabel.getText().isNotEmpty() || hasLink))
    {
        row (authorIcon, authorLabel, y);
        int bottom = y + E;

        if (hasLink)
        {
            // At scale 1 with y at 100, the link spans 132 to 156 and the next row starts at 176.
            authorLink.setBounds (0, y + E + 2 * G, K, E);
            bottom = authorLink.getBottom();
        }

        y = bottom + R;
    }

    if (tagsLabel.isVisible())
    {
        // The label needs its width, the column less icon and gap (336 - 28 = 308), before the
        // tags line is made; row then sets the final position.
        tagsLabel.setBounds (0, y, K - juce::jmin (K, E + G), E);
        updateTagsLine();
        row (tagsIcon, tagsLabel, y);
        y += E + R;
    }

    if (bankLabel.isVisible() && bankLabel.getText().isNotEmpty())
    {
        row (bankIcon, bankLabel, y);
        // The bank is the last row, so no gap follows and the content ends at its lower edge.
        y += E;
    }

    content.setBounds (content.getX(), content.getY(), K, y);
    // Content lower than the free height is centred in it: 150 in 252 moves the view down by 51.
    // Taller content gets the full height and scrolls.
    const int m = juce::jmin (content.getHeight(), a);
    viewport.setBounds (X, top + (a - m) / 2, K, m);
}

//==============================================================================
void PresetLibraryPage::updatePreview()
{
    auto& store = getPresetManager();
    auto& preview = previewSection;
    std::shared_ptr<Preset> current, defaultPreset;

    {
        // Both pointers are read under one lock, so the comparison below is between values of the
        // same moment; the shared pointers keep the presets alive after it is released.
        const juce::ScopedLock lock (processor.getStateLock());
        current = store.currentPreset;
        defaultPreset = store.defaultPreset;
    }

    const bool detailed = current != nullptr && current != defaultPreset;

    for (juce::Component* part : { (juce::Component*) &preview.descriptionEditor, (juce::Component*) &preview.categoryIcon,
                                   (juce::Component*) &preview.categoryLabel, (juce::Component*) &preview.authorIcon,
                                   (juce::Component*) &preview.authorLabel, (juce::Component*) &preview.authorLink,
                                   (juce::Component*) &preview.tagsIcon, (juce::Component*) &preview.tagsLabel,
                                   (juce::Component*) &preview.bankIcon, (juce::Component*) &preview.bankLabel })
        part->setVisible (detailed);

    if (current != nullptr)
    {
        const bool modified = store.modified.load();
        auto name = current->file.getFileNameWithoutExtension();

        // The star is added before the tests for an empty name, so a modified preset without a
        // file name shows "*" at full alpha and not the placeholder.
        if (modified)
            name << "*";

        preview.nameLabel.setText (name.isEmpty() ? juce::String ("empty") : name, juce::dontSendNotification);
        setItalic (preview.nameLabel, modified || name.isEmpty());
        setAlphaIfChanged (preview.nameLabel, name.isEmpty() ? placeholderAlpha : 1.0f);

        preview.descriptionEditor.setText (current->description, false);
        showValue (preview.categoryLabel, current->category);
        showValue (preview.authorLabel, current->author);

        // The stored address stays as the file has it; only one that names
        // a host is worth a link (an empty one reads "http://").
        preview.authorLink.url = current->authorUrl;
        // This overrides the visibility set in the loop above, so detailed has to be tested again.
        preview.authorLink.setVisible (detailed && hasHost (current->authorUrl));
        // The address is written straight into a field, so the redraw is asked for by hand.
        preview.authorLink.repaint();

        preview.tags = current->tags;
        preview.updateTagsLine();
        showValue (preview.bankLabel, store.getBankName (current->file));
    }
    else
    {
        // With no preset loaded the store supplies the text, shown italic and faded like a
        // placeholder.
        preview.nameLabel.setText (store.getCurrentPresetName(), juce::dontSendNotification);
        setItalic (preview.nameLabel, true);
        setAlphaIfChanged (preview.nameLabel, placeholderAlpha);
    }

    preview.resized();
}
