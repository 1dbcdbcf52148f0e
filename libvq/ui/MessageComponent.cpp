/*
 * Turns Markdown into line markup, and the markup into runs of text and font that go to a sink:
 * the attributed string at first, the text editor after a press. Setting the text converts it and
 * calls resized(), which renders, breaks lines and works out the intrinsic height; paint() only
 * draws the finished layout. Conversion, rendering and layout each remember their last input and
 * are skipped while it is unchanged. The block never sets its own height, so a container must read
 * the intrinsic height again after the text, fonts or width change.
 */
#include "libvq/ui/MessageComponent.h"

#include "libvq/ui/VqLookAndFeel.h"

#include <optional>

namespace vq
{
namespace
{
// Keeps the bold delimiters out of the replacement of single asterisks.
const char* const boldMarker = "%%%BarelyML%%%Bold%%%";

const char* const separatorCharacters = "| -\t";

// Bars and blanks alone pass too, so a caller that needs a real table rule must also look for a
// "-".
bool isSeparatorRow (const juce::String& line)
{
    return line.isNotEmpty() && line.containsOnly (separatorCharacters);
}

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    // Splits at \n, \r\n and \r alike, so text joined again with "\n" has one kind of line end.
    lines.addLines (text);
    return lines;
}

// "* " and "+ " bullets become "- " bullets.
juce::String convertBullets (juce::String line)
{
    for (const auto* marker : { "* ", "+ " })
    {
        if (line.trimStart().startsWith (marker))
        {
            // Only blanks precede the marker, so its first occurrence is the bullet: "  * a" gives
            // 2 and becomes "  - a".
            const auto at = line.indexOf (marker);
            line = line.substring (0, at) + "- " + line.substring (at + 2);
        }
    }

    return line;
}

// ![alternative](target) becomes {{target}}.
juce::String convertImages (juce::String line)
{
    // The three tests guarantee that all the searches below succeed. Each round uses up one "](",
    // so the loop ends.
    while (line.contains ("![")
           && line.fromFirstOccurrenceOf ("![", false, false).contains ("](")
           && line.fromLastOccurrenceOf ("](", false, false).containsChar (')'))
    {
        // In "![cat](a.png)" these are 0, 5 and 12, which gives "{{a.png}}".
        const auto a = line.indexOf ("![");
        const auto m = line.indexOf (a + 2, "](");
        const auto c = line.indexOf (m + 2, ")");
        line = line.substring (0, a) + "{{" + line.substring (m + 2, c) + "}}" + line.substring (c + 1);
    }

    return line;
}

// [label](target) becomes [[target|label]], left to right.
juce::String convertLinks (juce::String line)
{
    int scan = 0;

    for (;;)
    {
        const auto o = line.indexOf (scan, "[");

        // A ")" after the last "](" means there is also one after the first, so neither search
        // below can fail.
        if (o < 0 || ! line.substring (o + 1).contains ("](")
            || ! line.fromLastOccurrenceOf ("](", false, false).containsChar (')'))
            break;

        const auto m = line.indexOf (o + 1, "](");
        const auto c = line.indexOf (m + 2, ")");
        const auto target = line.substring (m + 2, c);
        const auto label = line.substring (o + 1, m);
        const auto before = line.substring (0, o);

        line = before + "[[" + target + "|" + label + "]]" + line.substring (c + 1);
        // Continues behind the new "]]", or its own "[[" would be taken for a link; 5 counts "[[",
        // "|" and "]]". "[a](b) [c](d)" becomes "[[b|a]] [c](d)" and the scan goes on at 7.
        scan = before.length() + target.length() + label.length() + 5;
    }

    return line;
}

bool opensAutolink (const juce::String& afterBracket)
{
    return afterBracket.startsWith ("http://") || afterBracket.startsWith ("https://") || afterBracket.startsWith ("mailto:");
}

// <target> becomes [[target]] for web and mail addresses. A first "<"
// that opens none (a comparison, say) ends the conversion of the line.
juce::String convertAutolinks (juce::String line)
{
    for (;;)
    {
        const auto o = line.indexOfChar ('<');

        if (o < 0)
            break;

        const auto after = line.substring (o + 1);

        if (! after.containsChar ('>') || ! opensAutolink (after))
            break;

        const auto c = line.indexOfChar (o + 1, '>');
        // Each round removes the first "<", so the next search finds a later one or none.
        line = line.substring (0, o) + "[[" + line.substring (o + 1, c) + "]]" + line.substring (c + 1);
    }

    return line;
}

// Needs one to five "#" at the very start and a space after them: "#tag" and an indented "# a" are
// ordinary text.
bool isHeading (const juce::String& line)
{
    for (const auto* prefix : { "# ", "## ", "### ", "#### ", "##### " })
        if (line.startsWith (prefix))
            return true;

    return false;
}

// The number of a numbered item ("12" of "  12. twelfth"), or nothing.
std::optional<juce::String> itemNumber (const juce::String& line)
{
    // The space after the dot is required, so "3.5 apples" is no item; a line that starts with ".
    // " is turned away by the next test.
    const auto dot = line.indexOf (". ");

    if (dot <= 0)
        return std::nullopt;

    const auto number = line.substring (0, dot).trim();

    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return std::nullopt;

    return line.substring (0, dot).trimStart();
}

bool isBulletItem (const juce::String& line)
{
    // Only blanks may stand before the first "- ", so "a - b" is not a bullet.
    const auto dash = line.indexOf ("- ");
    return dash >= 0 && line.substring (0, dash).trim().isEmpty();
}
} // namespace

MessageComponent::MessageComponent (const juce::String& markdownText, bool indentedText)
    : markdown (markdownText), indented (indentedText)
{
    // There is no width yet, so this converts the text but leaves rendering for later, with a
    // height of 16. During construction the call to resized() reaches this class's version, not a
    // subclass's override.
    setMarkdownString (markdown);
}

MessageComponent::~MessageComponent() = default;

juce::String MessageComponent::convertFromMarkdown (juce::String text)
{
    const auto lines = linesOf (text);
    juce::String result;
    bool inTable = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        // The order matters. Images go before links, or "![cat](a.png)" would become
        // "![[a.png|cat]]"; autolinks go last, since the "[[" they write could be read as the
        // start of a link.
        auto line = convertAutolinks (convertLinks (convertImages (convertBullets (lines[i]))));

        // Skipping the rule under a table header also skips its line break, so no blank line is
        // left between the header and the rows.
        if (inTable && isSeparatorRow (line))
            continue;

        const bool isRow = line.trim().startsWithChar ('|');

        if (! isRow)
        {
            inTable = false;
        }
        else if (! inTable && i + 1 < lines.size() && isSeparatorRow (lines[i + 1]) && lines[i + 1].containsChar ('-'))
        {
            // A row directly above a rule is the header, and its cells are marked with "^" instead
            // of "|". While inTable is set, later rows keep their bars; the first line that is not
            // a row clears it.
            line = line.replaceCharacter ('|', '^');
            inTable = true;
        }

        result << line;

        if (i + 1 < lines.size())
            result << "\n";
    }

    // Double delimiters are parked in the marker first, so that only single asterisks turn into
    // "_": "**a** *b*" ends as "*a* _b_". Bullets must already be "- " by now, or their asterisk
    // would be replaced as well.
    return result.replace ("**", boldMarker)
                 .replace ("__", boldMarker)
                 .replace ("*", "_")
                 .replace (boldMarker, "*");
}

juce::String MessageComponent::stripMarkup (const juce::String& text)
{
    auto stripped = text.removeCharacters ("*_");

    // Colour tags: "<c...>" and "</c...>".
    while (stripped.contains ("<c") || stripped.contains ("</c"))
    {
        auto n = stripped.indexOf ("<c");

        if (n < 0)
            n = stripped.indexOf ("</c");

        const auto c = stripped.indexOfChar (n, '>');

        // A tag without ">" stays in the text; going on would find the same tag forever.
        if (c < 0)
            break;

        stripped = stripped.substring (0, n) + stripped.substring (c + 1);
    }

    return stripped;
}

// Walks the markup line by line and passes non-empty runs to the sink in reading order. The sink
// is called before this returns and is not kept, so its captures need to live only for the call.
void MessageComponent::render (const juce::String& markup, const RunSink& sink) const
{
    const auto add = [&sink] (const juce::String& text, const juce::Font& runFont)
    {
        if (text.isNotEmpty())
            sink (text, runFont);
    };

    // Plain text with "*...*" spans in bold; an unclosed "*" stays text.
    const auto addInline = [this, &add] (juce::String t)
    {
        // Each round takes the plain text before a "*" and the span up to the next one: "a *b* c"
        // gives "a " plain, "b" bold and " c" plain.
        while (t.isNotEmpty())
        {
            const auto s = t.indexOfChar ('*');

            if (s < 0)
            {
                add (stripMarkup (t), font);
                return;
            }

            if (s > 0)
                add (stripMarkup (t.substring (0, s)), font);

            const auto e = t.indexOfChar (s + 1, '*');

            if (e < 0)
            {
                // Without a closing "*" the rest is shown in the plain font, and stripMarkup()
                // drops the asterisk itself.
                add (stripMarkup (t.substring (s)), font);
                return;
            }

            add (stripMarkup (t.substring (s + 1, e)), boldFont);
            t = t.substring (e + 1);
        }
    };

    const auto lines = linesOf (markup);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        // The break comes before each line but the first, so empty lines are kept and no break
        // trails the text.
        if (i > 0)
            add ("\n", font);

        if (isHeading (line))
        {
            // The whole heading is bold, so bold spans inside it are not looked for; their
            // asterisks are only stripped.
            add (stripMarkup (line.fromFirstOccurrenceOf (" ", false, false)), boldFont);
        }
        else if (const auto number = itemNumber (line))
        {
            add (*number + ".\t", font);
            addInline (line.fromFirstOccurrenceOf (". ", false, false).trimStart());
        }
        else if (isBulletItem (line))
        {
            add (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2")) + "\t", font);
            addInline (line.fromFirstOccurrenceOf ("- ", false, false).trimStart());
        }
        else
        {
            // Two backslashes in the markup force a break within the line.
            addInline (line.replace ("\\\\", "\n"));
        }
    }
}

void MessageComponent::buildAttributedString (const juce::String& markup)
{
    const auto colour = findColour (VqLookAndFeel::messageTextColourId, true);

    // Makes resized() break the lines again even when the width is the same.
    layoutStale = true;
    attributedString.clear();

    render (markup, [this, colour] (const juce::String& text, const juce::Font& runFont)
    {
        attributedString.append (text, runFont, colour);
    });

    // The inputs of this rendering, which renderIfChanged() compares with the current ones.
    renderedMarkup = markup;
    renderedFont = font;
    renderedBoldFont = boldFont;
    renderedColour = colour;
    rendered = true;
}

void MessageComponent::populateTextEditor()
{
    if (textEditor == nullptr)
        return;

    // The runs below are appended, so the old ones must go first.
    textEditor->clear();
    const auto colour = findColour (VqLookAndFeel::messageTextColourId, true);

    render (markupText, [this, colour] (const juce::String& text, const juce::Font& runFont)
    {
        // Font and colour apply to text inserted afterwards, so they are set before each run; the
        // caret goes to the end because insertion happens there.
        textEditor->setFont (runFont);
        textEditor->setColour (juce::TextEditor::textColourId, colour);
        textEditor->moveCaretToEnd();
        textEditor->insertTextAtCaret (text);
    });
}

void MessageComponent::renderIfChanged()
{
    const auto colour = findColour (VqLookAndFeel::messageTextColourId, true);

    // The flag is needed because an empty text can equal the initial, never rendered state. The
    // text is compared last, after the cheaper tests.
    if (rendered && renderedColour == colour && renderedFont == font && renderedBoldFont == boldFont
        && renderedMarkup == markupText)
        return;

    buildAttributedString (markupText);
}

const juce::AttributedString& MessageComponent::getAttributedString()
{
    // May leave textLayout behind the new runs; layoutStale then has the next resized() rebuild
    // it.
    renderIfChanged();
    return attributedString;
}

void MessageComponent::takeFontsFromLookAndFeel()
{
    if (auto* lookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel()))
    {
        font = lookAndFeel->getFont().withPointHeight (11.0f);
        boldFont = lookAndFeel->getBoldFont().withPointHeight (11.0f);
    }
}

void MessageComponent::setMarkdownString (const juce::String& newMarkdown)
{
    if (! converted || newMarkdown != convertedMarkdown)
    {
        markupText = convertFromMarkdown (newMarkdown);
        convertedMarkdown = newMarkdown;
        converted = true;
    }

    // The editor must hold the new text before resized() measures it.
    if (showingEditor && textEditor != nullptr)
        populateTextEditor();

    // Called directly, since a change of text does not change the bounds and nothing else would
    // measure it again.
    resized();
    repaint();
}

int MessageComponent::getIntrinsicHeight() const
{
    return intrinsicHeight;
}

void MessageComponent::resized()
{
    const auto x = getTextX();
    const auto w = getTextWidth();

    if (textEditor == nullptr)
    {
        // Before the block has a width nothing is measured: its container
        // sets the width first and reads the height after.
        if (getWidth() <= 0)
        {
            // The height of a block without text, 16 being the vertical margin added to the text
            // height in the other cases too.
            intrinsicHeight = 16;
            return;
        }

        // The look-and-feel is read here as well, since a container that
        // lays its blocks out when its own look-and-feel changes does so
        // before they hear of the change.
        takeFontsFromLookAndFeel();
        renderIfChanged();

        // A change of height alone comes through here without breaking the lines again.
        if (layoutStale || w != laidOutWidth)
        {
            textLayout.createLayout (attributedString, (float) w);
            laidOutWidth = w;
            layoutStale = false;
        }

        intrinsicHeight = (int) textLayout.getHeight() + 16;
        return;
    }

    // Laid out first without a height limit, then cut to the text it holds.
    textEditor->setBounds (x, 10, w, juce::jmax (0, getHeight() - 16));
    // The editor wraps at its width, so the width must be set before the text height is read.
    textEditor->setBounds (x, 10, w, 10000);
    const auto h = textEditor->getTextHeight();
    intrinsicHeight = h + 16;
    // A text 40 high gives an intrinsic height of 56 and an editor from 10 to 55, inside the
    // block.
    textEditor->setBounds (x, 10, w, h + 5);
}

void MessageComponent::paint (juce::Graphics& g)
{
    // The editor is a child that draws the same text, which would otherwise appear twice.
    if (showingEditor)
        return;

    const juce::Rectangle<float> area ((float) getTextX(), 10.0f, (float) getTextWidth(), (float) juce::jmax (0, getHeight() - 16));

    // The layout sets its runs' colours itself, which would drop an opacity
    // set on the context, so a faded text is drawn through a layer.
    if (textAlpha < 1.0f)
    {
        g.beginTransparencyLayer (textAlpha);
        textLayout.draw (g, area);
        g.endTransparencyLayer();
        return;
    }

    textLayout.draw (g, area);
}

void MessageComponent::lookAndFeelChanged()
{
    takeFontsFromLookAndFeel();

    if (markupText.isEmpty())
        return;

    // Runs already in the editor keep the font and colour they were inserted with, so they are
    // inserted again.
    if (showingEditor && textEditor != nullptr)
        populateTextEditor();

    resized();
    repaint();
}

// The switch to the editor happens once: nothing in this class clears showingEditor, and later
// presses return at once.
void MessageComponent::mouseDown (const juce::MouseEvent&)
{
    if (showingEditor)
        return;

    showingEditor = true;

    textEditor = std::make_unique<juce::TextEditor> (juce::String());
    addAndMakeVisible (*textEditor);
    textEditor->toFront (false);

    textEditor->setReadOnly (true);
    textEditor->setMultiLine (true, true);
    textEditor->setScrollbarsShown (false);
    textEditor->setCaretVisible (false);

    const juce::Colour transparent (0x00000000);
    // Clear colours let whatever is behind the block show through, as it did behind the painted
    // text.
    textEditor->setColour (juce::TextEditor::backgroundColourId, transparent);
    textEditor->setColour (juce::TextEditor::outlineColourId, transparent);
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, transparent);

    // Without indents or border the text starts where paint() drew it, so it does not jump on the
    // press.
    textEditor->setIndents (0, 0);
    textEditor->setBorder (juce::BorderSize<int> (0));
    // Copied once here; paint() applies textAlpha only while there is no editor.
    textEditor->setAlpha (textAlpha);

    // Filled before resized(), which takes the intrinsic height from the editor's text.
    populateTextEditor();
    resized();
    repaint();
}
} // namespace vq
