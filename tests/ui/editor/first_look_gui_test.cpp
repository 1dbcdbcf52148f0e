// What a new user meets first, in every colour scheme: every text the main,
// library, save and settings pages draw is drawn whole at scales 1, 1.5
// and 2 (the look-and-feel's text drawing reports what it drew and whether
// it had to be shortened, and no label reaches past what clips it), and on the rendered main and library pages the
// search hint, the meter columns at -6 dBFS and every label stand out from
// what they are drawn on by a contrast ratio of at least 3:1, and nothing
// but the page shows under the tone bands' values. Screenshots
// of the three pages land in the build's screenshot folder.

#include "EditorGuiSupport.h"
#include "PageTestSupport.h"

#include "tests/ui/TextFitSupport.h"
#include "tests/ui/displays/MeterTestSupport.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/ReadableColour.h"
#include "ui/controls/VerticalCorvellSlider.h"
#include "ui/controls/WholeText.h"
#include "ui/displays/TickMeter.h"
#include "ui/presets/PresetSearchBar.h"

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

using namespace editortest;
using namespace editorgui;

namespace
{
const char* const schemeNames[] = { "corvell", "modern", "tandem-glow" };

struct Recorder : public WholeText::Recorder
{
    Recorder() { WholeText::setRecorder (this); }
    ~Recorder() override { WholeText::setRecorder (nullptr); }

    void textDrawn (const WholeText::Drawn& drawn) override
    {
        ++count;
        if (! drawn.whole)
            shortened.add (drawn.text + " (box " + juce::String (drawn.area.getWidth(), 1) + " wide, needs more at "
                           + juce::String (drawn.fontHeight, 1) + " px)");
    }

    int count = 0;
    juce::StringArray shortened;
};

juce::Image snapshot (ZestrelEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

// The colour most pixels of the area have: what the content is drawn on.
juce::Colour dominantColour (const juce::Image& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).withAlpha (1.0f).getARGB()];

    const auto most = std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    return most == counts.end() ? juce::Colour() : juce::Colour (most->first);
}

// The highest contrast any pixel of the area has against `background`:
// the core of a text's strokes, where antialiasing has not mixed it.
float strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    float best = 1.0f;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, ReadableColour::contrast (image.getPixelAt (x, y), background));

    return best;
}

juce::Rectangle<int> boundsIn (juce::Component& editor, juce::Component& component)
{
    return editor.getLocalArea (&component, component.getLocalBounds());
}

// Whether the text of a label lies inside every ancestor up to `top`: a
// label that reaches past one is cut there, however whole it was drawn.
// The text's box is the label's own, narrowed to the text where the text
// is narrower.
bool liesInsideItsAncestors (CorvellLabel& label, juce::Component& top)
{
    const auto box = textfit::narrowedToText (label.getLocalBounds().toFloat(), (float) label.getTextWidth(),
                                              label.getJustificationType());
    return textfit::liesInsideItsAncestors (label, box, top, false);
}

using textfit::collect;
using textfit::visibleWithin;

void showPage (ZestrelEditor& editor, CorvellPage* page)
{
    editor.setCurrentPage (page);
    ASSERT_EQ (editor.currentPage, page);
}
} // namespace

TEST (FirstLook, EveryTextOfTheFourPagesIsDrawnWholeInEverySchemeAtScalesOneToTwo)
{
    FixedDisplays displays (4000, 4000);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        for (float scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (schemeNames[scheme]) + " at " + juce::String (scale, 1));
            auto processor = makeProcessor();
            setReal (*processor, "useOGL", 0.0f);
            setReal (*processor, "colorscheme", (float) scheme);
            setScale (*processor, scale);

            Recorder recorder;
            auto editor = openBuiltEditor (*processor);
            auto& bar = editor->navBar->presetBar;
            CorvellPage* pages[] = { editor->mainPage.get(), &bar.getLibraryPage(), &bar.savePage, bar.settingsPage.get() };

            for (auto* page : pages)
            {
                showPage (*editor, page);
                snapshot (*editor);

                std::vector<CorvellLabel*> labels;
                collect (*page, labels);

                for (auto* label : labels)
                {
                    if (label->getText().trim().isNotEmpty() && visibleWithin (*label, *editor))
                    {
                        EXPECT_TRUE (liesInsideItsAncestors (*label, *editor))
                            << "\"" << label->getText() << "\" reaches past what holds it";
                    }
                }
            }

            EXPECT_GT (recorder.count, 50);
            EXPECT_TRUE (recorder.shortened.isEmpty()) << recorder.shortened.joinIntoString ("\n");
        }
    }
}

TEST (FirstLook, HintMetersAndLabelsReadInEveryScheme)
{
    FixedDisplays displays (4000, 4000);
    ASSERT_TRUE (screenshotFolder().createDirectory());

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        for (float scale : { 1.0f, 2.0f })
        {
            const auto stem = juce::String (schemeNames[scheme]) + "-x" + juce::String ((int) scale);
            SCOPED_TRACE (stem);
            auto processor = makeProcessor();
            setReal (*processor, "useOGL", 0.0f);
            setReal (*processor, "colorscheme", (float) scheme);
            setScale (*processor, scale);
            auto editor = openBuiltEditor (*processor);
            auto& bar = editor->navBar->presetBar;

            // Both meters at -6 dBFS on every column.
            auto& meters = processor->effect.getMeters();
            for (auto* rings : { &meters.inputPeak, &meters.inputRms, &meters.outputPeak, &meters.outputRms })
                for (auto& ring : *rings)
                    metertest::writeLevelDb (ring, -6.0f);

            // The main page.
            showPage (*editor, editor->mainPage.get());

            // The editor's order: a tick reads the levels, then the meters
            // paint what it read.
            std::vector<TickMeter*> tickMeters;
            collect (*editor->mainPage, tickMeters);
            ASSERT_EQ (tickMeters.size(), 2u);
            for (auto* meter : tickMeters)
                meter->managedTimerCallback();

            const auto main = snapshot (*editor);
            EXPECT_TRUE (guitest::savePng (main, screenshotFolder().getChildFile ("first-look-main-" + stem + ".png")));

            for (auto* meter : tickMeters)
            {
                // The lit column from the -6 dB tick down: its segments
                // against the meter's own background.
                const auto area = boundsIn (*editor, *meter);
                const auto background = meter->findColour (CorvellLookAndFeel::backgroundColourId);
                const int top = area.getY() + meter->tickPositions[3] + 2;
                const int columnX = area.getX() + (meter->side == 0 ? (int) (20.0f * scale) + meter->columnWidth / 2
                                                                    : meter->columnWidth + meter->columnWidth / 2);
                std::vector<float> rows;

                for (int y = top; y + 1 < area.getBottom() - 4; y += 2)
                    rows.push_back (std::max (ReadableColour::contrast (main.getPixelAt (columnX, y), background),
                                              ReadableColour::contrast (main.getPixelAt (columnX, y + 1), background)));

                ASSERT_FALSE (rows.empty());
                std::sort (rows.begin(), rows.end());
                EXPECT_GE (rows[rows.size() / 2], ReadableColour::minimumContrast) << "meter side " << meter->side;
            }

            // Nothing but the page under the tone bands' values: the band
            // sliders show their value box alone (no glow left behind).
            std::vector<VerticalCorvellSlider*> bands;
            collect (*editor->mainPage, bands);
            EXPECT_EQ (bands.size(), 3u);

            for (auto* band : bands)
            {
                const auto box = band->getValueBoxBounds (band->getValueBoxCentreY (band->getValue())).toNearestInt();
                const auto below = boundsIn (*editor, *band).withTop (boundsIn (*editor, *band).getY() + box.getBottom() + 3)
                                                           .withTrimmedBottom (2).withTrimmedRight (3);

                if (below.getHeight() < 2)
                    continue;

                const auto page = main.getPixelAt (below.getX() - 4, below.getCentreY());
                EXPECT_LT (strongestContrast (main, below, page), 1.2f) << "below a tone band's value at " << below.toString();
            }

            // The main page's labels, read while it is the page shown:
            // showing another page takes it off the editor, and a combo box
            // then makes its label anew.
            std::vector<CorvellLabel*> labels;
            collect (*editor->mainPage, labels);
            int labelsRead = 0;

            for (auto* label : labels)
            {
                if (label->getText().trim().isEmpty() || label->getWidth() < 4 || label->getHeight() < 4
                    || ! visibleWithin (*label, *editor) || label->getAlpha() < 1.0f)
                    continue;

                ++labelsRead;

                // What the label sits on is what surrounds its text: the
                // most common colour of its own box. The strokes of text
                // under 10 px (the radar's scale ends, shrunk to fit at
                // scale 1, and turned) are thinner than a pixel and reach
                // their colour in no pixel: for those the label's colour
                // stands against what is behind it.
                const auto area = boundsIn (*editor, *label);
                const auto behind = dominantColour (main, area);
                const float contrast = label->getFont().getHeight() < 10.0f
                                         ? ReadableColour::contrast (label->findColour (juce::Label::textColourId), behind)
                                         : strongestContrast (main, area, behind);
                EXPECT_GE (contrast, ReadableColour::minimumContrast)
                    << "label \"" << label->getText() << "\" at " << area.toString();
            }

            EXPECT_GT (labelsRead, 0);

            // The library page, with its empty search field as it reads
            // with no panel open (an open panel dims it on purpose).
            showPage (*editor, &bar.getLibraryPage());
            auto& search = bar.getLibraryPage().searchSection.searchBar;
            search.banksOpen = search.filtersOpen = false;
            search.updateDimming();
            const auto library = snapshot (*editor);
            EXPECT_TRUE (guitest::savePng (library, screenshotFolder().getChildFile ("first-look-library-" + stem + ".png")));

            ASSERT_TRUE (search.textEditor.isEmpty());
            ASSERT_EQ (search.textEditor.getAlpha(), 1.0f);
            const auto field = boundsIn (*editor, search.textEditor);
            const auto fieldColour = dominantColour (library, field);
            EXPECT_GE (strongestContrast (library, field, fieldColour), ReadableColour::minimumContrast) << "search hint";

            showPage (*editor, bar.settingsPage.get());
            EXPECT_TRUE (guitest::savePng (snapshot (*editor), screenshotFolder().getChildFile ("first-look-settings-" + stem + ".png")));
        }
    }
}
