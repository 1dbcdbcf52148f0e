/*
 * Shows the banks as clickable tiles and turns a click into the store's bank filter. rebuild()
 * copies the store's bank list under the processor's state lock, then builds an All Banks tile and
 * one tile per bank and lays them out in a scrolling grid. A click goes from mouseUp to
 * bankClicked, which writes the filter under the lock and has the store save and apply it once the
 * lock is released. A tile's bank, count and selection are fixed at construction, so changing them
 * means new tiles. While the section is hidden, rebuild() only sets tilesOutOfDate, and
 * visibilityChanged catches up.
 */
#include "ui/presets/PresetLibraryPage.h"

#include "PresetBrowserData.h"
#include "presets/PresetBanks.h"
#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <cmath>

namespace
{
using Bank = CorvellPresetManager::Bank;

// Gives null when the data does not parse as XML; the tile then has only its name and badge, hence
// the null checks on its picture.
std::unique_ptr<juce::Drawable> iconFromSvg (const char* data, int size)
{
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}

// A null bank stands for All Banks. The factory and user names are tested before the artwork, so
// those two show their built-in icon even when they carry artwork.
std::unique_ptr<juce::Component> imageFor (const std::shared_ptr<Bank>& bank)
{
    using namespace PresetBrowserData;

    if (bank == nullptr)
        return iconFromSvg (allbanks_svg, allbanks_svgSize);

    // Told apart by case, as the banks themselves are: a folder "factory"
    // is a bank of its own.
    if (bank->name == PresetBanks::factoryBankName)
        return iconFromSvg (factory_svg, factory_svgSize);

    if (bank->name == PresetBanks::userBankName)
        return iconFromSvg (user_svg, user_svgSize);

    if (bank->artwork.isValid())
        return std::make_unique<PresetLibraryPage::BanksSection::BankComponent::RoundedImageComponent> (bank->artwork);

    return iconFromSvg (bank_svg, bank_svgSize);
}

} // namespace

//==============================================================================
PresetLibraryPage::BanksSection::BankComponent::RoundedImageComponent::RoundedImageComponent (const juce::Image& artwork)
{
    setImage (artwork, juce::RectanglePlacement::centred);
}

void PresetLibraryPage::BanksSection::BankComponent::RoundedImageComponent::paint (juce::Graphics& g)
{
    juce::Path clip;
    clip.addRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    g.reduceClipRegion (clip);
    g.drawImage (getImage(), getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

//==============================================================================
PresetLibraryPage::BanksSection::BankComponent::BankComponent (BanksSection* owner, const std::shared_ptr<Bank>& bankOfTile,
                                                               bool isSelected, int presetCount,
                                                               CorvellParameterFloat* uiScaleParameter)
    : section (owner),
      bank (bankOfTile),
      uiScale (uiScaleParameter),
      image (imageFor (bankOfTile)),
      nameLabel ({}, bankOfTile != nullptr ? bankOfTile->name : juce::String ("All Banks"), nullptr),
      selected (isSelected),
      count (presetCount)
{
    if (image != nullptr)
    {
        addAndMakeVisible (*image);
        image->setInterceptsMouseClicks (false, false);
    }

    addAndMakeVisible (nameLabel);
    // The tile takes the clicks itself, so one on the picture or the name still reaches mouseUp.
    setInterceptsMouseClicks (true, false);
}

PresetLibraryPage::BanksSection::BankComponent::~BankComponent() = default;

// One decimal from a thousand upwards: 1500 times 0.001 gives 1.5K, 2500000 times 0.000001 gives
// 2.5M.
juce::String PresetLibraryPage::BanksSection::BankComponent::badgeText (int n)
{
    if (n <= 999)
        return juce::String (n);

    if (n <= 999999)
        return juce::String ((float) n * 0.001f, 1) + "K";

    if (n <= 999999999)
        return juce::String ((float) n * 0.000001f, 1) + "M";

    return "A LOT";
}

juce::Font PresetLibraryPage::BanksSection::BankComponent::badgeFont()
{
    return getLookAndFeel().getLabelFont (nameLabel);
}

// Sits in the top right corner, as high as the name's font and at least as wide, so a single digit
// gets a square. The text is measured at full height but painted at 0.8 of it, which leaves a
// margin.
juce::Rectangle<int> PresetLibraryPage::BanksSection::BankComponent::getBadgeBounds()
{
    const auto font = badgeFont();
    const int height = (int) font.getHeight();
    const int width = juce::jmax ((int) std::ceil (font.getStringWidthFloat (badgeText (count))), height);
    return { getWidth() - width, 0, width, height };
}

void PresetLibraryPage::BanksSection::BankComponent::mouseUp (const juce::MouseEvent&)
{
    // The click rebuilds the tiles, this one included.
    auto* owner = section;
    // A copy, since bankClicked takes a reference and the tile's own pointer dies with the tile.
    // Nothing of this object may be used after the call.
    const auto clickedBank = bank;

    if (owner != nullptr)
        owner->bankClicked (clickedBank);
}

void PresetLibraryPage::BanksSection::BankComponent::lookAndFeelChanged()
{
    nameLabel.setColour (juce::Label::textColourId,
                         findColour (selected ? CorvellLookAndFeel::backgroundColourId : CorvellLookAndFeel::textColourId));

    if (auto* drawable = dynamic_cast<juce::Drawable*> (image.get()))
    {
        // The colour is replaced where it is now: black the first time, the
        // previous scheme's text colour after a change of scheme.
        const auto wanted = findColour (CorvellLookAndFeel::textColourId);

        if (iconDrawnIn != wanted)
        {
            // replaceColour matches one exact colour, so iconDrawnIn has to record each
            // replacement, or the next change of scheme would find nothing to replace. Artwork is
            // no Drawable and keeps its own colours.
            drawable->replaceColour (iconDrawnIn, wanted);
            iconDrawnIn = wanted;
        }
    }
}

void PresetLibraryPage::BanksSection::BankComponent::resized()
{
    const int a = (int) (16.0f * uiScaleOf (uiScale));
    auto area = getLocalBounds();
    nameLabel.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), a)));

    if (image == nullptr)
        return;

    // A Drawable is scaled through a transform, since setting its bounds would not resize its
    // shapes.
    if (auto* drawable = dynamic_cast<juce::Drawable*> (image.get()))
        drawable->setTransformToFit (area.toFloat(), juce::RectanglePlacement::centred);
    else
        image->setBounds (area);
}

void PresetLibraryPage::BanksSection::BankComponent::paint (juce::Graphics& g)
{
    if (! selected)
        return;

    const auto strip = nameLabel.getBounds().toFloat();
    juce::Path path;
    path.addRoundedRectangle (strip.getX(), strip.getY(), strip.getWidth(), strip.getHeight(), 2.0f, 2.0f,
                              false, false, true, true);

    g.setColour (findColour (CorvellLookAndFeel::accentColourId));
    g.fillPath (path);
}

// Runs after the children have painted, so the outline and the badge lie over the picture.
void PresetLibraryPage::BanksSection::BankComponent::paintOverChildren (juce::Graphics& g)
{
    const auto accent = findColour (CorvellLookAndFeel::accentColourId);
    g.setColour (accent);

    if (selected)
        g.drawRoundedRectangle (getLocalBounds().toFloat(), 2.0f, 1.0f);

    const auto font = badgeFont();
    const auto badge = getBadgeBounds();

    g.fillRoundedRectangle (badge.toFloat(), 2.0f);

    g.setColour (findColour (CorvellLookAndFeel::backgroundColourId));
    g.setFont (font.withHeight (font.getHeight() * 0.8f));
    g.drawText (badgeText (count), badge, juce::Justification::centred, true);
}

//==============================================================================
PresetLibraryPage::BanksSection::BanksSection (PresetLibraryPage& owner, CorvellParameterFloat* uiScaleParameter)
    : page (&owner),
      uiScale (uiScaleParameter)
{
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (4);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

PresetLibraryPage::BanksSection::~BanksSection() = default;

void PresetLibraryPage::BanksSection::visibilityChanged()
{
    if (isVisible() && tilesOutOfDate)
        rebuild();
}

void PresetLibraryPage::BanksSection::presetManagerBanksChanged (CorvellPresetManager&)
{
    rebuild();
}

void PresetLibraryPage::BanksSection::rebuild()
{
    // Hidden tiles show nothing: they are built when the section shows,
    // which saves the work on every keystroke of a search.
    if (! isVisible())
    {
        tilesOutOfDate = true;
        return;
    }

    tilesOutOfDate = false;
    bankComponents.clear();

    auto& store = page->getPresetManager();
    std::vector<std::shared_ptr<Bank>> banks;
    int masterCount = 0;

    {
        const juce::ScopedLock lock (page->processor.getStateLock());
        banks = store.banks;
        masterCount = (int) store.allPresets.size();
    }

    const auto shown = page->getShownBank();

    const auto addTile = [this] (const std::shared_ptr<Bank>& bank, bool isSelected, int count)
    {
        auto tile = std::make_unique<BankComponent> (this, bank, isSelected, count, uiScale);
        content.addAndMakeVisible (*tile);
        // Runs the tile's lookAndFeelChanged, where the name and icon get their colours; done
        // after adding, so that they are looked up through the tile's parents.
        tile->sendLookAndFeelChange();
        bankComponents.push_back (std::move (tile));
    };

    addTile (nullptr, shown == nullptr, masterCount);

    for (const auto& bank : banks)
        if (bank != nullptr)
            addTile (bank, bank == shown, bank->presetCount);

    // New tiles have no bounds yet, and the section's own size has not changed to trigger a
    // layout.
    resized();
}

void PresetLibraryPage::BanksSection::bankClicked (const std::shared_ptr<Bank>& bank)
{
    auto& store = page->getPresetManager();
    std::shared_ptr<Bank> current;

    {
        const juce::ScopedLock lock (page->processor.getStateLock());

        for (const auto& candidate : store.banks)
            if (candidate != nullptr && candidate == bank)
                current = candidate;
    }

    // The presets lying in the preset root itself form the store's "no
    // bank" bank, which names no folder: its filter is the root alone.
    const bool rootBank = current != nullptr && current->name == PresetBanks::noBankName;
    // An empty prefix alone is ambiguous; the subfolder flag settles it. A bank named Pads gives
    // Pads with subfolders, the root bank an empty prefix without them, All Banks an empty prefix
    // with them.
    const auto prefix = current != nullptr && ! rootBank ? current->name : juce::String();
    const bool includeSubfolders = ! rootBank;

    {
        const juce::ScopedLock lock (page->processor.getStateLock());

        if (store.filters.prefix == prefix && store.filters.includeSubfolders == includeSubfolders)
            return;

        store.filters.prefix = prefix;
        store.filters.includeSubfolders = includeSubfolders;
    }

    store.saveFilters();
    store.applyFilters();
}

void PresetLibraryPage::BanksSection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void PresetLibraryPage::BanksSection::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    if (W <= 0 || H <= 0)
        return;

    const float s = uiScaleOf (uiScale);
    const int c = (int) (16.0f * s);
    const int d = juce::jmax (W - 2 * c, 0);
    const int f = juce::jmax (H - 2 * c, 0);
    // 0.46511626 is 1 / 2.15: the All Banks row, one bank row and the gap of 0.15 between them
    // then just fill the height f. With s = 1, W = 800 and H = 500, f is 468, which would allow
    // 217, so 150 wins.
    const int e = juce::jmin ((int) (150.0f * s), (int) ((float) f * 0.46511626f));
    const int l = (int) (0.25f * (float) e);
    // The tile is narrower than high by the name strip, which leaves a square for the picture. In
    // the example l is 37, m is 134 and o is 171.
    const int m = (int) ((float) e - 16.0f * s);
    const int o = l + m;
    int r = o > 0 ? (d - l) / o : 0;

    // Also keeps r from being zero in the divisions below when not even one tile fits. In the
    // example r is (768 - 37) / 171 = 4.
    if (r < 2)
        r = 1;

    const int n = (int) bankComponents.size() - 1;
    const int u = juce::jmin (r, juce::jmax (n, 0));
    // Centres a row of u tiles and u - 1 gaps. With five banks u is 4 and x0 is (768 - 536 - 111)
    // / 2 = 60; a shorter last row starts at the same x0.
    const int x0 = ((1 - u) * l + d - m * u) / 2;
    const int v = (int) (0.15f * (float) e);

    if (! bankComponents.empty())
        bankComponents.front()->setBounds (d / 2 - m / 2, 0, m, e);

    for (int i = 0; i < n; ++i)
        bankComponents[(size_t) i + 1]->setBounds (x0 + o * (i % r), (v + e) * (i / r + 1), m, e);

    // The rows of bank tiles below the All Banks tile: a last row that is
    // full is not followed by an empty one.
    const int rows = (juce::jmax (n, 0) + r - 1) / r;
    // Keeping the position keeps the scroll offset. Five banks in fours make 2 rows, so the height
    // is 150 * 3 + 22 * 2 = 494.
    content.setBounds (content.getX(), content.getY(), d, e * (rows + 1) + v * rows);

    const int k = juce::jmin (f, content.getHeight());
    // Content lower than f is centred vertically; the example's 494 exceeds 468, so the viewport
    // takes the full height and scrolls.
    viewport.setBounds (c, c + (f - k) / 2, d, k);
}
