/*
 * Draws a search row with a text field in the middle, an optional bank chip on the left and filter
 * chips on the right, and passes clicks and edits to its listeners. updateFilters() rebuilds the
 * chips from bankName, tags, author and category, then dims, lays out and repaints the bar, so it
 * has to run after those values change. paint() takes the edges of its boxes from the positions
 * resized() gave the children. Typing is reported after a delay through one pending caller, which
 * the bar owns until it fires.
 */
#include "ui/presets/PresetSearchBar.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/ReadableColour.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/DelayedLambdaCaller.h"
#include "ui/presets/PresetBrowserIcons.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
// What the empty field shows, in the colour it is shown in where that reads.
constexpr const char* hintText = "search presets";
const juce::Colour hintColour (0x80ffffffu); // white at alpha 0x80

// Only the chip's text is cut, without an ellipsis; the bar's own bankName, author and category
// keep their full length.
juce::String chipText (const juce::String& value)
{
    return value.substring (0, PresetSearchBar::maxChipCharacters);
}
} // namespace

//==============================================================================
PresetSearchBar::Filter::Filter (PresetSearchBar* ownerBar, const juce::Path& iconPath, const juce::String& text,
                                 bool isBankChip, CorvellParameterFloat* uiScaleParameter)
    : owner (ownerBar),
      isBanks (isBankChip),
      uiScale (uiScaleParameter),
      icon (iconPath, 2, uiScaleParameter),
      label (text, text, uiScaleParameter)
{
    label.setJustificationType (juce::Justification::left);
    // A scale of 1 stops the label from squeezing its glyphs when the chip is narrower than its
    // text.
    label.setMinimumHorizontalScale (1.0f);

    // The chip takes the clicks itself and its children get none, so mouseUp() runs wherever on
    // the chip the press lands.
    setInterceptsMouseClicks (true, false);
    icon.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (icon);
    addAndMakeVisible (label);
}

PresetSearchBar::Filter::~Filter() = default;

void PresetSearchBar::Filter::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click.
    if (e.mouseWasDraggedSinceMouseDown() || owner == nullptr)
        return;

    // A listener may rebuild the chips, this one included: nothing of the
    // chip is touched after the call.
    auto* bar = owner;

    // The lambdas capture bar and not this, because updateFilters() called from a listener
    // destroys the chips while the remaining listeners are still to be called.
    if (isBanks)
        bar->listeners.call ([bar] (Listener& l) { l.searchBarBanksClicked (*bar); });
    else
        bar->listeners.call ([bar] (Listener& l) { l.searchBarFiltersClicked (*bar); });
}

void PresetSearchBar::Filter::resized()
{
    const float s = uiScaleOf (uiScale);
    auto area = getLocalBounds();

    icon.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), (int) (16.0f * s))));
    area.removeFromLeft (juce::jmin (area.getWidth(), (int) (2.0f * s)));
    label.setBounds (area);
}

int PresetSearchBar::Filter::getWantedWidth()
{
    // The 18 is the 16 for the icon plus the gap of 2 that resized() takes off, so the three
    // numbers must change together. At scale 1 a text 40 wide asks for 58.
    return (int) ((float) label.getTextWidth() + 18.0f * uiScaleOf (uiScale));
}

//==============================================================================
PresetSearchBar::PresetSearchBar (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      searchIcon (createSearchIcon(), 7, uiScaleParameter),
      clearTextButton (0, uiScaleParameter),
      clearFiltersButton (0, uiScaleParameter)
{
    addAndMakeVisible (textEditor);
    textEditor.addListener (this);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textEditor.setTextToShowWhenEmpty (hintText, hintColour);

    addAndMakeVisible (searchIcon);
    searchIcon.setAlpha (0.5f);
    searchIcon.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (clearTextButton);
    clearTextButton.setVisible (false);
    clearTextButton.onClick = [this] { clearTextClicked(); };

    addAndMakeVisible (clearFiltersButton);
    clearFiltersButton.setVisible (false);
    clearFiltersButton.onClick = [this]
    {
        listeners.call ([this] (Listener& l) { l.searchBarClearClicked (*this); });
    };

    updateFilters();
}

PresetSearchBar::~PresetSearchBar()
{
    // A pending report must never reach a listener once the bar is going.
    delete pendingTextChange;
    // Cleared so that hasPendingTextChange() cannot report a deleted caller during the rest of the
    // teardown.
    pendingTextChange = nullptr;

    listeners.clear();
    textEditor.removeListener (this);
}

void PresetSearchBar::addListener (Listener* listener)
{
    listeners.add (listener);
}

void PresetSearchBar::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

float PresetSearchBar::scale() const
{
    return uiScaleOf (uiScale);
}

void PresetSearchBar::updateFilters()
{
    // The old chips are destroyed before new ones are made, so no pointer to a chip may be kept
    // across this call.
    bankFilter.reset();
    filters.clear();

    if (bankName.isNotEmpty())
    {
        bankFilter = std::make_unique<Filter> (this, createBankIcon(), chipText (bankName), true, uiScale);
        addAndMakeVisible (*bankFilter);
    }

    const auto addFilter = [this] (const juce::Path& icon, const juce::String& text)
    {
        filters.push_back (std::make_unique<Filter> (this, icon, chipText (text), false, uiScale));
        addAndMakeVisible (*filters.back());
    };

    // One tag is shown by name, several by their number: three tags give a chip reading "3". The
    // chips are added in the order tags, author, category, and resized() places them from the
    // right, so tags end up rightmost.
    if (! tags.isEmpty())
        addFilter (createTagIcon(), tags.size() == 1 ? tags[0] : juce::String (tags.size()));

    if (author.isNotEmpty())
        addFilter (createPersonIcon(), author);

    if (category.isNotEmpty())
        addFilter (createCategoryIcon(), category);

    updateDimming();
    // Called directly because new chips have no bounds yet and the bar's own size has not changed.
    resized();
    repaint();
}

// An open panel dims the parts that belong to the other one: banksOpen fades the filter chips and
// their clear button, filtersOpen the bank chip. The text field fades under either panel, but only
// while it is empty, so a typed search stays at full strength.
void PresetSearchBar::updateDimming()
{
    const auto alpha = [] (bool dimmed) { return dimmed ? 0.5f : 1.0f; };
    const bool panelOpen = banksOpen || filtersOpen;

    if (bankFilter != nullptr)
        bankFilter->setAlpha (alpha (filtersOpen));

    for (auto& filter : filters)
        filter->setAlpha (alpha (banksOpen));

    clearFiltersButton.setAlpha (alpha (banksOpen));
    textEditor.setAlpha (alpha (panelOpen && textEditor.isEmpty()));
    clearTextButton.setAlpha (alpha (panelOpen));
}

void PresetSearchBar::textEditorTextChanged (juce::TextEditor&)
{
    // Every keystroke restarts the delay, so a burst of typing is reported
    // once, after its last keystroke.
    delete pendingTextChange;

    pendingTextChange = new DelayedLambdaCaller ([this]
    {
        // Cleared before the listeners run, so that a listener that changes the text starts a new
        // delay and does not delete the caller that is just reporting.
        pendingTextChange = nullptr;
        listeners.call ([this] (Listener& l) { l.searchBarTextChanged (*this); });
    }, textChangeDelayMs);
}

bool PresetSearchBar::hasPendingTextChange() const
{
    return pendingTextChange != nullptr;
}

void PresetSearchBar::clearTextClicked()
{
    // A text that was not empty comes back through the editor's own change
    // message, 250 ms later, as well.
    textEditor.setText ({}, true);
    // Reported at once, so that listeners need not wait out the typing delay after a click.
    listeners.call ([this] (Listener& l) { l.searchBarTextChanged (*this); });
    clearTextButton.setVisible (false);
}

// Cuts the bar up from both ends, and the text field gets what is left. At scale 1, 400 wide and
// 24 high without chips, the area runs from 6 to 394, the clear button takes 382 to 394, the
// search icon 6 to 30 and the field 30 to 376. Each cut is limited to the width that remains, so
// in a narrow bar the later parts shrink to 0.
void PresetSearchBar::resized()
{
    const float s = scale();
    const int margin = (int) (6.0f * s);
    auto area = juce::Rectangle<int> (margin, 0, juce::jmax (getWidth() - 2 * margin, 0), getHeight());

    const auto placeChip = [&area] (Filter& chip, bool fromLeft)
    {
        // The chip first gets the whole remaining area, so its label has its final height when
        // getWantedWidth() measures it; then it is cut to that width.
        chip.setBounds (area);
        const int width = juce::jmin (chip.getWantedWidth(), area.getWidth());
        chip.setBounds (fromLeft ? area.removeFromLeft (width) : area.removeFromRight (width));
    };

    const auto dropLeft = [&area] (int gap) { area.removeFromLeft (juce::jmin (area.getWidth(), gap)); };
    const auto dropRight = [&area] (int gap) { area.removeFromRight (juce::jmin (area.getWidth(), gap)); };

    if (bankFilter != nullptr)
    {
        placeChip (*bankFilter, true);
        dropLeft ((int) (16.0f * s));
    }

    if (! filters.empty())
    {
        clearFiltersButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), (int) (12.0f * s))));

        for (auto& filter : filters)
        {
            dropRight (margin);
            placeChip (*filter, false);
        }

        dropRight ((int) (16.0f * s));
    }

    // Laid out even while hidden, so the boxes do not move when it shows.
    clearTextButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), (int) (12.0f * s))));
    dropRight (margin);

    searchIcon.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), getHeight())));
    textEditor.setBounds (area);

    // The indent is set before the font, because applyEditorFont() works out the height from it.
    // At scale 1 a bar 24 high gives (24 - 2 * 3) * 0.7 = 12.6.
    textEditor.setIndents (0, (int) (3.0f * s));
    applyEditorFont();
}

void PresetSearchBar::lookAndFeelChanged()
{
    applyEditorFont();

    // The hint is white at half alpha, which vanishes on a light scheme's
    // field; there it takes the scheme's foreground at the same alpha.
    const auto background = findColour (CorvellLookAndFeel::backgroundColourId);
    // The accent at alpha 0x0d on the background is what paint() fills the boxes with, so the two
    // places must stay in step for the hint to be judged against the real field colour.
    const auto field = ReadableColour::over (findColour (CorvellLookAndFeel::accentColourId).withAlpha ((juce::uint8) 0x0d), background);
    textEditor.setTextToShowWhenEmpty (hintText, ReadableColour::on (field, hintColour,
                                                                     findColour (CorvellLookAndFeel::foregroundColourId),
                                                                     ReadableColour::textContrast));
}

void PresetSearchBar::applyEditorFont()
{
    const float height = (float) (getHeight() - 2 * textEditor.getTopIndent()) * 0.7f;
    auto font = getLookAndFeel().getAlertWindowFont().withHeight (juce::jmax (height, 0.0f));
    font.setBold (false);

    textEditor.setFont (font);
    // setFont() governs text entered from now on; text already in the field needs this second
    // call.
    textEditor.applyFontToAllText (font);
}

void PresetSearchBar::paint (juce::Graphics& g)
{
    const float s = scale();
    const int W = getWidth();
    const int H = getHeight();
    const int k = (int) (5.0f * s);
    const bool dim = banksOpen || filtersOpen;
    const auto accent = findColour (CorvellLookAndFeel::accentColourId);
    const float middle = (float) H * 0.5f;

    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));

    // The middles of the gaps between the three boxes.
    const int L = bankFilter != nullptr ? (int) ((float) searchIcon.getX() - 8.0f * s) : 0;
    // With no filters R equals W, and with no bank chip L is 0, which switches off the side boxes
    // below. The 8 is half of the 16 that resized() leaves between a box's contents and the next.
    const int R = ! filters.empty() ? (int) ((float) clearTextButton.getRight() + 8.0f * s) : W;

    const auto connector = [&] (int x)
    {
        // The cast picks the overload that takes 0 to 255; the float one used in box() takes 0 to
        // 1.
        g.setColour (accent.withAlpha ((juce::uint8) (dim ? 0x80 : 0xff)));
        g.drawLine ((float) (x - k), middle, (float) (x + k), middle, 1.0f);
    };

    const auto box = [&] (juce::Rectangle<int> area, float outlineAlpha)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (area);
        g.setColour (accent.withAlpha (outlineAlpha));
        g.drawRect (area, 1);
    };

    // With the search icon at x = 100 and scale 1, L is 92 and k is 5: the bank box ends at 87,
    // the middle box starts at 97, and the connector bridges the two.
    if (L > 0)
    {
        connector (L);
        box ({ 0, 0, L - k, H }, filtersOpen ? 0.5f : 1.0f);
    }

    if (W > R)
    {
        connector (R);
        box ({ R + k, 0, W - (R + k), H }, banksOpen ? 0.5f : 1.0f);
    }

    // The middle box fills whatever the side boxes leave, which is the full width when there are
    // neither bank nor filter chips.
    const int m = L > 0 ? L + k : 0;
    const int n = W > R ? R - k : W;
    box ({ m, 0, n - m, H }, dim ? (float) 0x80 / 255.0f : 1.0f);
}
