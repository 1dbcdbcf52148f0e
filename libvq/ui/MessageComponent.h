#pragma once

#include "libvq/ui/IntrinsicHeightComponent.h"

#include <functional>
#include <memory>

namespace vq
{
// One block of text that arrives as Markdown (a prompt, an answer, a
// history entry). A small subset of Markdown is converted into a line-based
// markup, which is rendered into rich text in two fonts and one colour. The
// first press on the block turns it into a read-only text editor holding
// the same content, so the user can select and copy from it.
//
// The text comes from the service: nothing in it is followed. Links and
// images show as their text, and the editor never becomes editable.
class MessageComponent : public IntrinsicHeightComponent
{
public:
    MessageComponent (const juce::String& markdown, bool indented);
    ~MessageComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    int getIntrinsicHeight() const override;

    // Converts and shows the text (in the editor once there is one). Does
    // not store it in `markdown`.
    void setMarkdownString (const juce::String& newMarkdown);

    static juce::String convertFromMarkdown (juce::String markdown);

    void buildAttributedString (const juce::String& markup);
    void populateTextEditor();

    // The text without "*", "_" and colour tags.
    static juce::String stripMarkup (const juce::String& text);

    // Read by tests and by subclasses that draw around the text. The runs
    // are rendered when first asked for after a change of text, fonts or
    // colour.
    const juce::String& getMarkupText() const { return markupText; }
    const juce::AttributedString& getAttributedString();
    juce::TextEditor* getTextEditor() const { return textEditor.get(); }
    bool isShowingEditor() const { return showingEditor; }

    // The text box's left edge and the horizontal margin it keeps in all.
    static constexpr int indentedX = 36;
    static constexpr int plainX = 8;
    static constexpr int horizontalMargin = 44;

protected:
    int getTextX() const { return (indented ? indentedX : plainX) + extraIndent; }
    int getTextWidth() const { return juce::jmax (0, getWidth() - horizontalMargin - extraIndent); }

    // Room a subclass keeps left of the text for controls of its own; set
    // before the block is first given a width.
    int extraIndent = 0;

    int intrinsicHeight = 0;
    juce::String markdown;
    bool indented;
    float textAlpha = 1.0f;
    juce::String markupText;
    juce::AttributedString attributedString;
    juce::TextLayout textLayout;
    std::unique_ptr<juce::TextEditor> textEditor;
    bool showingEditor = false;
    juce::Font font;
    juce::Font boldFont;

private:
    // Where rendered runs go: the attributed string or the editor.
    using RunSink = std::function<void (const juce::String& text, const juce::Font& runFont)>;
    void render (const juce::String& markup, const RunSink& sink) const;

    // The fonts of a VqLookAndFeel at point height 11; with any other
    // look-and-feel the fonts stay.
    void takeFontsFromLookAndFeel();

    // Renders attributedString again unless it already holds markupText in
    // the current fonts and colour.
    void renderIfChanged();

    // What attributedString and textLayout were last made from. A view is
    // rebuilt often, and each block is measured several times while it is
    // built (before it has a width, after its fonts arrive, at its width):
    // converting, rendering and breaking a long answer into lines is done
    // once for each thing that really changes.
    juce::String convertedMarkdown;
    bool converted = false;
    juce::String renderedMarkup;
    juce::Font renderedFont, renderedBoldFont;
    juce::Colour renderedColour;
    bool rendered = false;
    int laidOutWidth = -1;     // the text width textLayout was made for
    bool layoutStale = true;   // attributedString changed since

    JUCE_DECLARE_NON_COPYABLE (MessageComponent)
};
} // namespace vq
