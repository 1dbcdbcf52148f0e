/*
 * Shows tags as chips that flow in rows through a vertically scrolling area, and turns clicks on
 * them into listener calls. The bag owns the chips, and each chip points back to its bag to reach
 * the listeners. Changes to the chips only clear layoutValid; resized then lays them out again if
 * that flag, the width or the scale calls for it. Chips measure themselves unscaled and the layout
 * applies the scale.
 */
#include "ui/presets/TagBag.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace
{
constexpr float chipHeight = 18.0f;
constexpr float chipFontHeight = 14.0f;

// Nearest integer, ties to even, so that a row's chips and gaps add up to
// the width without a drift of one pixel at either end.
int roundHalfEven (float v)
{
    return (int) std::nearbyint (v);
}

bool comesBefore (const TagBag::TagComponent& a, const TagBag::TagComponent& b)
{
    // Higher keys come first; equal keys fall back to the name.
    if (a.sortKey != b.sortKey)
        return a.sortKey > b.sortKey;

    return a.name.compare (b.name) < 0;
}
} // namespace

//==============================================================================
TagBag::TagComponent::TagComponent (TagBag* ownerBag, const Tag& tag, CorvellParameterFloat* uiScaleParameter)
    : owner (ownerBag),
      name (tag.name),
      flags (tag.flags),
      sortKey (tag.sortKey),
      count (tag.count),
      uiScale (uiScaleParameter)
{
    // The chip is painted from a cached image, so a change of its look, such as the hover, needs a
    // repaint to show.
    setBufferedToImage (true);
}

TagBag::TagComponent::~TagComponent() = default;

juce::String TagBag::TagComponent::getDisplayText() const
{
    // A count of -1 means that there is none: "Bass" with 12 reads "Bass 12", with -1 just "Bass".
    return count != -1 ? name + " " + juce::String (count) : name;
}

juce::Point<int> TagBag::TagComponent::getPreferredSize()
{
    if (preferredSize.has_value())
        return *preferredSize;

    // Measured without the space that the painted text has.
    const auto text = count != -1 ? name + juce::String (count) : name;
    const auto font = getLookAndFeel().getAlertWindowFont().withHeight (chipFontHeight);

    // Text 40.2 wide gives 41 + 10 = 51, or 64 with the room for the remove mark. The result is
    // cached until the look and feel changes.
    int width = (int) std::ceil (font.getStringWidthFloat (text)) + 10;

    if ((flags & removableFlag) != 0)
        width += 13;

    preferredSize = juce::Point<int> (width, (int) chipHeight);
    return *preferredSize;
}

void TagBag::TagComponent::lookAndFeelChanged()
{
    preferredSize.reset();
}

bool TagBag::TagComponent::hitsRemoveMark (juce::Point<float> position) const
{
    if ((flags & removableFlag) == 0)
        return false;

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    // The mark's area is the square at the right end, as wide as the chip is high: in a 60 x 18
    // chip, x from 42 up to but not including 60.
    return w - juce::jmin (w, h) <= position.x && position.x < w && 0.0f <= position.y && position.y < h;
}

void TagBag::TagComponent::updateRemoveHover (juce::Point<float> position)
{
    const bool hovered = hitsRemoveMark (position);

    if (hovered != removeHovered)
    {
        removeHovered = hovered;
        repaint();
    }
}

void TagBag::TagComponent::mouseMove (const juce::MouseEvent& e)
{
    updateRemoveHover (e.position);
}

void TagBag::TagComponent::mouseEnter (const juce::MouseEvent& e)
{
    updateRemoveHover (e.position);
}

void TagBag::TagComponent::mouseExit (const juce::MouseEvent&)
{
    if (removeHovered)
    {
        removeHovered = false;
        repaint();
    }
}

void TagBag::TagComponent::mouseUp (const juce::MouseEvent& e)
{
    if ((flags & enabledFlag) == 0 || e.mouseWasDraggedSinceMouseDown() || owner == nullptr)
        return;

    // A listener may rebuild the bag and so delete this chip: everything the
    // calls need is copied first, and nothing of the chip is touched after.
    auto* bag = owner;
    // A copy, since the listeners get the name by reference and may delete the chip that holds the
    // original.
    const auto chipName = name;

    if ((flags & addButtonFlag) != 0)
        bag->listeners.call ([bag] (Listener& l) { l.tagBagAddClicked (*bag); });
    else if (hitsRemoveMark (e.position))
        bag->listeners.call ([bag, &chipName] (Listener& l) { l.tagBagTagRemoved (*bag, chipName); });
    else
        bag->listeners.call ([bag, &chipName] (Listener& l) { l.tagBagTagClicked (*bag, chipName); });
}

void TagBag::TagComponent::paint (juce::Graphics& g)
{
    const float s = uiScaleOf (uiScale);
    const int w = getWidth();
    const int h = getHeight();
    const bool enabled = (flags & enabledFlag) != 0;
    const bool selected = (flags & selectedFlag) != 0;
    const bool removable = (flags & removableFlag) != 0;

    const auto background = findColour (CorvellLookAndFeel::backgroundColourId);
    juce::Colour chip;

    // The hover colour wins over the selected one, but only on an enabled chip.
    if (removeHovered && enabled)
        chip = findColour (CorvellLookAndFeel::curveColour2Id);
    else if (selected)
        chip = findColour (CorvellLookAndFeel::accentColourId);
    else
        chip = findColour (CorvellLookAndFeel::textColourId).withAlpha ((juce::uint8) (enabled ? 0xff : 0x80));

    juce::Colour textColour = chip;

    if (selected)
    {
        g.setColour (chip);
        g.fillRect (getLocalBounds());
        textColour = background;
    }
    else
    {
        g.setColour (chip);
        g.drawRect (getLocalBounds(), 1);
    }

    // Shifts the text's area left to make room for the mark: at scale 1 and height 18 it starts at
    // 5 - 9 = -4, so the centred text moves 4 pixels left.
    const int x0 = removable ? (int) (5.0f * s - (float) (h / 2)) : 0;

    g.setColour (textColour);
    g.setFont (getLookAndFeel().getAlertWindowFont().withHeight (chipFontHeight * s));
    g.drawText (getDisplayText(), x0, 0, w, h, juce::Justification::centred, true);

    if (removable)
    {
        const int t = (int) (6.0f * s);
        const int m = juce::jmin (w, h);
        // The cross sits inside the square that hitsRemoveMark tests, inset by t: a 60 x 18 chip
        // at scale 1 has it from 48 to 54 across and 6 to 12 down. The jmax calls below keep a
        // tiny chip's cross from turning inside out.
        const int left = w - m + t;
        const int right = left + juce::jmax (m - 2 * t, 0);
        const int bottom = t + juce::jmax (h - 2 * t, 0);

        g.drawLine ((float) left, (float) t, (float) right, (float) bottom, 1.0f);
        g.drawLine ((float) right, (float) t, (float) left, (float) bottom, 1.0f);
    }
}

//==============================================================================
TagBag::TagBag (CorvellParameterFloat* uiScaleParameter, bool withAddButton)
    : uiScale (uiScaleParameter)
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarThickness (4);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setViewedComponent (&content, false);

    if (withAddButton)
    {
        // Kept outside tagComponents, so that sorting, counting and clearing pass it by;
        // layOutChips places it last.
        addButton = std::make_unique<TagComponent> (this, Tag { "+", enabledFlag | addButtonFlag, 2147483647, -1 }, uiScale);
        content.addAndMakeVisible (*addButton);
    }
}

TagBag::~TagBag()
{
    listeners.clear();
    // The chips go here, while content, their parent, still exists.
    addButton.reset();
    tagComponents.clear();
}

void TagBag::addTag (const Tag& tag, bool sortNow)
{
    // The name is a tag's identity. A tag already present keeps its chip unchanged even if the new
    // flags or count differ; setTags is what replaces such a chip.
    const bool present = std::any_of (tagComponents.begin(), tagComponents.end(),
                                      [&tag] (const auto& chip) { return chip->name == tag.name; });

    if (! present)
    {
        auto chip = std::make_unique<TagComponent> (this, tag, uiScale);
        chip->setEnabled ((tag.flags & enabledFlag) != 0);
        content.addAndMakeVisible (*chip);
        tagComponents.push_back (std::move (chip));

        layoutValid = false;

        if (sortNow)
            sortChips();
    }

    resized();
}

void TagBag::clearTags()
{
    tagComponents.clear();
    // Nothing is laid out here: content keeps its height until the next resized, which addTag and
    // setTags both call.
    layoutValid = false;
}

void TagBag::setTags (const std::vector<Tag>& tags)
{
    std::unordered_map<juce::String, std::unique_ptr<TagComponent>> previous;

    for (auto& chip : tagComponents)
    {
        auto name = chip->name;
        previous.emplace (std::move (name), std::move (chip));
    }

    tagComponents.clear();
    tagComponents.reserve (tags.size());

    std::unordered_set<juce::String> added;

    for (const auto& tag : tags)
    {
        // The first of several tags with one name wins; the rest are skipped.
        if (! added.insert (tag.name).second)
            continue;

        const auto kept = previous.find (tag.name);

        // A chip is reused only if nothing it shows or sorts by has changed. It then stays a child
        // of content and keeps its measured size.
        if (kept != previous.end() && kept->second->flags == tag.flags && kept->second->sortKey == tag.sortKey
            && kept->second->count == tag.count)
        {
            tagComponents.push_back (std::move (kept->second));
            previous.erase (kept);
            continue;
        }

        auto chip = std::make_unique<TagComponent> (this, tag, uiScale);
        chip->setEnabled ((tag.flags & enabledFlag) != 0);
        content.addAndMakeVisible (*chip);
        tagComponents.push_back (std::move (chip));
    }

    // Deletes the chips that were dropped or replaced, which also takes them out of content before
    // the new layout.
    previous.clear();
    layoutValid = false;
    sortChips();
    resized();
}

void TagBag::sortTags()
{
    sortChips();
    resized();
}

void TagBag::sortChips()
{
    // The order of equal elements is left open by std::sort, but names are unique here, so no two
    // chips compare equal.
    std::sort (tagComponents.begin(), tagComponents.end(), [] (const auto& a, const auto& b) { return comesBefore (*a, *b); });
    layoutValid = false;
}

void TagBag::lookAndFeelChanged()
{
    layoutValid = false;
}

int TagBag::getNumTags() const
{
    return (int) tagComponents.size();
}

int TagBag::getContentHeight() const
{
    return content.getHeight();
}

void TagBag::addListener (Listener* listener)
{
    listeners.add (listener);
}

void TagBag::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void TagBag::resized()
{
    const float s = uiScaleOf (uiScale);

    // A change of height alone skips the layout, as the rows depend only on width and scale; the
    // viewport's bounds are set either way.
    if (! layoutValid || laidOutWidth != getWidth() || laidOutScale != s)
    {
        layOutChips();
        layoutValid = true;
        laidOutWidth = getWidth();
        laidOutScale = s;
    }

    viewport.setBounds (getLocalBounds());
}

void TagBag::layOutChips()
{
    struct Item
    {
        TagComponent* chip;
        float width;
        float height;
    };

    const float s = uiScaleOf (uiScale);
    const float gap = 5.0f * s;
    const float W = (float) getWidth();

    std::vector<std::vector<Item>> rows;
    std::vector<Item> row;
    float sum = 0.0f;

    const auto widthOf = [] (const std::vector<Item>& items)
    {
        float total = 0.0f;

        for (const auto& item : items)
            total += item.width;

        return total;
    };

    // Closing a row stretches it so that its chips and gaps span the width.
    const auto closeRow = [&]
    {
        const float total = widthOf (row);

        if (total > 0.0f)
        {
            // Scales the chips but not the gaps. At width 200 and gap 5, chips of 95 and 80 get
            // the factor 195 / 175 and become about 105.86 and 89.14, which with the gap make 200.
            const float factor = (W - (float) (row.size() - 1) * gap) / total;

            for (auto& item : row)
                item.width *= factor;
        }

        rows.push_back (std::move (row));
        row.clear();
        sum = 0.0f;
    };

    const auto place = [&] (TagComponent* chip)
    {
        float w = (float) chip->getPreferredSize().x * s;
        // In a row less than half full a chip may take all that is left, so it is cut to fit
        // instead of wrapping. Otherwise it gets at most half the width less a gap: at width 200
        // and gap 5, 95.
        const float cap = (sum != 0.0f && sum < W * 0.5f) ? W - sum : W * 0.5f - gap;

        // A bag too narrow for even one gap gives its chips no width rather
        // than a negative one.
        w = juce::jmax (0.0f, juce::jmin (w, cap));

        // sum already includes a gap after each chip. The test for a sum above zero keeps an empty
        // row from being closed, and the loop below relies on rows having a last item.
        if (sum > 0.0f && w + sum > W)
            closeRow();

        row.push_back ({ chip, w, chipHeight * s });
        sum += w + gap;
    };

    for (auto& chip : tagComponents)
        place (chip.get());

    if (addButton != nullptr)
        place (addButton.get());

    // The last row skips closeRow and so keeps its chips' own widths.
    if (! row.empty())
        rows.push_back (std::move (row));

    float y = 0.0f;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& items = rows[r];
        const bool last = r + 1 == rows.size();
        // The last row is centred: chips of 60 and 40 with a gap of 5 in a width of 200 start at
        // 47.5.
        float x = last ? (W - ((float) (items.size() - 1) * gap + widthOf (items))) * 0.5f : 0.0f;

        for (const auto& item : items)
        {
            const int left = roundHalfEven (x);
            const int top = roundHalfEven (y);
            // Both edges are rounded and the width is their difference, so rounding errors don't
            // add up along the row: 110.86 to 200 becomes 111 to 200, 89 wide.
            item.chip->setBounds (left, top, roundHalfEven (x + item.width) - left, roundHalfEven (y + item.height) - top);
            x += item.width + gap;
        }

        // Dropping the fraction starts each row on a whole pixel: at scale 1.25, 6.25 + 22.5 moves
        // y by 28.
        y = std::trunc (y + gap + items.back().height);
    }

    // The height includes the gap under the last row, and is zero without chips.
    content.setBounds (0, 0, getWidth(), (int) y);
}
