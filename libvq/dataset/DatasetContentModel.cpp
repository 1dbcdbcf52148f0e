#include "libvq/dataset/DatasetContentModel.h"

#include <algorithm>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
// One piece of a text in natural order: a run of digits, one other
// character, or a run of white space. Kinds sort in this order, so that
// punctuation comes before numbers and numbers before letters, as they do
// by character code in plain text.
struct NaturalToken
{
    enum Kind
    {
        end,
        symbol,
        number,
        letter
    };

    Kind kind = end;
    juce::juce_wchar character = 0;              // symbol and letter: upper case
    juce::String::CharPointerType digits { "" }; // number: first significant digit
    int numDigits = 0;                           // number: significant digits
};

bool isAsciiDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

NaturalToken nextToken (juce::String::CharPointerType& p)
{
    NaturalToken token;
    const auto c = *p;

    if (c == 0)
        return token;

    if (juce::CharacterFunctions::isWhitespace (c))
    {
        p = p.findEndOfWhitespace();
        token.kind = NaturalToken::symbol;
        token.character = ' ';
        return token;
    }

    if (isAsciiDigit (c))
    {
        while (*p == '0')
            ++p;

        token.kind = NaturalToken::number;
        token.digits = p;

        while (isAsciiDigit (*p))
        {
            ++p;
            ++token.numDigits;
        }

        return token;
    }

    ++p;
    token.kind = juce::CharacterFunctions::isLetterOrDigit (c) ? NaturalToken::letter : NaturalToken::symbol;
    token.character = juce::CharacterFunctions::toUpperCase (c);
    return token;
}

int compareTokens (const NaturalToken& a, const NaturalToken& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;

    if (a.kind != NaturalToken::number)
        return a.character == b.character ? 0 : (a.character < b.character ? -1 : 1);

    // Without leading zeros, the longer number is the larger; equally long
    // ones compare digit by digit.
    if (a.numDigits != b.numDigits)
        return a.numDigits < b.numDigits ? -1 : 1;

    auto x = a.digits;
    auto y = b.digits;

    for (int i = 0; i < a.numDigits; ++i)
    {
        const auto dx = x.getAndAdvance();
        const auto dy = y.getAndAdvance();

        if (dx != dy)
            return dx < dy ? -1 : 1;
    }

    return 0;
}

const juce::String& sortText (const Preset& preset, DatasetContentModel::SortField field)
{
    switch (field)
    {
        case DatasetContentModel::sortByName:   return preset.name;
        case DatasetContentModel::sortByAuthor: return preset.author;
        case DatasetContentModel::sortById:     break;
    }

    return preset.id;
}
} // namespace

int DatasetContentModel::compareNatural (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    for (;;)
    {
        const auto x = nextToken (p);
        const auto y = nextToken (q);

        if (const auto result = compareTokens (x, y); result != 0)
            return result;

        if (x.kind == NaturalToken::end)
            return 0;
    }
}

DatasetContentModel::DatasetContentModel (DatasetBuilder& owner, std::function<juce::var()> presetListReader)
    : DatasetBuilderStepModel (owner), getPresetList (std::move (presetListReader))
{
}

void DatasetContentModel::reset()
{
    for (const auto& preset : presets)
        preset->setSelected (true);

    selectedCount = (int) presets.size();
    anchorId.clear();
    sendPresetSelectionChanged();
}

bool DatasetContentModel::isNextAllowed() const
{
    return selectedCount >= 10;
}

void DatasetContentModel::selectPreset (Preset& preset, bool selected, bool exclusive)
{
    if (exclusive)
    {
        for (const auto& p : presets)
            p->setSelected (false);

        selectedCount = 0;
        anchorId.clear();
        sendPresetSelectionChanged();
    }

    if (preset.selected == selected)
        return;

    preset.setSelected (selected);

    if (selected)
    {
        ++selectedCount;
        anchorId = preset.id;
    }
    else
    {
        --selectedCount;

        if (anchorId == preset.id)
            anchorId.clear();
    }

    sendPresetSelectionChanged();
}

void DatasetContentModel::selectPresetRange (Preset& preset)
{
    const auto byId = [] (const juce::String& id)
    {
        return [&id] (const std::shared_ptr<Preset>& p) { return p->id == id; };
    };

    const auto clicked = std::find_if (presets.begin(), presets.end(), byId (preset.id));

    if (clicked == presets.end())
        return;

    auto anchor = presets.begin();

    if (anchorId.isNotEmpty())
    {
        anchor = std::find_if (presets.begin(), presets.end(), byId (anchorId));

        if (anchor == presets.end())
            anchor = std::prev (presets.end());
    }

    const auto first = std::min (anchor, clicked);
    const auto last = std::max (anchor, clicked);

    for (auto it = first; it <= last; ++it)
    {
        if (! (*it)->selected)
        {
            (*it)->setSelected (true);
            ++selectedCount;
        }
    }

    sendPresetSelectionChanged();
}

void DatasetContentModel::toggleAllSelected()
{
    const bool selectAll = selectedCount != (int) presets.size();

    for (const auto& preset : presets)
        preset->setSelected (selectAll);

    selectedCount = selectAll ? (int) presets.size() : 0;
    anchorId.clear();
    sendPresetSelectionChanged();
}

void DatasetContentModel::setSortFieldOrToggleOrder (SortField field)
{
    if (field == sortField)
    {
        descending = ! descending;
    }
    else
    {
        sortField = field;
        descending = false;
    }

    sort();
    anchorId.clear();
    sendPresetOrderChanged();
}

void DatasetContentModel::sort()
{
    const auto field = sortField;
    const auto down = descending;

    // Empty texts are equal to each other and beyond every other text, at
    // the bottom ascending and the top descending.
    std::sort (presets.begin(), presets.end(), [field, down] (const std::shared_ptr<Preset>& a, const std::shared_ptr<Preset>& b)
    {
        const auto& x = sortText (*a, field);
        const auto& y = sortText (*b, field);

        if (x.isEmpty() != y.isEmpty())
            return down ? x.isEmpty() : y.isEmpty();

        const auto order = compareNatural (x, y);
        return down ? order > 0 : order < 0;
    });
}

void DatasetContentModel::replacePresets (std::vector<std::shared_ptr<Preset>> newPresets)
{
    presets = std::move (newPresets);
    selectedCount = 0;

    for (const auto& preset : presets)
        if (preset->selected)
            ++selectedCount;

    sendPresetListChanged();
    sendPresetSelectionChanged();
    sort();
    anchorId.clear();
    sendPresetOrderChanged();
    reset();
}

void DatasetContentModel::sendPresetListChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetListChanged(); });
}

void DatasetContentModel::sendPresetSelectionChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetSelectionChanged(); });
}

void DatasetContentModel::sendPresetOrderChanged()
{
    listeners.call ([] (Listener& l) { l.datasetContentPresetOrderChanged(); });
}
} // namespace vq
