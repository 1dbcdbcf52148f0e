/*
 * Fills, colours and lays out one row of preset columns, and turns mouse input into listener
 * calls. `showPreset` changes text and placeholder style, `setSelected` colour and alpha, and
 * `setColumnWidths` geometry, so the three can come in any order and be repeated when the row is
 * given another preset. Both kinds of click end in the listener list; the row itself neither loads
 * a preset nor changes a favourite. The UI scale is read again at each paint and layout instead of
 * being stored.
 */
#include "ui/presets/CorvellPresetComponent.h"

#include "presets/Preset.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/ComponentAlpha.h"
#include "ui/presets/PresetBrowserIcons.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
// 191/255: the secondary columns of a row that is not the current preset.
constexpr float dimmedColumnAlpha = 1.0f - 64.0f / 255.0f;
} // namespace

//==============================================================================
CorvellPresetComponent::PresetLabel::PresetLabel (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter)
{
}

CorvellPresetComponent::PresetLabel::~PresetLabel() = default;

void CorvellPresetComponent::PresetLabel::paint (juce::Graphics& g)
{
    // The look-and-feel's face for labels, at the row's own height.
    auto font = getLookAndFeel().getLabelFont (*this).withHeight (15.0f * uiScaleOf (uiScale));
    font.setItalic (italic);

    g.setFont (font);
    // This alpha multiplies with the component alpha that `applySelectedLook` gives a column: a
    // missing author in an unselected row ends at 0.5 * 191/255, about 0.37.
    g.setColour (findColour (juce::Label::textColourId).withAlpha (italic ? 0.5f : 1.0f));
    g.drawText (getText(), getLocalBounds(), getJustificationType(), true);
}

//==============================================================================
CorvellPresetComponent::CorvellPresetComponent (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      favouriteButton (createHeartIcon(), 5, uiScaleParameter),
      nameLabel (uiScaleParameter),
      categoryLabel (uiScaleParameter),
      authorLabel (uiScaleParameter),
      bankLabel (uiScaleParameter)
{
    favouriteButton.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (favouriteButton);
    favouriteButton.addListener (this);

    for (auto* label : { &nameLabel, &categoryLabel, &authorLabel, &bankLabel })
    {
        addAndMakeVisible (*label);
        label->setJustificationType (juce::Justification::left);
        label->setMinimumHorizontalScale (1.0f);
        // Clicks go to the row.
        label->setInterceptsMouseClicks (false, false);
    }

    applySelectedLook();
    setRepaintsOnMouseActivity (true);
}

CorvellPresetComponent::~CorvellPresetComponent()
{
    favouriteButton.removeListener (this);
}

void CorvellPresetComponent::showPreset (std::shared_ptr<Preset> presetToShow, const juce::String& bank)
{
    // The row shares ownership, so a listener can still read `preset` from it after the store has
    // replaced its records.
    preset = std::move (presetToShow);
    bankName = bank;

    const auto show = [] (PresetLabel& label, const juce::String& text, const juce::String& placeholder)
    {
        const bool missing = text.isEmpty();
        label.setText (missing ? placeholder : text, juce::dontSendNotification);

        // `setText` repaints only when the text differs. A category really named "no category"
        // followed by a missing one leaves the text equal, so a change of style needs its own
        // repaint.
        if (label.italic != missing)
        {
            label.italic = missing;
            label.repaint();
        }
    };

    if (preset == nullptr)
    {
        show (nameLabel, {}, {});
        show (categoryLabel, {}, "no category");
        show (authorLabel, {}, "unknown");
        show (bankLabel, {}, "no bank");
        return;
    }

    show (nameLabel, preset->file.getFileNameWithoutExtension(), {});
    show (categoryLabel, preset->category, "no category");
    show (authorLabel, preset->author, "unknown");
    show (bankLabel, bankName, "no bank");
}

void CorvellPresetComponent::setColumnWidths (const std::vector<int>& widths)
{
    columnWidths = widths;
    // New widths do not change the row's bounds, so JUCE would not call this by itself.
    resized();
}

void CorvellPresetComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    // Set before the call, since `applySelectedLook` reads the flag.
    selected = shouldBeSelected;
    applySelectedLook();
}

void CorvellPresetComponent::applySelectedLook()
{
    // The colour is looked up on the row and then stored in each label. The name keeps full alpha
    // in both states; only the other three columns are dimmed.
    const auto colour = findColour (selected ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::textColourId);

    for (auto* label : { &nameLabel, &categoryLabel, &authorLabel, &bankLabel })
        label->setColour (juce::Label::textColourId, colour);

    for (auto* label : { &categoryLabel, &authorLabel, &bankLabel })
        setAlphaIfChanged (*label, selected ? 1.0f : dimmedColumnAlpha);
}

void CorvellPresetComponent::lookAndFeelChanged()
{
    // The labels hold explicit copies of the colour, which do not follow a new look-and-feel until
    // they are set again.
    applySelectedLook();
}

void CorvellPresetComponent::addListener (Listener* listener)
{
    // The list keeps bare pointers and owns nothing, so a listener must remove itself before it is
    // destroyed.
    listeners.add (listener);
}

void CorvellPresetComponent::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void CorvellPresetComponent::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a choice of this row.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    listeners.call ([this] (Listener& l) { l.presetComponentClicked (*this); });
}

void CorvellPresetComponent::buttonClicked (juce::Button*)
{
    // The argument can be ignored: the heart is the only button this row registers with.
    listeners.call ([this] (Listener& l) { l.presetComponentFavoriteClicked (*this); });
}

void CorvellPresetComponent::paint (juce::Graphics& g)
{
    // The labels let the mouse through, so hovering over a text column counts as hovering over the
    // row.
    if (isMouseOverOrDragging())
        g.fillAll (findColour (CorvellLookAndFeel::highlightColourId).withAlpha ((juce::uint8) 26));
}

void CorvellPresetComponent::resized()
{
    // Until `setColumnWidths` has supplied five widths there is nothing to lay out, and indexing
    // below would run past the vector.
    if (columnWidths.size() < 5)
        return;

    const float s = uiScaleOf (uiScale);
    const int h = getHeight();

    favouriteButton.setBounds (0, 0, (int) ((float) columnWidths[0] * s - 4.0f), h);

    PresetLabel* labels[] = { &nameLabel, &categoryLabel, &authorLabel, &bankLabel };
    float left = (float) columnWidths[0];

    // `left` adds up unscaled widths and is scaled only when used, so truncation does not build up
    // across columns. With widths 30, 200, 100 and scale 1.5 the name spans 47 to 343 and the
    // category starts at 347: the 2 and 4 are plain pixels that leave a gap of 4.
    for (size_t k = 1; k < 5; ++k)
    {
        labels[k - 1]->setBounds ((int) (left * s + 2.0f), 0, (int) ((float) columnWidths[k] * s - 4.0f), h);
        left += (float) columnWidths[k];
    }
}
