/*
 * Shows the engine's conversations as a scrolling list of entries and asks for more when its end
 * comes into view. A change of the engine's list or of the page's visibility destroys the entries
 * and makes new ones, which are then stacked and measured. Each layout, and each move of the
 * content while scrolling, ends in checkEnd, which may call the engine again, even from inside the
 * engine's own notification. Entries register with both the engine and their conversation, and
 * unregister when destroyed, so the engine must outlive them.
 */
#include "libvq/window/HistoryComponent.h"

#include "libvq/ui/AssistantImages.h"
#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
namespace
{
// Starts out as an empty function, which now() takes to mean the system's clock. It is shared by
// all history lists.
HistoryComponent::Clock& currentClock()
{
    static HistoryComponent::Clock clock;
    return clock;
}

// Stored on the service: green; only on this client: amber.
juce::Colour entryColour (const ClientConversation& conversation)
{
    return conversation.id.isNotEmpty() ? VqLookAndFeel::VqVintageGreen : VqLookAndFeel::VqVintageAmber;
}
} // namespace

//==============================================================================
HistoryComponent::ContentComponent::ContentComponent (HistoryComponent& o)
    : owner (o)
{
}

HistoryComponent::ContentComponent::~ContentComponent() = default;

void HistoryComponent::ContentComponent::moved()
{
    owner.checkEnd();
}

//==============================================================================
HistoryComponent::Entry::Entry (VqAssistantServer& e, std::shared_ptr<ClientConversation> c)
    : MessageComponent (c->name, true), engine (e), conversation (std::move (c))
{
    engine.addListener (this);
    conversation->addListener (this);
    // Puts emptyNameMarkdown in place of an empty name, which the base class was given as it is,
    // and sets the mark's first state.
    update();

    // The mark only shows the selection: a press on it selects the entry.
    selectedMark.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (selectedMark);

    // An empty id means the conversation exists only on this client. For others the delete button
    // is never made visible nor listened to, though resized() still places it.
    if (conversation->id.isEmpty())
    {
        extraIndent = maxSlot;
        deleteButton.setTooltip ("Delete");
        addAndMakeVisible (deleteButton);
        deleteButton.addListener (this);
    }

    const auto colour = entryColour (*conversation);

    ageLabel.setJustificationType (juce::Justification::centredRight);
    ageLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    ageLabel.setColour (juce::Label::textColourId, colour);
    ageLabel.setAlpha (0.7f);
    // The age is worked out once, here: it does not advance while the entry lives, and is renewed
    // when a rebuild makes a new entry.
    ageLabel.setText (ageText (conversation->modifiedAt, now()), juce::dontSendNotification);
    // A press on the age is a press on the entry too.
    ageLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (ageLabel);

    setColour (VqLookAndFeel::messageTextColourId, colour);
}

HistoryComponent::Entry::~Entry()
{
    engine.removeListener (this);
    conversation->removeListener (this);
}

void HistoryComponent::Entry::mouseDown (const juce::MouseEvent&)
{
    // Going to the chat page hides the history, which rebuilds its list and
    // so destroys this entry: nothing of it is touched after setPage.
    auto& owningEngine = engine;
    // A copy of the shared pointer, not a reference to the member, which goes away with the entry.
    const auto chosen = conversation;

    owningEngine.setSelectedConversation (chosen, false, true);
    owningEngine.setPage (VqAssistantServer::chatPage);
}

void HistoryComponent::Entry::buttonClicked (juce::Button* button)
{
    // The list is rebuilt before this returns; the engine holds the
    // conversation for the length of the call.
    if (button == &deleteButton)
        engine.deleteConversation (conversation);
}

void HistoryComponent::Entry::assistantConversationSelectionChanged()
{
    update();
}

void HistoryComponent::Entry::conversationRoundsChanged (ClientConversation&)
{
    update();
}

void HistoryComponent::Entry::update()
{
    const juce::String wanted = conversation->name.isEmpty() ? juce::String (emptyNameMarkdown) : conversation->name;

    // Every selection change reaches every entry: a name that stayed the
    // same keeps its laid-out text.
    if (convertFromMarkdown (wanted) != getMarkupText())
        setMarkdownString (wanted);

    // Compares pointers, not ids, so it also tells apart local conversations, whose ids are all
    // empty.
    selectedMark.setToggleState (engine.selectedConversation == conversation, juce::dontSendNotification);
}

void HistoryComponent::Entry::lookAndFeelChanged()
{
    MessageComponent::lookAndFeelChanged();

    const auto normal = findColour (VqLookAndFeel::iconColourId);
    const auto highlight = findColour (VqLookAndFeel::iconHighlightColourId);

    const auto& emblem = AssistantImages::emblem();
    // ImageButton draws its down image while toggled on, so the last colour, the highlight, is
    // what marks the selected conversation. The leading false keeps the button at the size
    // resized() gives it.
    selectedMark.setImages (false, true, true,
                            emblem, 1.0f, normal,
                            emblem, 1.0f, normal.withMultipliedBrightness (1.2f),
                            emblem, 1.0f, highlight, 0.0f);

    const auto& bin = AssistantImages::wasteBin();
    // The final 0.0f is the alpha threshold for hits: at zero the transparent parts of the picture
    // can be clicked too.
    deleteButton.setImages (false, true, true,
                            bin, 1.0f, normal,
                            bin, 1.0f, VqLookAndFeel::ErrorRed,
                            bin, 1.0f, VqLookAndFeel::ErrorRed, 0.0f);

    ageLabel.setFont (getLookAndFeel().getLabelFont (ageLabel).withHeight (10.0f));
}

void HistoryComponent::Entry::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    MessageComponent::paint (g);
}

// At 400 by 60 both slots are 32 wide: the mark lands at x 7 and the trash can at x 39, both at y
// 21, and the age takes x 342 to 392 in the bottom 12 pixels. Layout also calls this with height 0
// while measuring; the slots then shrink to nothing.
void HistoryComponent::Entry::resized()
{
    MessageComponent::resized();

    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = juce::jmin (w, h, maxSlot);
    const auto slot = juce::jmin (w - s, h, maxSlot);

    selectedMark.setBounds ((s - buttonSize) / 2, (h - buttonSize) / 2, buttonSize, buttonSize);
    deleteButton.setBounds (s + (slot - buttonSize) / 2, (h - buttonSize) / 2, buttonSize, buttonSize);

    auto rest = juce::Rectangle<int> (s + slot, 0, w - s - slot, h);
    rest.removeFromRight (ageRightMargin);
    auto age = rest.removeFromRight (juce::jmin (ageWidth, rest.getWidth()));
    ageLabel.setBounds (age.removeFromBottom (juce::jmin (ageHeight, h)));
}

//==============================================================================
HistoryComponent::LoadingMoreEntry::LoadingMoreEntry()
{
    addAndMakeVisible (spinner);
    setAlpha (0.5f);
}

HistoryComponent::LoadingMoreEntry::~LoadingMoreEntry() = default;

void HistoryComponent::LoadingMoreEntry::resized()
{
    // With the height of 32 the spinner is 20 pixels square, with 6 above and below.
    const auto side = getHeight() - 12;
    spinner.setBounds ((getWidth() - side) / 2, 6, side, side);
}

//==============================================================================
HistoryComponent::HistoryComponent (VqAssistantServer& e)
    : engine (e)
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setViewedComponent (&content, false);
    // The page has no size yet, so even an empty list's 40 pixels reach below the viewport and
    // nothing is fetched during construction.
    rebuildEntries();
    engine.addListener (this);
}

HistoryComponent::~HistoryComponent()
{
    engine.removeListener (this);
    destroyEntries();
    viewport.setViewedComponent (nullptr, false);
}

juce::String HistoryComponent::ageText (juce::Time modifiedAt, juce::int64 nowMs)
{
    // Tested before the subtraction, since this marker is no real time and would give a huge
    // negative age.
    if (modifiedAt == ClientConversation::DistantFuture)
        return "NEW";

    // Whole seconds, cut toward zero; a clock behind the service's gives a
    // small negative age rather than nothing.
    const auto s = (nowMs - modifiedAt.toMilliseconds()) / 1000;

    // The limits are tested in rising order and each division drops the remainder: 3599 seconds
    // give 59m, 3600 give 1h, 172800 give 2d. A negative age of whatever size stops at this first
    // test and stays in seconds.
    if (s < 60)
        return juce::String (s) + "s";

    if (s < 3600)
        return juce::String (s / 60) + "m";

    if (s < 86400)
        return juce::String (s / 3600) + "h";

    return juce::String (s / 86400) + "d";
}

HistoryComponent::Clock HistoryComponent::setClock (Clock replacement)
{
    // After the swap the parameter holds the former clock, which is handed back so that the caller
    // can restore it.
    std::swap (currentClock(), replacement);
    return replacement;
}

juce::int64 HistoryComponent::now()
{
    const auto& clock = currentClock();
    return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
}

void HistoryComponent::visibilityChanged()
{
    // The rebuild's layout checks the end again, so one change of visibility can ask the engine
    // twice.
    checkEnd();
    rebuildEntries();
}

void HistoryComponent::resized()
{
    // The viewport is sized first because checkEnd, at the end of the layout, compares against its
    // height.
    viewport.setBounds (0, 0, getWidth(), getHeight());
    layoutEntries();
}

void HistoryComponent::assistantConversationsChanged()
{
    rebuildEntries();
}

void HistoryComponent::destroyEntries()
{
    while (! entries.empty())
        entries.pop_back();
}

void HistoryComponent::rebuildEntries()
{
    destroyEntries();
    // One more than the conversations, for the spinner.
    entries.reserve (engine.conversations.size() + 1);

    for (const auto& conversation : engine.conversations)
    {
        auto entry = std::make_unique<Entry> (engine, conversation);
        content.addAndMakeVisible (*entry);
        entry->sendLookAndFeelChange();
        entries.push_back (std::move (entry));
    }

    if (engine.hasMoreConversations)
    {
        auto loading = std::make_unique<LoadingMoreEntry>();
        content.addAndMakeVisible (*loading);
        loading->sendLookAndFeelChange();
        entries.push_back (std::move (loading));
    }

    layoutEntries();
}

// Two entries with heights of 30 and 32 get tops of 20 and 58; the last ends at 90 and the content
// is 118 high.
void HistoryComponent::layoutEntries()
{
    const auto W = getWidth();
    const auto entryWidth = juce::jmax (0, W - 2 * sideMargin);
    auto contentHeight = emptyContentHeight;

    if (! entries.empty())
    {
        auto y = topMargin;

        for (auto& entry : entries)
        {
            // Given its width first, so that it lays its text out for it.
            entry->setBounds (sideMargin, y, entryWidth, 0);
            entry->setBounds (sideMargin, y, entryWidth, entry->getIntrinsicHeight());
            y = entry->getBottom() + gap;
        }

        contentHeight = entries.back()->getBottom() + gap + bottomMargin;
    }

    // Keeping the content's y keeps the scroll position across a layout.
    content.setBounds (content.getX(), content.getY(), W, contentHeight);
    // Needed here because a change of size alone does not reach ContentComponent::moved().
    checkEnd();
}

// Content 600 high in a viewport of 400 triggers a request at y -200 but not at -199.
// hasMoreConversations is not consulted, so the engine is also asked when no more are expected.
void HistoryComponent::checkEnd()
{
    // The content's y is 0 or negative while scrolled: the end of the list
    // is in view once its bottom is no lower than the viewport's.
    if (content.getBottom() - viewport.getHeight() <= 0)
        engine.fetchMoreConversations();
}
} // namespace vq
