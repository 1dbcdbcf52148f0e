/*
 * These tests feed Markdown to MessageComponent and check each stage it passes through: the
 * converted markup, the styled runs, the measured height and the painted pixels. Block builds a
 * component under its own look-and-feel and sizes it, and describe flattens the runs into a string
 * that can be compared. Height depends on width, so a block gets its width before it is measured.
 * Later tests change a laid-out block and compare it with a fresh one, or press it and inspect the
 * editor that takes over. Look-and-feels are detached before they are destroyed, since components
 * do not own them.
 */
#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/MessageComponent.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <functional>

// Message blocks: the Markdown conversion, the rendered runs (bold or
// plain), the layout and the switch to a read-only editor.
namespace
{
using vq::MessageComponent;
using vq::VqLookAndFeel;

// A block under the library's look-and-feel.
struct Block
{
    // The look-and-feel is set first because the fonts that decide the height come from it. The
    // first setBounds supplies only the width, so that getIntrinsicHeight can wrap the text to it;
    // the second applies the height measured.
    explicit Block (const juce::String& markdown, bool indented = false, int width = 300)
        : component (markdown, indented)
    {
        component.setLookAndFeel (&lookAndFeel);
        component.setBounds (0, 0, width, 0);
        component.setBounds (0, 0, width, component.getIntrinsicHeight());
    }

    ~Block() { component.setLookAndFeel (nullptr); }

    // Declared before the component, so it is destroyed after it: members go in reverse order.
    VqLookAndFeel lookAndFeel;
    MessageComponent component;
};

// The runs as one text, bold runs between <b> and </b>.
juce::String describe (const juce::AttributedString& text)
{
    juce::String out;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        // The range's end is exclusive, in the attribute as in substring, so neighbouring runs
        // neither overlap nor lose a character.
        const auto part = text.getText().substring (attribute.range.getStart(), attribute.range.getEnd());
        const bool bold = attribute.font.getTypefaceStyle() == "Bold";
        out << (bold ? "<b>" : "") << part << (bold ? "</b>" : "");
    }

    // Joins bold runs that touch: "<b>a</b><b>b</b>" becomes "<b>ab</b>". The expected text then
    // does not depend on how many attributes the bold text was split into.
    return out.replace ("</b><b>", "");
}

// Each row is checked twice, through the static converter and through a constructed block, so the
// two paths cannot drift apart unnoticed.
TEST (MessageBlocks, ConvertAndRenderTheMarkdownSubset)
{
    // The markup is the intermediate form between the Markdown and the runs; rendered is what
    // describe returns for those runs.
    struct Case { const char* markdown; const char* markup; const char* rendered; };

    // To follow one row: "**Note:** text" converts to "*Note:* text", where single stars mean
    // bold, and renders as a bold run followed by a plain one. Headings keep their hashes in the
    // markup and lose them only when rendered, for one to five hashes; six hashes stay as literal
    // text. A table's header row changes its bars to carets only when the separator row is plain
    // dashes; with alignment colons the table passes through unchanged.
    const Case cases[] = {
        { "###### Title", "###### Title", "###### Title" },
        { "## **Title**", "## *Title*", "<b>Title</b>" },
        { "# One\n##### Five", "# One\n##### Five", "<b>One</b>\n<b>Five</b>" },
        { "2 * 3", "2 _ 3", "2  3" },
        { "**Note:** text", "*Note:* text", "<b>Note:</b> text" },
        { "__Bold__ and *word* and _word_", "*Bold* and _word_ and _word_", "<b>Bold</b> and word and word" },
        { "See ![logo](a.png) here", "See {{a.png}} here", "See {{a.png}} here" },
        { "[a](u1) and [b](u2)", "[[u1|a]] and [[u2|b]]", "[[u1|a]] and [[u2|b]]" },
        { "x < y and <mailto:m>", "x < y and <mailto:m>", "x < y and <mailto:m>" },
        { "<mailto:m>", "[[mailto:m]]", "[[mailto:m]]" },
        { "<https://a.b/c> and <http://d>", "[[https://a.b/c]] and [[http://d]]", "[[https://a.b/c]] and [[http://d]]" },
        { "<ftp://host/x>", "<ftp://host/x>", "<ftp://host/x>" },
        { "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |", "^ a ^ b ^\n| 1 | 2 |\n| 3 | 4 |", "^ a ^ b ^\n| 1 | 2 |\n| 3 | 4 |" },
        { "| a | b |\n|:--|--:|\n| 1 | 2 |", "| a | b |\n|:--|--:|\n| 1 | 2 |", "| a | b |\n|:--|--:|\n| 1 | 2 |" },
        { "| a |\n|---|", "^ a ^\n", "^ a ^\n" },
        { "  - item\n1. first\n  12. twelfth", "  - item\n1. first\n  12. twelfth",
          "\xe2\x80\xa2\titem\n1.\tfirst\n12.\ttwelfth" },
        { "* star\n  + plus", "- star\n  - plus", "\xe2\x80\xa2\tstar\n\xe2\x80\xa2\tplus" },
        { "- **bold** item", "- *bold* item", "\xe2\x80\xa2\t<b>bold</b> item" },
        { "a - b\nVersion 2. Next", "a - b\nVersion 2. Next", "a - b\nVersion 2. Next" },
        { "one\\\\two", "one\\\\two", "one\ntwo" },
        { "<code>x</code>", "<code>x</code>", "x" },
        { "<c=red>warm</c>", "<c=red>warm</c>", "warm" },
        { "[t](a_b_c)", "[[a_b_c|t]]", "[[abc|t]]" },
        { "mix_level", "mix_level", "mixlevel" },
        { "**open", "*open", "open" },
        { "![broken](x", "![broken](x", "![broken](x" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        // Adds the row's Markdown to a failure message, which otherwise would not tell which row
        // failed.
        SCOPED_TRACE (c.markdown);
        EXPECT_EQ (MessageComponent::convertFromMarkdown (juce::String::fromUTF8 (c.markdown)), juce::String::fromUTF8 (c.markup));

        Block block (juce::String::fromUTF8 (c.markdown));
        EXPECT_EQ (block.component.getMarkupText(), juce::String::fromUTF8 (c.markup));
        EXPECT_EQ (describe (block.component.getAttributedString()), juce::String::fromUTF8 (c.rendered));
    }
}

TEST (MessageBlocks, RunsUseTheLookAndFeelFacesAtPointHeight11AndTheMessageColour)
{
    Block block ("plain **bold**");
    const auto& text = block.component.getAttributedString();
    // An assertion, not an expectation, because the lines below index both runs.
    ASSERT_EQ (text.getNumAttributes(), 2);

    const auto expected = block.lookAndFeel.getFont().withPointHeight (11.0f);
    EXPECT_EQ (text.getAttribute (0).font, expected);
    EXPECT_EQ (text.getAttribute (1).font, block.lookAndFeel.getBoldFont().withPointHeight (11.0f));
    EXPECT_EQ (text.getAttribute (0).colour, VqLookAndFeel::VqVintageGreen);

    // Inside the window the block takes the look-and-feel from its parent,
    // and a parent's own colour reaches it.
    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    // The colour is set on the parent alone, so amber in the child's run can only have come
    // through the hierarchy. The font is still expected from the look-and-feel.
    parent.setColour (VqLookAndFeel::messageTextColourId, VqLookAndFeel::VqVintageAmber);
    MessageComponent child ("amber", false);
    parent.addAndMakeVisible (child);
    // Sent by hand once the parent, its look-and-feel and its colour are in place, so that the
    // child renders its runs again with them.
    child.sendLookAndFeelChange();
    EXPECT_EQ (child.getAttributedString().getAttribute (0).colour, VqLookAndFeel::VqVintageAmber);
    EXPECT_EQ (child.getAttributedString().getAttribute (0).font, lookAndFeel.getFont().withPointHeight (11.0f));
    // The child leaves first, so clearing the parent's look-and-feel no longer reaches it.
    parent.removeChildComponent (&child);
    parent.setLookAndFeel (nullptr);
}

TEST (MessageBlocks, HeightAndTextBoxFollowTheWidthAndIndent)
{
    // Empty: no text, 16 px of margins.
    Block empty ("");
    // With no text the layout adds nothing, which leaves the margins that the loop below adds to
    // each layout height.
    EXPECT_EQ (empty.component.getIntrinsicHeight(), 16);

    for (const bool indented : { true, false })
    {
        SCOPED_TRACE (indented ? "indented" : "not indented");
        Block block ("A long answer that wraps over several lines at this width, so that it shows where the text box ends.", indented, 300);

        // The indent moves only the left edge. The box is 256 wide either way, which is 300 - 36 -
        // 8, so it ends at 292 when indented and at 264 when not.
        const auto x = indented ? 36 : 8;
        juce::TextLayout layout;
        layout.createLayout (block.component.getAttributedString(), 256.0f);
        // The cast drops the fraction of the layout's height before the margins are added, so 40.7
        // would give 56.
        EXPECT_EQ (block.component.getIntrinsicHeight(), (int) layout.getHeight() + 16);
        // Makes sure the sample text really wraps; on a single line the height check would say
        // nothing about the width.
        EXPECT_GT (layout.getNumLines(), 1);

        const auto ink = vquitest::alphaBounds (vquitest::paintOwn (block.component));
        EXPECT_GE (ink.getX(), x);
        // The ink may start up to 2 pixels inside the box, since a glyph need not touch its own
        // left edge.
        EXPECT_LE (ink.getX(), x + 2);
        EXPECT_LE (ink.getRight(), x + 256);
        EXPECT_GE (ink.getY(), 10);
    }
}

// A block measures and draws what it holds now, whatever it went through
// to get there: each row changes one thing after the block was laid out,
// and the block must then match one made fresh in that final state.
TEST (MessageBlocks, AfterAnyChangeABlockMatchesOneMadeFresh)
{
    const juce::String shortText = "Short **answer**.";
    const juce::String longText = "A longer answer that wraps over several lines at the narrower width, **with bold** runs in it.";

    struct Case
    {
        // The change runs on a block that is already laid out. The three final values describe the
        // state it should end in and are used to build the fresh block.
        const char* name;
        std::function<void (MessageComponent&, juce::Component& parent)> change;
        juce::String finalText;
        int finalWidth;
        juce::Colour finalColour;
    };

    const auto green = VqLookAndFeel::VqVintageGreen;
    const auto amber = VqLookAndFeel::VqVintageAmber;

    // The row that sets the long text and then the short one again ends where it started, so it
    // would expose a height or layout left over from the text in between.
    const Case cases[] = {
        { "longer text", [&] (MessageComponent& m, juce::Component&) { m.setMarkdownString (longText); }, longText, 300, green },
        { "text and back", [&] (MessageComponent& m, juce::Component&) { m.setMarkdownString (longText); m.setMarkdownString (shortText); },
          shortText, 300, green },
        { "narrower", [&] (MessageComponent& m, juce::Component&) { m.setMarkdownString (longText); m.setSize (200, 0); }, longText, 200, green },
        { "colour from the parent",
          [&] (MessageComponent& m, juce::Component& parent) { parent.setColour (VqLookAndFeel::messageTextColourId, amber); m.sendLookAndFeelChange(); },
          shortText, 300, amber },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VqLookAndFeel lookAndFeel;
        const auto measure = [] (MessageComponent& m, int width)
        {
            m.setBounds (0, 0, width, 0);
            m.setBounds (0, 0, width, m.getIntrinsicHeight());
        };

        // Two parents, so a colour that a row sets on the first cannot leak into the fresh block's
        // side.
        juce::Component parent, freshParent;
        for (auto* p : { &parent, &freshParent })
        {
            p->setLookAndFeel (&lookAndFeel);
            p->setSize (400, 400);
        }

        MessageComponent block (shortText, false);
        parent.addAndMakeVisible (block);
        block.sendLookAndFeelChange();
        // Laying the block out before the change matters: without it there would be no earlier
        // result that could wrongly survive.
        measure (block, 300);

        c.change (block, parent);
        measure (block, c.finalWidth);

        freshParent.setColour (VqLookAndFeel::messageTextColourId, c.finalColour);
        MessageComponent fresh (c.finalText, false);
        freshParent.addAndMakeVisible (fresh);
        fresh.sendLookAndFeelChange();
        measure (fresh, c.finalWidth);

        EXPECT_EQ (block.getIntrinsicHeight(), fresh.getIntrinsicHeight());
        // Both blocks have the same text, width, colour and look-and-feel, so not one pixel may
        // differ.
        EXPECT_EQ (vquitest::differingPixels (vquitest::paintOwn (block), vquitest::paintOwn (fresh)), 0);

        parent.removeChildComponent (&block);
        freshParent.removeChildComponent (&fresh);
        for (auto* p : { &parent, &freshParent })
            p->setLookAndFeel (nullptr);
    }
}

// Sets textAlpha from a subclass, in the constructor's body, so the base has already been built
// from its text by then.
struct FadedBlock : public MessageComponent
{
    explicit FadedBlock (float alpha) : MessageComponent ("**Faded** text", false) { textAlpha = alpha; }
};

TEST (MessageBlocks, TextAlphaFadesTheText)
{
    VqLookAndFeel lookAndFeel;
    FadedBlock full (1.0f), half (0.5f);

    for (auto* block : { &full, &half })
    {
        block->setLookAndFeel (&lookAndFeel);
        block->setBounds (0, 0, 300, 40);
    }

    const auto fullAlpha = vquitest::maxAlpha (vquitest::paintOwn (full));
    // Shows that the full block has nearly opaque pixels, which gives the halved value below a
    // meaningful reference.
    EXPECT_GT (fullAlpha, 240);
    // At a full alpha of 255 the halved value is 127, and 124 to 130 would pass; the margin
    // absorbs rounding.
    EXPECT_NEAR (vquitest::maxAlpha (vquitest::paintOwn (half)), fullAlpha / 2, 3);

    for (auto* block : { &full, &half })
        block->setLookAndFeel (nullptr);
}

// The press is delivered by calling mouseDown directly. From then on the editor supplies the text
// and the height, and the same editor object must survive further presses and new text.
TEST (MessageBlocks, FirstPressTurnsTheBlockIntoAReadOnlyEditorForGood)
{
    Block block ("## Heading\n**Note:** read *this*", true, 320);
    auto& component = block.component;
    // Taken before the press, as the reference for the editor's content: the rendered text,
    // without markup.
    const auto rendered = component.getAttributedString().getText();
    EXPECT_EQ (component.getTextEditor(), nullptr);

    component.mouseDown (vquitest::mouseEvent (component));
    auto* editor = component.getTextEditor();
    // Stops the test here if there is no editor, since everything below dereferences the pointer.
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (component.isShowingEditor());
    EXPECT_EQ (editor->getParentComponent(), &component);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getText(), rendered);
    EXPECT_TRUE (editor->isReadOnly());
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_FALSE (editor->isCaretVisible());
    EXPECT_EQ (editor->getX(), 36);
    EXPECT_EQ (editor->getY(), 10);
    // The width less the 36 pixel indent on the left and 8 on the right, here 276.
    EXPECT_EQ (editor->getWidth(), 320 - 44);
    // The block's height now follows the editor's own text height, with the same 16 pixels of
    // margins as before.
    EXPECT_EQ (component.getIntrinsicHeight(), editor->getTextHeight() + 16);
    EXPECT_EQ (editor->getHeight(), editor->getTextHeight() + 5);
    EXPECT_TRUE (vquitest::sameColour (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000)));

    // The block itself paints nothing now.
    EXPECT_EQ (vquitest::maxAlpha (vquitest::paintOwn (component)), 0);

    // Typing changes nothing.
    editor->keyPressed (juce::KeyPress ('x', {}, 'x'));
    EXPECT_EQ (editor->getText(), rendered);

    // A second press does nothing.
    component.mouseDown (vquitest::mouseEvent (component));
    EXPECT_EQ (component.getTextEditor(), editor);
    EXPECT_EQ (editor->getText(), rendered);

    // New text replaces the editor's whole content.
    component.setMarkdownString ("Fresh **words**");
    // The pointer is compared as well as the text: the editor is refilled, not replaced.
    EXPECT_EQ (component.getTextEditor(), editor);
    EXPECT_EQ (editor->getText(), "Fresh words");
    EXPECT_EQ (component.getIntrinsicHeight(), editor->getTextHeight() + 16);
}
} // namespace
