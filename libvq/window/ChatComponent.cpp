#include "libvq/window/ChatComponent.h"

#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"

#include <cmath>

namespace vq
{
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

    juce::AttributedString text;
    text.append (label.getText(), label.getFont());
    text.setJustification (label.getJustificationType());
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (0, textWidth));
    const auto t = (int) std::ceil (layout.getHeight());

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

    promptEditor.setMultiLine (true, true);
    promptEditor.setScrollbarsShown (false);
    promptEditor.addListener (this);
    addChildComponent (promptEditor);

    postButton.addListener (this);
    addChildComponent (postButton);

    rebuildConversationComponent();
    tooltipWindow.emplace();
    addAndMakeVisible (**tooltipWindow);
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

    const auto colour = findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x66);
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
    const auto isEmpty = promptEditor.isEmpty();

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

    return ! promptEditor.isEmpty();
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

    errorComponent.setVisible (showError);
    errorComponent.label.setText ("ERROR: " + error, juce::dontSendNotification);
    errorComponent.resized();

    if (conversationComponent != nullptr)
        conversationComponent->setVisible (! showError);

    postButton.setVisible (! showError);
    promptEditor.setVisible (! showError);
    postButton.setEnabled (postable);

    // Dimmed while nothing can be sent, but never so far that the "ask
    // V.Q." hint stops being readable.
    promptEditor.setAlpha (postable ? 1.0f : 0.6f);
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
