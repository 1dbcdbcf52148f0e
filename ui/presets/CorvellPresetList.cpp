/*
 * Keeps a label in step with the preset manager: its text and style follow the current preset, and
 * one of two marks sits at its left edge. The manager's callbacks lead to `updatePresetName` and
 * `updateIndicators`, which copy the shared pointers under the state lock and do their interface
 * work after releasing it. `resized` sets the font height and places the marks, while
 * `updatePresetName` measures the text and chooses the border that keeps it clear of them. The two
 * icon shapes at the end are plain geometry.
 */
#include "ui/presets/CorvellPresetList.h"

#include "ui/presets/PreviewSummary.h"

#include "presets/PresetStoreHost.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"

#include <algorithm>
#include <cmath>

CorvellPresetList::CorvellPresetList (CorvellPresetManager& presetManager, CorvellParameterFloat* scaleParameter)
    : manager (presetManager),
      uiScale (scaleParameter),
      favoriteButton (createHeartIcon(), 2, scaleParameter),
      modifiedMark (createAsteriskPath(), 6, scaleParameter)
{
    favoriteButton.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    modifiedMark.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    setJustificationType (juce::Justification::centred);
    setMinimumHorizontalScale (1.0f);
    setColour (juce::Label::backgroundColourId, findColour (CorvellLookAndFeel::backgroundColourId));
    setColour (juce::Label::outlineColourId, findColour (CorvellLookAndFeel::accentColourId));

    manager.addListener (this);
    updatePresetName();

    addAndMakeVisible (favoriteButton);
    addAndMakeVisible (modifiedMark);
    modifiedMark.setHighlighted (true);
    // Must follow `addAndMakeVisible`, which shows both marks; this call then hides whichever does
    // not apply.
    updateIndicators();

    // The lock covers only the pointer copy, so this handler does not hold it while the manager
    // toggles the favourite and tells its listeners. The copy keeps the preset alive meanwhile.
    favoriteButton.onClick = [this]
    {
        std::shared_ptr<Preset> current;
        {
            const juce::ScopedLock sl (manager.processor.getStateLock());
            current = manager.currentPreset;
        }

        if (current != nullptr)
            manager.toggleFavorite (current->hash);
    };
}

CorvellPresetList::~CorvellPresetList()
{
    // The manager holds a bare pointer to this list, so it has to be dropped before the members
    // the callbacks use are destroyed.
    manager.removeListener (this);
}

float CorvellPresetList::scale() const
{
    return uiScaleOf (uiScale);
}

void CorvellPresetList::presetManagerFavoritesChanged (CorvellPresetManager&)
{
    // A change of favourites cannot alter the name, so only the marks are refreshed.
    updateIndicators();
}

void CorvellPresetList::presetManagerCurrentPresetChanged (CorvellPresetManager&)
{
    updatePresetName();
    updateIndicators();
}

void CorvellPresetList::presetManagerModifiedChanged (CorvellPresetManager&)
{
    // The modified flag decides both the italic style and which mark is visible, so both updates
    // are needed.
    updatePresetName();
    updateIndicators();
}

void CorvellPresetList::updatePresetName()
{
    std::shared_ptr<Preset> current;
    {
        const juce::ScopedLock sl (manager.processor.getStateLock());
        current = manager.currentPreset;
    }

    auto font = getFont();
    bool italic = manager.modified.load();
    bool placeholder = false;

    if (current != nullptr)
    {
        const auto text = current->file.getFileNameWithoutExtension();
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (text));
        const int h = getHeight();

        // No border while the name and the mark both fit; then the border
        // grows with the overflow, up to the room of the square mark.
        const int left = std::min (std::max (textWidth - getWidth() + h + 8, 0), h + 8);
        // With width 200 and height 20, a text of 150 gives 150 - 200 + 28 = -22 and so no border,
        // 180 gives 8, and 250 gives 78, capped at 28. The cap clears the mark, which spans 4 to
        // 24, by 4 pixels.
        setBorderSize ({ 1, left, 1, 5 });
        setText (text, juce::dontSendNotification);
    }
    else
    {
        setBorderSize ({ 1, 5, 1, 5 });
        // The store names no preset with the placeholder itself.
        const juce::String placeholderText ("no preset selected");
        // Without a preset object the manager may still supply a name, which is then shown as an
        // ordinary one. Only an empty name, or the placeholder text itself, counts as a
        // placeholder.
        const auto name = manager.getCurrentPresetName();
        placeholder = name.isEmpty() || name == placeholderText;
        setText (placeholder ? placeholderText : name, juce::dontSendNotification);
    }

    // A placeholder reads as one: italic, at half strength.
    italic = italic || placeholder;
    font.setItalic (italic);
    setFont (font);

    if (placeholder != showsPlaceholder)
    {
        // Stored before the call because `applyTextColour` reads it. The colour is left alone
        // while the state stays the same.
        showsPlaceholder = placeholder;
        applyTextColour();
    }
}

void CorvellPresetList::applyTextColour()
{
    // Read from the look-and-feel and not through the label's own `findColour`: the next line
    // overrides the label's colour, so reading that back would dim an already dimmed colour again.
    const auto colour = getLookAndFeel().findColour (juce::Label::textColourId);
    setColour (juce::Label::textColourId, showsPlaceholder ? colour.withMultipliedAlpha (PreviewSummary::placeholderAlpha) : colour);
}

void CorvellPresetList::updateIndicators()
{
    std::shared_ptr<Preset> current, defaultPreset;
    {
        const juce::ScopedLock sl (manager.processor.getStateLock());
        current = manager.currentPreset;
        defaultPreset = manager.defaultPreset;
    }

    const bool modified = manager.modified.load();
    // The heart gives way to the asterisk, which occupies the same square, and is also hidden for
    // the default preset. The null test comes first in meaning too: with no preset there is no
    // hash to mark.
    favoriteButton.setVisible (current != nullptr && ! modified && current != defaultPreset);
    modifiedMark.setVisible (modified);
    favoriteButton.setHighlighted (current != nullptr && manager.isFavorite (current->hash));
}

void CorvellPresetList::mouseDown (const juce::MouseEvent&)
{
    showPresetMenu();
}

void CorvellPresetList::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // These are stored copies, so they have to be fetched again from the new look-and-feel.
    setColour (juce::Label::backgroundColourId, findColour (CorvellLookAndFeel::backgroundColourId));
    setColour (juce::Label::outlineColourId, findColour (CorvellLookAndFeel::accentColourId));
    modifiedMark.setColour (CorvellLookAndFeel::accentColourId, findColour (CorvellLookAndFeel::textColourId));
    applyTextColour();
}

void CorvellPresetList::resized()
{
    juce::Label::resized();

    auto font = getFont();
    // Only the height changes, so the italic style set by `updatePresetName` survives a resize.
    font.setHeight (15.0f * scale());
    setFont (font);

    const int h = getHeight();
    favoriteButton.setBounds (4, 0, std::max (h, 0), h);
    modifiedMark.setBounds (4, 0, std::max (h, 0), h);
}

juce::Path CorvellPresetList::createAsteriskPath()
{
    // Outline of six arms around the origin, 60 degrees apart. Each arm is 0.3 wide with its tip
    // centred at distance 1, and neighbouring arms meet in an inner corner 0.3 from the centre.
    static constexpr float points[][2] = {
        { 0.2598076f, -0.15f }, { 1.0f, -0.15f }, { 1.0f, 0.15f }, { 0.2598076f, 0.15f },
        { 0.6299038f, 0.7910255f }, { 0.3700962f, 0.9410254f }, { 0.0f, 0.3f },
        { -0.3700962f, 0.9410254f }, { -0.6299038f, 0.7910255f }, { -0.2598076f, 0.15f },
        { -1.0f, 0.15f }, { -1.0f, -0.15f }, { -0.2598076f, -0.15f },
        { -0.6299038f, -0.7910255f }, { -0.3700962f, -0.9410254f }, { 0.0f, -0.3f },
        { 0.3700962f, -0.9410254f }, { 0.6299038f, -0.7910255f }
    };

    juce::Path path;
    path.startNewSubPath (points[0][0], points[0][1]);

    // Starts at 1 because point 0 opened the path; closing it draws the last side of the sixth
    // arm.
    for (size_t i = 1; i < std::size (points); ++i)
        path.lineTo (points[i][0], points[i][1]);

    path.closeSubPath();
    return path;
}

juce::Path CorvellPresetList::createFunnelPath()
{
    // With y growing downwards, the mouth is 8 wide at the top and narrows to a stem 2 wide,
    // inside an 8 by 8 box.
    juce::Path path;
    path.startNewSubPath (-4.0f, -5.0f);
    path.lineTo (4.0f, -5.0f);
    path.lineTo (4.0f, -3.0f);
    path.lineTo (1.0f, 0.0f);
    path.lineTo (1.0f, 3.0f);
    path.lineTo (-1.0f, 3.0f);
    path.lineTo (-1.0f, 0.0f);
    path.lineTo (-4.0f, -3.0f);
    path.closeSubPath();
    return path;
}
