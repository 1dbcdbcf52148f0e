#include "libvq/window/ChatComponent.h"

#include "libvq/api/VqApi.h"
#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"

#include <cmath>

namespace vq
{
namespace
{
// Unicode's White_Space characters. JUCE's trim goes by the C library's
// iswspace, which in the "C" locale a host usually runs in knows ASCII
// only: a prompt of no-break or ideographic spaces would pass for text.
bool isWhiteSpace (juce::juce_wchar c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Characters that are not White_Space and still draw nothing: the zero
// widths and joiners, the word joiner and invisible operators, the byte
// order mark, the soft hyphen, the grapheme joiner, the Mongolian vowel
// separator, the Hangul fillers and the blank Braille pattern. In this
// window's font each shows as nothing or as a box, as a space does.
bool isInvisible (juce::juce_wchar c)
{
    return c == 0xad || c == 0x34f || c == 0x115f || c == 0x1160 || c == 0x180e || (c >= 0x200b && c <= 0x200d)
        || (c >= 0x2060 && c <= 0x2064) || c == 0x2800 || c == 0x3164 || c == 0xfeff || c == 0xffa0;
}

// Nothing a reader would see: no prompt.
bool isBlank (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isWhiteSpace (*p) && ! isInvisible (*p))
            return false;

    return true;
}
} // namespace

ChatComponent::ErrorComponent::ErrorComponent()
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (label);
    addAndMakeVisible (closeButton);
}

ChatComponent::ErrorComponent::~ErrorComponent() = default;

void ChatComponent::ErrorComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto textWidth = w - 2 * sideMargin;

    // The text's lines as the label draws them: in the look-and-feel's
    // label font, inside the label's border.
    auto& lookAndFeel = getLookAndFeel();
    const auto border = lookAndFeel.getLabelBorderSize (label);
    const auto lines = FittedText::wrappedHeight (label.getText(), lookAndFeel.getLabelFont (label),
                                                  (float) juce::jmax (0, textWidth - border.getLeftAndRight()));
    const auto t = juce::jmin (lines + border.getTopAndBottom(), juce::jmax (0, h - buttonGap - 20));

    label.setBounds (sideMargin, (h - t) / 2, textWidth, t);
    closeButton.setBounds ((w - 50) / 2, label.getBottom() + buttonGap, 50, 20);
}

//==============================================================================
ChatComponent::ChatComponent (VqAssistantServer& e)
    : engine (e)
{
    engine.addListener (this);

    addChildComponent (errorComponent);
    errorComponent.closeButton.addListener (this);

    waitingLabel.setText (waitingText, juce::dontSendNotification);
    waitingLabel.setJustificationType (juce::Justification::centred);
    waitingLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent (waitingLabel);

    promptEditor.setMultiLine (true, true);
    promptEditor.setScrollbarsShown (false);
    promptEditor.addListener (this);
    addChildComponent (promptEditor);

    postButton.addListener (this);
    postButton.setTooltip ("Send");
    addChildComponent (postButton);

    // The tooltip window (whose timer runs as long as it exists) comes when
    // the page is shown (windowShownOrHidden): a page never shown, as the
    // chat is while the user is signed out, keeps none.
    rebuildConversationComponent();
    updateConversationListener();
    update();
}

ChatComponent::~ChatComponent()
{
    engine.removeListener (this);

    if (listenedConversation != nullptr)
        listenedConversation->removeListener (this);
}

void ChatComponent::lookAndFeelChanged()
{
    // The prompt in the library's face, small enough that one line with
    // the editor's indents fits the 24-pixel row.
    if (auto* lookAndFeel = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel()))
    {
        promptEditor.setFont (lookAndFeel->getFont().withHeight (12.0f));
        promptEditor.applyFontToAllText (promptEditor.getFont());
        layoutChildren();
    }

    const auto colour = findColour (juce::TextEditor::textColourId).withAlpha (placeholderAlpha);
    promptEditor.setTextToShowWhenEmpty ("ask V.Q.", colour);
}

void ChatComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (VqLookAndFeel::chatBackgroundColourId));
}

void ChatComponent::resized()
{
    layoutChildren();
}

void ChatComponent::assistantUserChanged()
{
    update();
}

void ChatComponent::assistantErrorChanged()
{
    update();
}

void ChatComponent::assistantConversationsChanged()
{
    rebuildConversationComponent();
    update();
}

void ChatComponent::assistantConversationSelectionChanged()
{
    rebuildConversationComponent();
    updateConversationListener();
    update();
}

void ChatComponent::conversationRoundsChanged (ClientConversation& conversation)
{
    if (&conversation == engine.selectedConversation.get())
        update();
}

void ChatComponent::conversationErrorChanged (ClientConversation& conversation)
{
    if (&conversation == engine.selectedConversation.get())
        update();
}

void ChatComponent::buttonClicked (juce::Button* button)
{
    if (button == &postButton)
        postMessage();
    else if (button == &errorComponent.closeButton)
        engine.clearError();
}

void ChatComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    postMessage();
}

void ChatComponent::textEditorTextChanged (juce::TextEditor&)
{
    const auto isEmpty = promptIsEmpty();

    if (isEmpty != promptWasEmpty)
    {
        update();
        promptWasEmpty = isEmpty;
    }

    const auto textHeight = promptEditor.getTextHeight();

    if (textHeight != lastTextHeight)
    {
        layoutChildren();

        // Moving the editor can take the focus away from it mid-typing.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == &promptEditor || promptEditor.isParentOf (focused))
            promptEditor.grabKeyboardFocus();

        lastTextHeight = textHeight;
    }
}

bool ChatComponent::canPost() const
{
    if (engine.user == nullptr)
        return false;

    if (const auto& conversation = engine.selectedConversation)
    {
        if (conversation->error.isNotEmpty())
            return false;

        // While a post runs or has failed, its placeholder answer is the
        // last local round.
        if (! conversation->localRounds.empty() && conversation->localRounds.back() != nullptr
            && conversation->localRounds.back()->role == ClientRound::Role::assistant)
            return false;
    }

    return ! promptIsEmpty();
}

bool ChatComponent::promptIsEmpty() const
{
    return isBlank (promptEditor.getText());
}

bool ChatComponent::isWaitingForUser() const
{
    return engine.user == nullptr && engine.api.auth->getSessionState() == Auth::signedInState;
}

void ChatComponent::parentHierarchyChanged()
{
    windowWatch.parentHierarchyChanged();
    windowShownOrHidden();
}

void ChatComponent::windowShownOrHidden()
{
    const bool shown = isShowing();

    if (shown && ! tooltipWindow.has_value())
    {
        tooltipWindow.emplace();
        addAndMakeVisible (**tooltipWindow);
    }
    else if (! shown && tooltipWindow.has_value())
    {
        removeChildComponent (&**tooltipWindow);
        tooltipWindow.reset();
    }

    promptEditor.setCaretVisible (shown);
}

void ChatComponent::update()
{
    const auto error = engine.error;
    const auto postable = canPost();
    const auto showError = error.isNotEmpty();
    const auto showWaiting = ! showError && isWaitingForUser();
    const auto showChat = ! showError && ! showWaiting;

    errorComponent.setVisible (showError);
    errorComponent.label.setText ("ERROR: " + error, juce::dontSendNotification);
    errorComponent.resized();

    waitingLabel.setVisible (showWaiting);

    if (conversationComponent != nullptr)
        conversationComponent->setVisible (showChat);

    postButton.setVisible (showChat);
    promptEditor.setVisible (showChat);
    postButton.setEnabled (postable);

    // Dimmed while nothing can be sent, but never so far that the "ask
    // V.Q." hint stops being readable.
    promptEditor.setAlpha (postable ? 1.0f : dimmedPromptAlpha);
}

void ChatComponent::postMessage()
{
    if (! canPost())
        return;

    engine.post (promptEditor.getText());

    promptEditor.clear();
    promptEditor.repaint();
    promptWasEmpty = true;
    update();

    // The emptied field goes back to one line now, not at the next key,
    // and the view shows the round just asked for, below any earlier
    // selection.
    layoutChildren();
    lastTextHeight = promptEditor.getTextHeight();

    if (conversationComponent != nullptr)
        conversationComponent->viewport.setViewPositionProportionately (0.0, 1.0);
}

void ChatComponent::layoutChildren()
{
    const auto W = getWidth();
    const auto H = getHeight();

    auto rowHeight = juce::jmin (maxRowHeight, promptEditor.getTextHeight() + 2 * promptEditor.getTopIndent());
    if (rowHeight < 25)
        rowHeight = minRowHeight;
    rowHeight = juce::jmin (rowHeight, juce::jmax (0, H - bottomMargin));

    const auto rowTop = H - bottomMargin - rowHeight;
    const auto rowRight = W - rowSideInset;
    const auto buttonX = rowRight - buttonRightMargin - buttonSize;

    postButton.setBounds (buttonX, rowTop + (rowHeight - buttonSize) / 2, buttonSize, buttonSize);
    promptEditor.setBounds (rowSideInset, rowTop, juce::jmax (0, buttonX - buttonGap - rowSideInset), rowHeight);

    if (conversationComponent != nullptr)
        conversationComponent->setBounds (0, 0, W, juce::jmax (0, rowTop - conversationGap));

    errorComponent.setBounds (0, 0, W, H);
    waitingLabel.setBounds (ErrorComponent::sideMargin, 0, juce::jmax (0, W - 2 * ErrorComponent::sideMargin), H);
}

void ChatComponent::rebuildConversationComponent()
{
    if (conversationComponent != nullptr)
    {
        removeChildComponent (conversationComponent.get());
        conversationComponent.reset();
    }

    if (const auto conversation = engine.selectedConversation)
    {
        conversationComponent = std::make_unique<ConversationComponent> (engine, conversation);
        conversationComponent->viewport.animation.setActive (ConversationComponent::shouldAnimate (engine));
        addAndMakeVisible (*conversationComponent);
        conversationComponent->sendLookAndFeelChange();
    }

    layoutChildren();
}

void ChatComponent::updateConversationListener()
{
    if (listenedConversation != nullptr)
        listenedConversation->removeListener (this);

    listenedConversation = engine.selectedConversation;

    if (listenedConversation != nullptr)
        listenedConversation->addListener (this);
}
} // namespace vq
