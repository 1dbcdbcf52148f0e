#include "libvq/DatasetTestSupport.h"

#include <algorithm>

// The content step: the host's list as the builder reads it, the user's
// clicks on the table, and the table's natural order.
namespace
{
using vqtest::BuilderFixture;
using vqtest::presetListOf;

juce::String selectedIds (const vq::DatasetContentModel& model)
{
    juce::StringArray ids;

    for (const auto& preset : model.presets)
        if (preset->selected)
            ids.add (preset->id);

    return ids.joinIntoString (",");
}

int countSelected (const vq::DatasetContentModel& model)
{
    return (int) std::count_if (model.presets.begin(), model.presets.end(), [] (const auto& p) { return p->selected; });
}

// Plays a sequence of clicks on rows of the table as it stands at each
// click: "C3" a click on row 3, "K3" a Ctrl-click, "S3" a shift-click, "A" the
// select-all toggle, "N0".."N2" a click on a column title.
void play (vq::DatasetContentModel& model, const juce::String& sequence)
{
    for (const auto& op : juce::StringArray::fromTokens (sequence, " ", ""))
    {
        const auto kind = op[0];
        const auto row = op.substring (1).getIntValue();

        switch (kind)
        {
            case 'C': model.selectPreset (*model.presets[(size_t) row], ! model.presets[(size_t) row]->selected, false); break;
            case 'K': model.selectPreset (*model.presets[(size_t) row], ! model.presets[(size_t) row]->selected, true); break;
            case 'S': model.selectPresetRange (*model.presets[(size_t) row]); break;
            case 'A': model.toggleAllSelected(); break;
            case 'N': model.setSortFieldOrToggleOrder ((vq::DatasetContentModel::SortField) row); break;
            default: FAIL() << "unknown click " << op;
        }
    }
}
} // namespace

TEST (DatasetContent, ClickSequences)
{
    struct Case
    {
        const char* clicks;
        const char* selected; // ids in table order
        const char* anchor;
        bool nextAllowed;
    };

    // Ten presets, ids "1" to "10" shown in natural order, all selected at
    // the start.
    const Case cases[] = {
        { "", "1,2,3,4,5,6,7,8,9,10", "", true },
        { "C4", "1,2,3,4,6,7,8,9,10", "", false },
        { "C4 C4", "1,2,3,4,5,6,7,8,9,10", "5", true },
        { "A", "", "", false },
        { "A C3", "4", "4", false },
        { "A C3 C3", "", "", false },
        { "A C3 C6 C3", "7", "7", false },                       // the anchor goes only with its own preset
        { "A C3 C6 C6", "4", "", false },
        { "A C1 C2 K5", "6", "6", false },                        // Ctrl-click alone
        { "A C1 K5 K5", "", "", false },                          // Ctrl-click on the one selected clears
        { "K5", "", "", false },                                  // ... even when others were selected too
        { "A S3", "1,2,3,4", "", false },                         // no anchor: from the first row
        { "A C5 S2", "3,4,5,6", "6", false },
        { "A C5 S2 S8", "3,4,5,6,7,8,9", "6", false },           // the anchor stays; rows 2 to 4 stay
        { "A C5 S2 S8 S9", "3,4,5,6,7,8,9,10", "6", false },
        { "A C5 A A S3", "1,2,3,4", "", false },                  // select-all empties the anchor
        { "A C5 N0 S3", "10,9,8,7,6", "", false },                // so does a sort (now descending)
        { "A C5 N1 S1", "1,2,6", "", false },                     // by name: "Preset 1", "Preset 2" ... naturally
        { "C0 A", "1,2,3,4,5,6,7,8,9,10", "", true },             // some selected: all
        { "A A", "1,2,3,4,5,6,7,8,9,10", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicks);
        BuilderFixture fixture (presetListOf (10));
        auto& model = *fixture.builder->contentModel;
        vqtest::ContentNotices notices (model);
        play (model, c.clicks);

        EXPECT_EQ (selectedIds (model), c.selected);
        EXPECT_EQ (model.anchorId, juce::String (c.anchor));
        EXPECT_EQ (model.selectedCount, countSelected (model));
        EXPECT_EQ (model.isNextAllowed(), c.nextAllowed);

        // Every click told the table once (and a Ctrl-click's clearing once
        // more); sorts tell the order only.
        EXPECT_EQ (notices.notices.contains ("O"), juce::String (c.clicks).contains ("N"));

        EXPECT_FALSE (notices.notices.contains ("L"));
    }
}

TEST (DatasetContent, NoticesOfClicks)
{
    BuilderFixture fixture (presetListOf (10));
    auto& model = *fixture.builder->contentModel;
    vqtest::ContentNotices notices (model);

    play (model, "C1");   // deselect
    play (model, "K2");   // clear, then select
    play (model, "K2");   // clear only: the preset is already off
    play (model, "S4");
    play (model, "A");
    play (model, "N1");
    play (model, "N1");
    EXPECT_EQ (notices.notices, "S" "SS" "S" "S" "S" "O" "O");
}

TEST (DatasetContent, SortOrders)
{
    struct Case
    {
        const char* clicks;
        const char* order; // names, top to bottom
    };

    const Case cases[] = {
        { "", "b2,,a10,B1,a2," },  // the reading's order: by id
        { "N1", "a2,a10,B1,b2,," }, // empty names last; "2" before "10"; no case
        { "N1 N1", ",,b2,B1,a10,a2" },
        { "N1 N2", "a10,b2,a2,B1,," }, // another column sorts ascending, without regard to case
        { "N1 N1 N1", "a2,a10,B1,b2,," },
    };

    // Ids 1..6 (in the reading's order: natural by id), names with empties,
    // authors that put the names in another order.
    const auto list = juce::JSON::parse (R"([
        {"id": "3", "name": "a10", "author": "Ann"},
        {"id": "1", "name": "b2", "author": "ann 0"},
        {"id": "10", "name": "", "author": ""},
        {"id": "4", "name": "B1", "author": "Ann 2"},
        {"id": "5", "name": "a2", "author": "Ann 1"},
        {"id": "2", "name": "", "author": "Zed"}])");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicks);
        BuilderFixture fixture (list);
        auto& model = *fixture.builder->contentModel;
        play (model, c.clicks);

        juce::StringArray names;

        for (const auto& preset : model.presets)
            names.add (preset->name);

        // Equal texts keep no defined order; the cases avoid them where the
        // order is compared, except for the two empty names.
        EXPECT_EQ (names.joinIntoString (","), c.order);
    }
}

// std::sort walks off the end of a list whose comparison is no strict weak
// order; the AddressSanitizer build shows it. Ten thousand made-up names
// with digits, leading zeros, mixed case, spaces and letters beyond ASCII,
// in both orders of both text columns.
TEST (DatasetContent, TenThousandRandomNamesSortInAStrictWeakOrder)
{
    const juce::String pieces[] = { "0", "00", "007", "1", "2", "10", "99", "123456789012345678901", "a", "A", "b", "B",
                                    "z", " ", "  ", "-", "_", ".", juce::String::fromUTF8 ("\xc3\xa9"), juce::String::fromUTF8 ("\xc3\x89"),
                                    juce::String::fromUTF8 ("\xc3\x9f"), juce::String::fromUTF8 ("\xce\xa9"),
                                    juce::String::fromUTF8 ("\xe4\xb8\xad"), juce::String::fromUTF8 ("\xd9\xa3") };
    juce::Random random (20240517);
    juce::Array<juce::var> list;

    for (int i = 0; i < 10000; ++i)
    {
        juce::String name;
        const auto length = random.nextInt (7);

        for (int j = 0; j < length; ++j)
            name << pieces[random.nextInt ((int) std::size (pieces))];

        auto* preset = new juce::DynamicObject();
        preset->setProperty ("id", juce::String (i));
        preset->setProperty ("name", name);
        preset->setProperty ("author", name.toUpperCase() + juce::String (random.nextInt (3)));
        list.add (juce::var (preset));
    }

    BuilderFixture fixture (list);
    auto& model = *fixture.builder->contentModel;
    ASSERT_EQ (model.presets.size(), 10000u);

    for (const auto* clicks : { "N1", "N1", "N2", "N2" })
    {
        play (model, clicks);
        SCOPED_TRACE (juce::String (model.sortField) + (model.descending ? " descending" : " ascending"));

        const auto textOf = [&model] (const vq::Preset& p) { return model.sortField == vq::DatasetContentModel::sortByName ? p.name : p.author; };

        // The table's rule: empties together at the bottom (ascending) or
        // the top (descending), the rest in natural order.
        const auto before = [&model] (const juce::String& a, const juce::String& b)
        {
            if (a.isEmpty() != b.isEmpty())
                return model.descending ? a.isEmpty() : b.isEmpty();

            const auto order = a.compareNatural (b, false);
            return model.descending ? order > 0 : order < 0;
        };

        for (size_t i = 1; i < model.presets.size(); ++i)
        {
            if (before (textOf (*model.presets[i]), textOf (*model.presets[i - 1])))
            {
                ADD_FAILURE() << "row " << i << ": " << textOf (*model.presets[i - 1]) << " / " << textOf (*model.presets[i]);
                break;
            }
        }

        // What std::sort relies on, over random triples of these names:
        // never a < a, never both a < b and b < a, and both "before" and
        // "neither before the other" carry over from a, b and b, c to a, c.
        for (int t = 0; t < 200000; ++t)
        {
            const auto& a = textOf (*model.presets[(size_t) random.nextInt (10000)]);
            const auto& b = textOf (*model.presets[(size_t) random.nextInt (10000)]);
            const auto& c = textOf (*model.presets[(size_t) random.nextInt (10000)]);
            const auto same = [&before] (const juce::String& x, const juce::String& y) { return ! before (x, y) && ! before (y, x); };

            ASSERT_FALSE (before (a, a)) << a;
            ASSERT_FALSE (before (a, b) && before (b, a)) << a << " / " << b;
            ASSERT_FALSE (before (a, b) && before (b, c) && ! before (a, c)) << a << " / " << b << " / " << c;
            ASSERT_FALSE (same (a, b) && same (b, c) && ! same (a, c)) << a << " / " << b << " / " << c;
        }

        EXPECT_EQ (model.selectedCount, 10000);
    }
}
