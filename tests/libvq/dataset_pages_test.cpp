/*
 * Drives the dataset builder's four pages from selection to upload and checks what they show. A
 * bench holds a fixture with a host and a builder, and puts the real component on top at a fixed
 * size. The tests call the pages' click handlers directly or change a model and send its notice,
 * then read labels, buttons and bounds back. Texts typed into an editor, generation runs and
 * timers need the message loop, so those tests pump it until a condition holds or a time limit
 * passes.
 */
#include "libvq/DatasetTestSupport.h"
#include "libvq/VqUiTestSupport.h"
#include "libvq/dataset/DatasetComponent.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "platform/Clipboard.h"
#include "support/Waiting.h"

#include <memory>

// The dataset builder's pages over a real builder with a host of plain
// functions, without a window: which page shows, the preset table, the
// info form, the generation lines and the upload states.
namespace
{
using vq::DatasetComponent;
using vq::VqLookAndFeel;
using testsupport::pumpUntil;

// Members are destroyed in reverse order of declaration, so the component goes before the builder
// it refers to and before the look and feel it draws with. Keep the component declared last.
struct PagesBench
{
    explicit PagesBench (int presets, int width = 600, int height = 400) : fixture (vqtest::presetListOf (presets))
    {
        // Zero presets satisfy the condition at once. It is an EXPECT because googletest's ASSERT
        // macros return from the function, which a constructor does not allow; after a time-out
        // the failure is recorded and construction goes on.
        EXPECT_TRUE (pumpUntil ([&] { return (int) fixture.builder->contentModel->presets.size() == presets; }, 10000));
        component = std::make_unique<DatasetComponent> (*fixture.builder);
        component->setLookAndFeel (&lookAndFeel);
        component->setSize (width, height);
    }

    ~PagesBench()
    {
        // JUCE wants no component to refer to a look and feel that is being destroyed, so the link
        // is cut while both still exist.
        component->setLookAndFeel (nullptr);
        component.reset();
    }

    vq::DatasetBuilder& builder() { return *fixture.builder; }
    vq::DatasetContentPage& content() { return component->contentPage; }

    VqLookAndFeel lookAndFeel;
    vqtest::BuilderFixture fixture;
    std::unique_ptr<DatasetComponent> component;
};

// The states in column order: id, name, author. 0 is a column that does not sort, 1 ascending, 2
// descending, so { 0, 0, 2 } is the author column from last to first.
std::vector<int> sortStates (vq::AdjustableTableHeader& header)
{
    std::vector<int> states;
    for (auto& field : header.sortFields)
        states.push_back (field->sortState);
    return states;
}

// The bench is 600 by 400, and 16 pixels off every side leave 568 by 368. The info page has these
// bounds while hidden, so a page is already laid out when its step comes.
TEST (DatasetPages, ShowOnlyTheBuildersStepInsideA16PixelMargin)
{
    PagesBench bench (12);
    auto& c = *bench.component;

    EXPECT_TRUE (c.contentPage.isVisible());
    EXPECT_FALSE (c.infoPage.isVisible() || c.generatePage.isVisible() || c.uploadPage.isVisible());
    EXPECT_EQ (c.infoPage.getBounds(), juce::Rectangle<int> (16, 16, 568, 368));

    // Setting the step directly skips whatever next() checks and starts, so the notice has to be
    // sent by hand; the component changes pages on it.
    bench.builder().step = 3;
    bench.builder().sendChanged();
    EXPECT_TRUE (c.uploadPage.isVisible());
    EXPECT_FALSE (c.contentPage.isVisible() || c.infoPage.isVisible() || c.generatePage.isVisible());

    // The margins take 32 pixels in each direction: 40 - 32 leaves 8, while 20 - 32 would be -12
    // and must end as 0, not as a negative width.
    c.setSize (20, 40);
    EXPECT_EQ (c.contentPage.getBounds(), juce::Rectangle<int> (16, 16, 0, 8));
    EXPECT_EQ (c.uploadPage.getBounds(), juce::Rectangle<int> (16, 16, 0, 8));
}

// Two edge cases hide in an empty list. The height formula for rows, 22 * (n - 1) + 20, would give
// -2 for n = 0, so the height must be 0; and "all of none" counts as nothing selected, state 0 and
// not 2.
TEST (DatasetContentPages, ShowAnEmptyListAsNothingChosen)
{
    PagesBench bench (0);
    auto& page = bench.content();

    EXPECT_TRUE (page.presetComponents.empty());
    EXPECT_EQ (page.contentComponent.getHeight(), 0);
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (0 selected)");
    EXPECT_EQ (page.header.selectionState, 0);
    EXPECT_FALSE (page.nextButton.isEnabled());
}

// The header's selectionState is 2 with everything selected, 1 with some and 0 with none. The
// title, the header and NEXT must follow each change of the model, whichever way it was made.
TEST (DatasetContentPages, CountTheSelectionAndShowItOnTheHeader)
{
    PagesBench bench (12);
    auto& page = bench.content();
    auto& model = *bench.builder().contentModel;

    EXPECT_EQ (page.presetComponents.size(), 12u);
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (12 selected)");
    EXPECT_EQ (page.header.selectionState, 2);
    EXPECT_EQ (page.header.selectorButton.state, 1);
    EXPECT_TRUE (page.nextButton.isEnabled());

    // A plain click toggles one preset; two fewer than ten disables NEXT.
    auto& row = *page.presetComponents[4];
    // Empty modifiers make this a plain click. With the two clicks below, three of the 12 presets
    // go off, and 12 - 3 = 9 is the first count under the limit of ten.
    page.presetComponentClicked (row, {});
    EXPECT_FALSE (row.preset->selected);
    EXPECT_EQ (page.header.selectionState, 1);
    EXPECT_EQ (row.selectorButton.state, 0);
    page.presetComponentClicked (*page.presetComponents[5], {});
    page.presetComponentClicked (*page.presetComponents[6], {});
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (9 selected)");
    EXPECT_FALSE (page.nextButton.isEnabled());

    // NEXT does nothing while the model does not allow it.
    page.buttonClicked (&page.nextButton);
    // Calling the handler directly goes past the button's disabled state, so this shows that the
    // click handling itself holds the step back.
    EXPECT_EQ (bench.builder().step, 0);

    // Ctrl-click: the clicked preset alone.
    page.presetComponentClicked (*page.presetComponents[4], juce::ModifierKeys (juce::ModifierKeys::commandModifier));
    // Preset 4 was off, so the click clears the others and switches it on. That also makes it the
    // anchor from which the shift-click below counts.
    EXPECT_EQ (model.selectedCount, 1);
    EXPECT_TRUE (page.presetComponents[4]->preset->selected);

    // Shift-click: a range through the model, from the anchor.
    page.presetComponentClicked (*page.presetComponents[8], juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    // From the anchor at row 4 to the clicked row 8, both ends included, five presets are on.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (page.presetComponents[(size_t) i]->preset->selected, i >= 4 && i <= 8) << i;

    // The header's dot toggles everything through the model.
    page.tableHeaderSelectorClicked (page.header);
    // Five of 12 are selected, and a partial selection is completed first; only a click on a full
    // selection empties it. Hence 2 and then 0.
    EXPECT_EQ (page.header.selectionState, 2);
    page.tableHeaderSelectorClicked (page.header);
    EXPECT_EQ (page.header.selectionState, 0);
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (0 selected)");
}

// While NEXT is off, the row between EXIT and NEXT says why.
TEST (DatasetContentPages, SayWhyNextIsOff)
{
    {
        PagesBench bench (12);
        auto& page = bench.content();
        auto& model = *bench.builder().contentModel;
        EXPECT_TRUE (page.reasonLabel.getText().isEmpty());

        // The last argument clears the other presets first, so one of the 12 stays selected, nine
        // short of what NEXT needs.
        model.selectPreset (*model.presets[0], true, true);
        EXPECT_EQ (model.selectedCount, 1);
        EXPECT_FALSE (page.nextButton.isEnabled());
        EXPECT_EQ (page.reasonLabel.getText(), "Select at least 10 presets");

        page.tableHeaderSelectorClicked (page.header);
        EXPECT_TRUE (page.nextButton.isEnabled());
        EXPECT_TRUE (page.reasonLabel.getText().isEmpty());

        // Between the two buttons, on their row.
        EXPECT_EQ (page.reasonLabel.getY(), page.nextButton.getY());
        EXPECT_GT (page.reasonLabel.getX(), page.exitButton.getRight());
        EXPECT_LT (page.reasonLabel.getRight(), page.nextButton.getX());
    }

    // With no presets no click could ever reach ten, so the reason names the missing presets and
    // not the selection.
    PagesBench empty (0);
    EXPECT_FALSE (empty.content().nextButton.isEnabled());
    EXPECT_EQ (empty.content().reasonLabel.getText(), "The host has no presets");
}

// The host's list is read again when asked, at the first step only, so that
// presets saved meanwhile show; later steps keep the chosen ones.
TEST (DatasetContentPages, ReadTheHostsPresetsAgainAtTheFirstStep)
{
    PagesBench bench (3);
    auto& page = bench.content();
    auto& builder = bench.builder();
    EXPECT_EQ (page.presetComponents.size(), 3u);

    // Replacing the host's list changes nothing by itself; readPresets() fetches it. The new
    // reading starts with everything selected, hence 12 in the title.
    bench.fixture.host.presetList = vqtest::presetListOf (12);
    builder.readPresets();
    EXPECT_EQ (builder.contentModel->presets.size(), 12u);
    EXPECT_EQ (page.presetComponents.size(), 12u);
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (12 selected)");

    builder.next();
    // The last check means something only past step 0: at the first step the second reading would
    // rightly leave 2 presets.
    ASSERT_EQ (builder.step, 1);
    bench.fixture.host.presetList = vqtest::presetListOf (2);
    builder.readPresets();
    EXPECT_EQ (builder.contentModel->presets.size(), 12u);
}

TEST (DatasetContentPages, SortOnATitleClickAndShowTheTableFromItsTop)
{
    // The low height is needed for scrolling: 30 rows take 22 * 29 + 20 = 658 pixels, far more
    // than a page 268 high can show. The last row has no gap below it, which is why the total is
    // not 22 * 30.
    PagesBench bench (30, 600, 300);
    auto& page = bench.content();
    auto& model = *bench.builder().contentModel;

    // Rows at a 22-pixel pitch, 12 pixels free on the right.
    for (size_t i = 0; i < page.presetComponents.size(); ++i)
        EXPECT_EQ (page.presetComponents[i]->getBounds(), juce::Rectangle<int> (0, 22 * (int) i, page.viewport.getWidth() - 12, 20));
    EXPECT_EQ (page.contentComponent.getHeight(), 22 * 29 + 20);
    EXPECT_EQ (sortStates (page.header), (std::vector<int> { 1, 0, 0 }));

    page.viewport.setViewPosition (0, 200);
    // Without a real scroll here the later check for position 0 would pass even if sorting left
    // the view where it was.
    ASSERT_GT (page.viewport.getViewPositionY(), 0);

    page.tableHeaderColumnClicked (page.header, 2);
    EXPECT_EQ (model.sortField, vq::DatasetContentModel::sortByAuthor);
    EXPECT_EQ (sortStates (page.header), (std::vector<int> { 0, 0, 1 }));
    EXPECT_EQ (page.viewport.getViewPositionY(), 0);
    // This compares pointers: after a sort each row must hold the very preset at its place in the
    // model, or a click would change another one than the row shows.
    EXPECT_EQ (page.presetComponents[0]->preset, model.presets[0]);
    EXPECT_EQ (page.presetComponents[0]->authorLabel.getText(), "Author 0");

    page.tableHeaderColumnClicked (page.header, 2);
    EXPECT_EQ (sortStates (page.header), (std::vector<int> { 0, 0, 2 }));
    // Many presets share an author and equal texts keep no defined order, so the text of the top
    // row is compared and not a particular preset.
    EXPECT_EQ (page.presetComponents[0]->authorLabel.getText(), "Author 2");
    for (size_t i = 0; i < page.presetComponents.size(); ++i)
        EXPECT_EQ (page.presetComponents[i]->preset, model.presets[i]);
}

TEST (DatasetContentPages, FitTheColumnsToTheTextsAndFollowADraggedEdge)
{
    // 632 less the two 16-pixel margins gives a page of 600, and 600 - 32 leaves 568 pixels for
    // the three columns.
    PagesBench bench (12, 632, 400);
    auto& page = bench.content();
    auto& header = page.header;
    const int w = page.getWidth();
    ASSERT_EQ (w, 600);

    // Short texts: every column at its title's minimum except the name,
    // which takes what a row leaves its columns (the row less its 20-pixel
    // selector and the 12-pixel scroll-bar lane); the header is as wide as
    // the rows.
    const int columns = w - 32;
    const int minId = header.sortFields[0]->getMinimumWidth();
    const int minAuthor = header.sortFields[2]->getMinimumWidth();
    // The name column takes up the slack. If the id needed 60 and the author 80, the name would
    // get 568 - 60 - 80 = 428.
    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { minId, columns - minId - minAuthor, minAuthor }));
    const auto& row = *page.presetComponents[0];
    EXPECT_EQ (row.columnWidths[0], minId);
    // A label starts one pixel into its column, half of the gap between columns: 20 for the
    // selector, 1 for the half gap, then the id column.
    EXPECT_EQ (row.nameLabel.getX(), 20 + 1 + minId);
    EXPECT_EQ (row.authorLabel.getRight(), row.getWidth());

    // A very long name: capped at three quarters of what the id leaves.
    auto& preset = *bench.builder().contentModel->presets[3];
    // The name is changed behind the model's back, so the list notice is sent by hand. The extra
    // pixel of height then forces a resize, at which the columns are fitted again; JUCE does not
    // call resized() for an unchanged size. The width stays, and with it the expected numbers.
    preset.name = juce::String::repeatedString ("Long ", 80);
    bench.builder().contentModel->sendPresetListChanged();
    page.setSize (page.getWidth(), page.getHeight() + 1);
    const int rest = columns - minId;
    // The name gives up a quarter of the rest, or only the author's minimum if that is less. With
    // an id of 60 the rest is 508 and three quarters are 381, leaving 127; an author needing 80
    // lets the name grow to 508 - 80 = 428, while one needing 150 would hold it at 381.
    EXPECT_EQ (header.columns[1].first, rest - std::min (rest - (3 * rest) / 4, minAuthor));

    // A dragged edge moves the rows at once; the next resize replaces it.
    const auto autoWidths = header.getColumnWidths();
    const int border = 20 + autoWidths[0];
    const auto now = juce::Time::getCurrentTime();
    // Builds a mouse event on the header. The mouse-down position stays on the border for all
    // three events, so x alone decides how far the edge has been dragged.
    const auto event = [&] (float x, bool dragged) -> juce::MouseEvent
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &header, &header, now, { (float) border, 10.0f }, now, 1, dragged };
    };
    // The order is that of a real drag: the press on the border picks the edge, the move shifts it
    // by 20 pixels, the release ends it.
    header.mouseDown (event ((float) border, false));
    header.mouseDrag (event ((float) border + 20.0f, true));
    header.mouseUp (event ((float) border + 20.0f, true));
    EXPECT_EQ (header.columns[0].first, autoWidths[0] + 20);
    EXPECT_EQ (page.presetComponents[5]->columnWidths[0], autoWidths[0] + 20);
    EXPECT_EQ (page.presetComponents[5]->nameLabel.getX(), 20 + 1 + autoWidths[0] + 20);

    // Only the height changes, and still the dragged width is lost: any resize fits the columns to
    // the texts anew.
    page.setSize (page.getWidth(), page.getHeight() - 1);
    EXPECT_EQ (header.getColumnWidths(), autoWidths);
    EXPECT_EQ (page.presetComponents[5]->columnWidths[0], autoWidths[0]);
}

TEST (DatasetContentPages, ShowEveryAuthorAndTitleWholeWithHeaderAndRowsInLine)
{
    struct Case { const char* name; int width; juce::String author; };
    const Case cases[] = {
        { "short authors, the test window's page", 640, {} },
        { "a long author", 640, "Kristiina Oksanen-Halvorsen" },
        { "a long author on a wide page", 1000, "Kristiina Oksanen-Halvorsen" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PagesBench bench (12, c.width, 400);
        auto& page = bench.content();
        auto& header = page.header;

        if (c.author.isNotEmpty())
        {
            // As with the long name above, the changed text needs the notice for the rows and a
            // real change of size for the column widths.
            bench.builder().contentModel->presets[7]->author = c.author;
            bench.builder().contentModel->sendPresetListChanged();
            page.setSize (page.getWidth(), page.getHeight() + 1);
        }

        for (auto& field : header.sortFields)
            EXPECT_TRUE (vquitest::fitsTitle (*field)) << field->getText() << " in " << field->getWidth();

        // The widths leave out the 20-pixel selector, so it is added to get the x at which the
        // name column ends and the author column begins.
        const auto widths = header.getColumnWidths();
        const int nameEnd = 20 + widths[0] + widths[1];
        EXPECT_EQ (nameEnd + widths[2], header.getWidth());

        // The last title ends where the rows end, not over the scroll bar's
        // lane beside them.
        const auto& lastRow = *page.presetComponents.back();
        // The rows lie in the viewport's scrolled content and the titles in the header, each with
        // its own origin. Both edges are converted to the page's coordinates, since otherwise the
        // numbers could not be compared.
        const auto rowsRight = page.getLocalArea (&lastRow, lastRow.getLocalBounds()).getRight();
        const auto& author = *header.sortFields[2];
        EXPECT_EQ (page.getLocalArea (&author, author.getLocalBounds()).getRight(), rowsRight);
        EXPECT_EQ (rowsRight, page.viewport.getRight() - vq::DatasetContentPage::scrollBarLane);

        for (auto& row : page.presetComponents)
        {
            EXPECT_TRUE (vquitest::showsWholeText (row->authorLabel)) << row->authorLabel.getText() << " in " << row->authorLabel.getWidth();
            EXPECT_TRUE (vquitest::showsWholeText (row->idLabel)) << row->idLabel.getText();
            // The author column starts where the header's does, half a gap in.
            EXPECT_EQ (row->authorLabel.getX(), nameEnd + 1);
        }
    }
}

TEST (DatasetContentPages, LeaveTheBuilderOnExitWithoutANoticeOnStepZero)
{
    PagesBench bench (12);
    auto& page = bench.content();
    vqtest::BuilderNotices notices (bench.builder());

    page.presetComponentClicked (*page.presetComponents[0], {});
    page.tableHeaderColumnClicked (page.header, 1);
    page.buttonClicked (&page.exitButton);

    // The builder was at step 0 already, so EXIT changes no step and must not announce one. The
    // chat page is shown all the same.
    EXPECT_TRUE (notices.steps.empty());
    EXPECT_EQ (bench.fixture.engine.chatPagesShown, 1);
    // One preset was switched off above, yet the title counts 12: EXIT drops the user's choice and
    // selects everything again.
    EXPECT_EQ (page.titleLabel.getText(), "[1/4]: Select presets (12 selected)");

    page.buttonClicked (&page.nextButton);
    EXPECT_EQ (bench.builder().step, 1);
    EXPECT_TRUE (bench.component->infoPage.isVisible());

    // From a later step EXIT returns to step 0 with a notice.
    bench.component->infoPage.buttonClicked (&bench.component->infoPage.exitButton);
    // The 1 comes from NEXT and the 0 from EXIT; the recorder was attached before both, and the
    // first EXIT added nothing.
    EXPECT_EQ (notices.steps, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (bench.fixture.engine.chatPagesShown, 2);
    EXPECT_TRUE (page.isVisible());
}

TEST (DatasetInfoPages, CutTheNameAndCountWhatIsLeft)
{
    PagesBench bench (12);
    bench.builder().next();
    auto& page = bench.component->infoPage;
    auto& model = *bench.builder().infoModel;

    EXPECT_EQ (page.titleLabel.getText(), "[2/4]: Provide dataset info");
    EXPECT_EQ (page.nameCounterLabel.getText(), "32");
    EXPECT_EQ (page.descriptionCounterLabel.getText(), "512");
    EXPECT_FALSE (page.nextButton.isEnabled());

    // 33 letters of two UTF-8 bytes each, one letter over the limit. The limit counts characters:
    // 32 letters must remain, where a count of bytes would cut the name after 16.
    const juce::String typed = juce::String::repeatedString ("\xc3\xa9", 33);
    page.nameEditor.setText (juce::String::fromUTF8 (typed.toRawUTF8()), true);
    // The editor reports its change through the message loop, so the model is still empty right
    // after setText().
    ASSERT_TRUE (pumpUntil ([&] { return model.name.isNotEmpty(); }, 10000));
    EXPECT_EQ (model.name.length(), 32);
    // The model's cut text has to travel back into the editor, which is a second wait. The counter
    // then reads 32 - 32 = 0.
    ASSERT_TRUE (pumpUntil ([&] { return page.nameEditor.getText().length() == 32; }, 10000));
    EXPECT_EQ (page.nameCounterLabel.getText(), "0");
    EXPECT_TRUE (page.nextButton.isEnabled());

    // The description is optional and cut at 512.
    page.descriptionEditor.setText (juce::String::repeatedString ("x", 600), true);
    ASSERT_TRUE (pumpUntil ([&] { return page.descriptionEditor.getText().length() == 512; }, 10000));
    EXPECT_EQ (page.descriptionCounterLabel.getText(), "0");

    // The form: 300 wide and 196 high in the middle.
    const int middleTop = 36;
    const int middleHeight = page.getHeight() - 72;
    // In numbers: the page is 568 by 368, so x is (568 - 300) / 2 = 134. The top and bottom rows
    // take 36 each and leave 296, so y is 36 + (296 - 196) / 2 = 86.
    EXPECT_EQ (page.nameLabel.getBounds(), juce::Rectangle<int> ((page.getWidth() - 300) / 2, middleTop + (middleHeight - 196) / 2, 300, 20));
    EXPECT_EQ (page.nameCounterLabel.getRight(), page.nameEditor.getRight());
    EXPECT_EQ (page.descriptionCounterLabel.getBottom(), page.descriptionEditor.getBottom());
    EXPECT_EQ (page.backButton.getRight(), page.nextButton.getX() - 16);

    // An empty name disables NEXT again.
    page.nameEditor.setText ({}, true);
    ASSERT_TRUE (pumpUntil ([&] { return model.name.isEmpty(); }, 10000));
    EXPECT_FALSE (page.nextButton.isEnabled());

    // BACK keeps the selection.
    bench.builder().contentModel->selectPreset (*bench.builder().contentModel->presets[0], false, false);
    // One of the 12 was switched off just before, and 11 must still be selected afterwards. EXIT,
    // in contrast, selects everything again.
    page.buttonClicked (&page.backButton);
    EXPECT_EQ (bench.builder().step, 0);
    EXPECT_EQ (bench.builder().contentModel->selectedCount, 11);
}

// A bench with a run under way. The name is set first because the info step does not let go of an
// empty one; the first next() leads to the info step and the second to the generate step, where
// the run starts.
struct GenerateBench : public PagesBench
{
    GenerateBench() : PagesBench (12)
    {
        builder().infoModel->name = "Bus set";
        builder().next();
        builder().next();
    }

    vq::DatasetGeneratePage& page() { return component->generatePage; }
};

TEST (DatasetGeneratePages, ShowNothingBeforeARun)
{
    PagesBench bench (12);
    auto& page = bench.component->generatePage;

    EXPECT_TRUE (page.resultLabels.empty());
    // The trailing space belongs to the title: the progress, such as "(3 out of 25)", is put right
    // behind it.
    EXPECT_TRUE (page.titleLabel.getText().endsWith (": Generate examples "));
    EXPECT_EQ (page.titleLabel.getText(), "[3/4]: Generate examples ");
    EXPECT_TRUE (page.backButton.isVisible());
    EXPECT_FALSE (page.stopButton.isVisible());
    EXPECT_FALSE (page.exitButton.isVisible());
    EXPECT_FALSE (page.uploadButton.isEnabled());
}

TEST (DatasetGeneratePages, ShowProgressDimmedLinesAndStopDuringARun)
{
    PagesBench bench (12);
    auto& page = bench.component->generatePage;
    auto& model = *bench.builder().generateModel;

    // A run in the middle: three of 25 made.
    model.presets.resize (25, std::make_shared<vq::Preset>());
    // No run is started here; the state of one is written into the model. The title takes 25 from
    // the number of presets and 3 from the number of examples, while the lines come from the
    // results. The 25 entries share one preset, as only their count matters.
    model.generating = true;
    for (int i = 0; i < 3; ++i)
    {
        model.examples.add (juce::var (i));
        model.results.emplace_back (vq::DatasetGenerateModel::success, "Preset " + juce::String (i));
    }
    model.sendChanged();

    EXPECT_EQ (page.titleLabel.getText(), "[3/4]: Generate examples (3 out of 25)");
    EXPECT_TRUE (page.stopButton.isVisible());
    EXPECT_FALSE (page.backButton.isVisible());
    EXPECT_EQ (page.stopButton.getBounds(), page.backButton.getBounds());
    ASSERT_EQ (page.resultLabels.size(), 3u);
    EXPECT_EQ (page.resultLabels[2]->getText(), "Preset 2");
    EXPECT_NEAR (page.resultLabels[2]->getAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (page.resultLabels[1]->getBounds(), juce::Rectangle<int> (0, 22, page.contentComponent.getWidth(), 20));

    // Many more lines: the view follows the newest.
    auto* first = page.resultLabels[0].get();
    for (int i = 3; i < 25; ++i)
        model.results.emplace_back (vq::DatasetGenerateModel::success, "Preset " + juce::String (i));
    model.sendChanged();
    // The same label object must still be there: new results add lines below, and the existing
    // ones are not rebuilt.
    EXPECT_EQ (page.resultLabels[0].get(), first);
    EXPECT_EQ (page.resultLabels.size(), 25u);
    EXPECT_GT (page.viewport.getViewPositionY(), 0);
    EXPECT_EQ (page.viewport.getViewPositionY() + page.viewport.getViewHeight(), page.contentComponent.getHeight());

    // Fewer results than lines (a new run): every line goes.
    model.results.clear();
    model.sendChanged();
    EXPECT_TRUE (page.resultLabels.empty());
    EXPECT_EQ (page.contentComponent.getHeight(), 0);
    // Nothing is running that would clear the flag set by hand, so the model is put back to idle
    // before the builder is destroyed.
    model.generating = false;
    model.presets.clear();
    model.examples.clear();
}

TEST (DatasetGeneratePages, EndACancelledRunInRedKeepingTheProgress)
{
    GenerateBench bench;
    auto& page = bench.page();
    auto& model = *bench.builder().generateModel;
    ASSERT_TRUE (page.isVisible());
    // If the run had already ended, STOP would do nothing and the test would check a finished run.
    ASSERT_TRUE (model.generating);

    page.buttonClicked (&page.stopButton);
    ASSERT_TRUE (bench.fixture.waitForRunEnd());

    auto& last = *page.resultLabels.back();
    EXPECT_EQ (last.getText(), "CANCELLED");
    EXPECT_EQ (last.findColour (juce::Label::textColourId), VqLookAndFeel::ErrorRed);
    // How many examples were made before the stop took effect is not fixed, so the number is read
    // from the model. "CANCELLED" is a line of the results and does not count as an example.
    const juce::String progress = "(" + juce::String (model.examples.size()) + " out of 12)";
    EXPECT_EQ (page.titleLabel.getText(), "[3/4]: Generate examples " + progress);
    EXPECT_FALSE (page.uploadButton.isEnabled());

    // STOP stays a moment, doing nothing, then BACK takes its place.
    EXPECT_TRUE (page.stopButton.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return page.backButton.isVisible() && ! page.stopButton.isVisible(); }, 5000));

    // STOP while nothing runs does nothing.
    model.stopRequested = false;
    // The flag is reset first so that the check below can tell whether this click set it.
    page.buttonClicked (&page.stopButton);
    EXPECT_FALSE (model.stopRequested);

    // BACK, then NEXT, starts again with no old lines.
    page.buttonClicked (&page.backButton);
    EXPECT_EQ (bench.builder().step, 1);
    bench.component->infoPage.buttonClicked (&bench.component->infoPage.nextButton);
    ASSERT_TRUE (bench.fixture.waitForRunEnd());
    // 12 presets give 12 lines, and the closing line makes 13. More would mean that lines of the
    // cancelled run were still there.
    EXPECT_EQ (page.resultLabels.size(), 13u);
    EXPECT_EQ (page.resultLabels.back()->getText(), "ALL EXAMPLES GENERATED SUCCESSFULLY");
    EXPECT_EQ (page.titleLabel.getText(), "[3/4]: Generate examples ");
    EXPECT_TRUE (page.uploadButton.isEnabled());
}

TEST (DatasetGeneratePages, MarkAFailedPresetInRedWithoutProgress)
{
    PagesBench bench (12);
    // The key is the preset's id. A string in place of a settings object makes that preset fail,
    // and it must be in place before the second next(), which starts the run.
    bench.fixture.host.settingsFor["3"] = juce::var ("not an object");
    bench.builder().infoModel->name = "Bus set";
    bench.builder().next();
    bench.builder().next();
    auto& page = bench.component->generatePage;
    ASSERT_TRUE (bench.fixture.waitForRunEnd());

    auto& last = *page.resultLabels.back();
    // The failure is the last line, so the run ends there: neither later presets nor a closing
    // line follow it.
    EXPECT_EQ (last.getText(), "Preset 3 FAILED!");
    EXPECT_EQ (last.findColour (juce::Label::textColourId), VqLookAndFeel::ErrorRed);
    EXPECT_EQ (page.titleLabel.getText(), "[3/4]: Generate examples ");
    EXPECT_FALSE (page.uploadButton.isEnabled());
}

// Collects copied texts for as long as it lives, then puts the previous sink back so that later
// tests are unaffected. The sink holds a pointer to this object, so the object must not be copied
// or moved while installed.
struct RecordedCopies
{
    RecordedCopies() { previous = Clipboard::setSink ([this] (const juce::String& text) { copies.add (text); }); }
    ~RecordedCopies() { Clipboard::setSink (previous); }
    juce::StringArray copies;
    Clipboard::Sink previous;
};

TEST (DatasetUploadPages, ShowTheFourStatesOfTheUpload)
{
    PagesBench bench (12);
    auto& page = bench.component->uploadPage;
    auto& model = *bench.builder().uploadModel;

    // Two strings decide everything. EXIT shows while there is no id, RETRY while there is an
    // error, DONE only with an id and no error; the id, its caption and COPY show whenever there
    // is an id, even beside an error. From an error only the HTTP status number reaches the status
    // line; without one the user is told to check the connection.
    struct Case { const char* error; const char* id; const char* status; juce::Colour colour; bool exit, retry, done, idShown; };
    const Case cases[] = {
        { "", "", "Uploading...", VqLookAndFeel::VqVintageGreen, true, false, false, false },
        { "timed out", "", "Error: The upload failed. Check your connection and try again.", VqLookAndFeel::ErrorRed, true, true, false, false },
        { "Upload failed, HTTP status code 500", "", "Error: The upload failed (the server answered 500). Try again.",
          VqLookAndFeel::ErrorRed, true, true, false, false },
        { "Upload failed, HTTP status code 503: storage unavailable", "", "Error: The upload failed (the server answered 503). Try again.",
          VqLookAndFeel::ErrorRed, true, true, false, false },
        { "", "ds-42", "Uploaded successfully.", VqLookAndFeel::VqVintageGreen, false, false, true, true },
        { "late", "ds-42", "Error: The upload failed. Check your connection and try again.", VqLookAndFeel::ErrorRed, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        model.error = c.error;
        model.datasetId = c.id;
        model.sendChanged();
        EXPECT_EQ (page.titleLabel.getText(), "[4/4]: Upload dataset");
        EXPECT_EQ (page.statusLabel.getText(), c.status);
        // The service's own words stay at hand, in the tooltip.
        EXPECT_EQ (page.statusLabel.getTooltip(), juce::String (c.error));
        EXPECT_EQ (page.statusLabel.findColour (juce::Label::textColourId), c.colour) << c.status;
        EXPECT_EQ (page.exitButton.isVisible(), c.exit) << c.status;
        EXPECT_EQ (page.retryButton.isVisible(), c.retry) << c.status;
        EXPECT_EQ (page.doneButton.isVisible(), c.done) << c.status;
        EXPECT_EQ (page.datasetIdLabel.isVisible(), c.idShown) << c.status;
        EXPECT_EQ (page.datasetIdCaptionLabel.isVisible(), c.idShown) << c.status;
        EXPECT_EQ (page.copyButton.isVisible(), c.idShown) << c.status;
        EXPECT_EQ (page.datasetIdLabel.getText(), c.id);

        // A status too long for one line takes the lines it needs.
        EXPECT_GE (page.statusLabel.getHeight(), 20);
        // The id's part adds 40 pixels to the block that is centred. On this page, 368 high, a
        // one-line status stands at 36 + (296 - 20) / 2 = 174 alone and at 36 + (296 - 60) / 2 =
        // 154 above an id.
        const int block = page.statusLabel.getHeight() + (c.idShown ? 40 : 0);
        EXPECT_EQ (page.statusLabel.getY(), 36 + (page.getHeight() - 72 - block) / 2) << c.status;
    }

    // The id centred with the copy button right of it.
    EXPECT_EQ (page.copyButton.getBounds(), juce::Rectangle<int> (page.datasetIdLabel.getRight(), page.datasetIdLabel.getY(), 20, 20));
    // Halving odd widths in whole pixels can shift the centre by one, hence the tolerance.
    EXPECT_NEAR (page.datasetIdLabel.getBounds().getCentreX(), page.getWidth() / 2, 1);
    model.error.clear();
    model.datasetId.clear();
}

TEST (DatasetUploadPages, ShowTheIdAndCopiedWholeWhateverTheIdsLength)
{
    PagesBench bench (12);
    RecordedCopies clipboard;
    auto& page = bench.component->uploadPage;
    auto& model = *bench.builder().uploadModel;
    auto& label = page.datasetIdLabel;

    // "7" is narrower than "COPIED" and the long id is wider, so the label must be sized for the
    // wider of its two texts. Sized for the id alone it would cut "COPIED" or have to move the
    // button.
    for (const juce::String id : { "7", "ds-1", "ds-7f3a9c2e-41b0-4d6e-9a55-0c1f2e3d4b5a" })
    {
        SCOPED_TRACE (id);
        model.datasetId = id;
        model.sendChanged();
        EXPECT_TRUE (vquitest::showsWholeText (label)) << label.getWidth();
        const auto bounds = label.getBounds();

        // "COPIED" in the same place, whole, and the id back after it.
        page.buttonClicked (&page.copyButton);
        ASSERT_EQ (label.getText(), "COPIED");
        EXPECT_TRUE (vquitest::showsWholeText (label)) << label.getWidth();
        EXPECT_EQ (label.getBounds(), bounds);
        EXPECT_EQ (page.copyButton.getX(), label.getRight());

        // Calling the timer's callback directly ends the "COPIED" display without waiting the two
        // seconds.
        label.timerCallback();
        EXPECT_EQ (label.getText(), id);
    }

    model.datasetId.clear();
}

TEST (DatasetUploadPages, CopyTheIdAndShowCopiedForTwoSecondsWithoutRestarting)
{
    PagesBench bench (12);
    RecordedCopies clipboard;
    auto& page = bench.component->uploadPage;
    auto& model = *bench.builder().uploadModel;
    model.datasetId = "ds-7f3a";
    model.sendChanged();

    // Taken before the click, so the measured time can only be longer than the display itself,
    // never shorter.
    const auto start = juce::Time::getMillisecondCounter();
    page.buttonClicked (&page.copyButton);
    EXPECT_EQ (clipboard.copies, juce::StringArray ("ds-7f3a"));
    EXPECT_EQ (page.datasetIdLabel.getText(), "COPIED");
    EXPECT_EQ (page.datasetIdLabel.findColour (juce::Label::textColourId), VqLookAndFeel::VqVintageGreen);

    // A second copy a second later copies again but keeps the first timer.
    ASSERT_TRUE (pumpUntil ([&] { return juce::Time::getMillisecondCounter() - start >= 1000; }, 10000));
    // On a very slow machine the text might have gone back already. The second copy would then
    // start a display of its own, and the times below would say nothing about a restart.
    ASSERT_EQ (page.datasetIdLabel.getText(), "COPIED");
    page.buttonClicked (&page.copyButton);
    const auto second = juce::Time::getMillisecondCounter();
    EXPECT_EQ (clipboard.copies, juce::StringArray ({ "ds-7f3a", "ds-7f3a" }));

    ASSERT_TRUE (pumpUntil ([&] { return page.datasetIdLabel.getText() != "COPIED"; }, 10000));
    const auto end = juce::Time::getMillisecondCounter();
    // Ten milliseconds are allowed for the coarseness of clock and timer. The second copy comes at
    // 1000 ms or later, so the first timer leaves at most about 1000 ms after it, well under the
    // 1900 checked next.
    EXPECT_GE (end - start, 1990u);
    // Restarted, it would have lasted 2000 ms from the second copy.
    EXPECT_LT (end - second, 1900u);
    EXPECT_EQ (page.datasetIdLabel.getText(), "ds-7f3a");
    EXPECT_FALSE (page.datasetIdLabel.showingCopied);
    model.datasetId.clear();
}
} // namespace
