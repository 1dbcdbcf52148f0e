/*
 * Builds the preview half of the save page: a copy of the plug-in page on the left and a
 * scrollable summary of the preset on the right. updatePreview() copies the values of the entry
 * fields into the summary and then lays it out again. resized() does nothing until setPageSize()
 * has given a width and height other than 0, because the copy is fitted to those proportions.
 */
#include "ui/presets/PresetSavePage.h"

#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"
#include "ui/presets/PreviewSummary.h"

PresetSavePage::PreviewSection::PreviewSection (std::unique_ptr<juce::Component> previewToShow,
                                                CorvellParameterFloat* uiScaleParameter)
    : Panel (std::move (previewToShow), uiScaleParameter),
      nameIcon (createSlidersIcon(), 4, uiScaleParameter),
      nameLabel ("PRESET", "PRESET", uiScaleParameter),
      descriptionDisplay (uiScaleParameter),
      categoryIcon (createCategoryIcon(), 4, uiScaleParameter),
      categoryLabel ("CATEGORY", "CATEGORY", uiScaleParameter),
      authorIcon (createPersonIcon(), 4, uiScaleParameter),
      authorLabel ("AUTHOR", "AUTHOR", uiScaleParameter),
      websiteLink (juce::URL(), {}, {}, uiScaleParameter),
      tagsIcon (createTagIcon(), 3, uiScaleParameter),
      tagsLabel ({}, {}, uiScaleParameter)
{
    PreviewSummary::setUpNameLabel (nameLabel);

    PreviewSummary::setUpDescription (descriptionDisplay);

    for (auto* icon : { &nameIcon, &categoryIcon, &authorIcon, &tagsIcon })
        PreviewSummary::setUpIcon (*icon);

    for (auto* label : { &categoryLabel, &authorLabel, &tagsLabel })
        PreviewSummary::setUpDetailLabel (*label);

    PreviewSummary::setUpLink (websiteLink);

    juce::Component* parts[] = { &nameIcon, &nameLabel, &descriptionDisplay, &categoryIcon, &categoryLabel,
                                 &authorIcon, &authorLabel, &websiteLink, &tagsIcon, &tagsLabel };

    // The parts are children of content, so resized() places them in content's coordinates,
    // starting at 0, while the viewport is placed in the section's own.
    for (auto* part : parts)
        content.addAndMakeVisible (part);
}

PresetSavePage::PreviewSection::~PreviewSection() = default;

void PresetSavePage::PreviewSection::updateTagsLine()
{
    PreviewSummary::showTags (tagsLabel, tags);
}

void PresetSavePage::PreviewSection::setPageSize (int width, int height)
{
    pageSize = { width, height };
    // Called directly because a new page size need not change the section's own bounds, and then
    // no layout would follow by itself.
    resized();
}

void PresetSavePage::PreviewSection::resized()
{
    if (pageSize.x == 0 || pageSize.y == 0)
        return;

    const float s = uiScaleOf (uiScale);
    const int W = getWidth();
    const int H = juce::jmax (getHeight(), 0);
    const int rh = (int) (24.0f * s);
    const int gap = (int) (4.0f * s);
    const int spacing = (int) (20.0f * s);

    const int t = juce::jmin (H, rh);
    // The band left between a strip of rh at the top and one at the bottom. In a low section the
    // strips shrink first: with rh 24 and H 30, t is 24, the bottom strip 6 and h 0, never
    // negative.
    const int h = H - t - juce::jmin (H - t, rh);
    const int sm = (int) (32.0f * s);
    const int hw = juce::jmax (0, W - 2 * sm) / 2;

    // The copy keeps the page's proportions, centred in the left half.
    const int e = PreviewSummary::placeCopy (preview.get(), pageSize, hw, h, 32.0f * s, 24.0f * s);
    const int cx = sm + e;
    const int cw = juce::jmax (0, W - 2 * sm - e);

    const auto row = [&] (juce::Component& icon, CorvellLabel& label, int y)
    {
        PreviewSummary::placeRow (icon, label, y, cw, rh, gap, s);
    };

    row (nameIcon, nameLabel, 0);
    int y = PreviewSummary::placeDescription (descriptionDisplay, true, cw, rh, gap);

    row (categoryIcon, categoryLabel, y + spacing);
    y = categoryLabel.getBottom() + spacing;

    row (authorIcon, authorLabel, y);
    y = authorLabel.getBottom();

    // The link takes up room only when there is a URL. At scale 1 the tags row starts 20 below the
    // author row without it, and 8 + 24 + 20 = 52 below with it.
    if (websiteLink.url.toString (false).isNotEmpty())
    {
        websiteLink.setVisible (true);
        websiteLink.setBounds (0, y + 2 * gap, cw, rh);
        y = websiteLink.getBottom();
    }
    else
    {
        websiteLink.setVisible (false);
    }

    y += spacing;

    // The label has its width, cw less the icon column, before updateTagsLine() fills it.
    tagsLabel.setBounds (0, y, cw - juce::jmin (cw, rh + gap), rh);
    updateTagsLine();
    row (tagsIcon, tagsLabel, y);

    content.setSize (cw, tagsLabel.getBottom());
    const int vh = juce::jmin (content.getHeight(), h);
    // Short content is centred in the band: 300 high in h = 400 starts 50 below t. Taller content
    // is held to h and scrolls.
    viewport.setBounds (cx, t + (h - vh) / 2, cw, vh);
}

//==============================================================================
void PresetSavePage::updatePreview()
{
    auto& preview = previewSection;
    auto& details = detailsSection;

    PreviewSummary::showValue (preview.nameLabel, saveAsSection.nameField.getText());
    preview.descriptionDisplay.setText (details.descriptionField.getText(), false);
    PreviewSummary::showValue (preview.categoryLabel, details.chosenCategory);
    PreviewSummary::showValue (preview.authorLabel, details.authorField.getText());

    preview.websiteLink.url = juce::URL (details.websiteField.getText());
    preview.websiteLink.repaint();

    preview.tags = details.chosenTags;
    // Needed besides the call inside resized(), which returns early while no page size is set.
    preview.updateTagsLine();
    // An added or emptied URL moves the rows below it, so new values need a new layout.
    preview.resized();
}
