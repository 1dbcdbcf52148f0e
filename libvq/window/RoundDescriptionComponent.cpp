// The answer block of a round view and its model line.

#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/AssistantImages.h"
#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/EmojiFont.h"
#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"
#include "libvq/window/RoundComponent.h"

#include "libvq/ui/FittedText.h"
#include "platform/Clipboard.h"

#include <algorithm>

namespace vq
{
using DescriptionComponent = RoundComponent::DescriptionComponent;
using ModelInfoComponent = RoundComponent::DescriptionComponent::ModelInfoComponent;

// Indexed by messageIndex, which timerCallback() moves from 0 to 2 and then holds there. A change
// in the number of texts needs a change there too.
const char* const DescriptionComponent::processingMessages[3] = { "understanding request",
                                                                  "investigating plug-in parameters",
                                                                  "generating updated settings" };

namespace
{
constexpr int maxConversationNameLength = 256;
// A message stays for the base time plus a random 0 to 3999 ms, so between 5000 and 8999 ms.
constexpr int baseMessageDurationMs = 5000;
constexpr int randomMessageDurationMs = 4000;

const juce::String brainEmoji = juce::String::charToString ((juce::juce_wchar) 0x1F9E0);
// U+FE0F asks for the colour emoji form of the character before it. This one and the writing hand
// default to text form, the brain does not.
const juce::String weightLifterEmoji = juce::String::charToString ((juce::juce_wchar) 0x1F3CB)
                                     + juce::String::charToString ((juce::juce_wchar) 0xFE0F);
const juce::String writingHandEmoji = juce::String::charToString ((juce::juce_wchar) 0x270D)
                                    + juce::String::charToString ((juce::juce_wchar) 0xFE0F);
} // namespace

// Returned by reference to one static object, so functions put in by a caller stay in force for
// all answer blocks until they are replaced.
DescriptionComponent::Timing& DescriptionComponent::timing()
{
    static Timing t { [] { return juce::Time::currentTimeMillis(); },
                      [] (int bound) { return juce::Random::getSystemRandom().nextInt (bound); } };
    return t;
}

//==============================================================================
ModelInfoComponent::ModelInfoComponent() = default;
ModelInfoComponent::~ModelInfoComponent() = default;

// Joins the known names into one line, each behind its emoji. An empty name is left out together
// with its emoji, and the gap of three spaces goes in only once the line has text, so it never
// starts with a gap.
juce::AttributedString ModelInfoComponent::buildLine() const
{
    // Under a look and feel of another type the cast gives null, and a plain 12 point font stands
    // in.
    auto* base = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel());
    const auto textFont = base != nullptr ? base->getFont().withHeight (10.0f) : juce::Font (12.0f);
    const auto emojiFont = emoji->withHeight (12.0f);
    const auto colour = findColour (juce::Label::textColourId);

    juce::AttributedString line;
    const std::pair<const juce::String*, const juce::String*> entries[] = {
        { &brainEmoji, &names.orchestratorModelName },
        { &weightLifterEmoji, &names.workerModelName },
        { &writingHandEmoji, &names.descriptionModelName },
    };

    for (const auto& [symbol, name] : entries)
    {
        if (name->isEmpty())
            continue;

        if (line.getText().isNotEmpty())
            line.append ("   ", textFont, colour);

        line.append (*symbol, emojiFont, colour);
        line.append (" " + *name, textFont, colour);
    }

    line.setJustification (juce::Justification::centredLeft);
    line.setWordWrap (juce::AttributedString::none);
    return line;
}

void ModelInfoComponent::paint (juce::Graphics& g)
{
    const auto line = buildLine();

    if (line.getText().isNotEmpty())
        line.draw (g, getLocalBounds().toFloat());
}

// Without an orchestrator name the line would begin with another model's emoji, or be empty, so
// the plan has nothing to hang on.
bool ModelInfoComponent::isHotSpotActive() const
{
    return planText.isNotEmpty() && names.orchestratorModelName.isNotEmpty();
}

juce::String ModelInfoComponent::getTooltip()
{
    // Only x is tested, and hotSpotWidth itself still counts as inside, as it does in mouseUp().
    if (isHotSpotActive() && getMouseXYRelative().x <= hotSpotWidth)
        return planText;

    return {};
}

void ModelInfoComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends on the emoji is not a click and must not overwrite the clipboard.
    if (e.mouseWasDraggedSinceMouseDown() || e.x > hotSpotWidth || ! isHotSpotActive())
        return;

    Clipboard::copyText (planText);
    // Fills the optional before the tip is shown. A second click while a tip is up replaces the
    // pointer and starts the full time again.
    tooltipWindow.emplace();
    (*tooltipWindow)->displayTip (e.getScreenPosition(), "copied to clipboard");
    startTimer (copiedTipMs);
}

void ModelInfoComponent::timerCallback()
{
    // Timers repeat, so it is stopped here to make the tip's timeout fire once per click.
    stopTimer();

    // Hidden before the pointer is given up: the window is shared, and another holder could keep
    // it alive with the tip still on it.
    if (tooltipWindow.has_value())
        (*tooltipWindow)->hideTip();

    tooltipWindow.reset();
}

//==============================================================================
DescriptionComponent::DescriptionComponent (RoundComponent& owner, VqAssistantServer& e,
                                            std::shared_ptr<ClientConversation> c, std::shared_ptr<ClientRound> r)
    : MessageComponent (r->description, r->role == ClientRound::Role::user),
      roundComponent (owner),
      engine (e),
      conversation (std::move (c)),
      round (std::move (r))
{
    addAndMakeVisible (modelInfoLine);

    for (auto* button : std::initializer_list<juce::Button*> { &selectButton, &continueButton, &redoButton, &discardButton,
                                                              &errorIcon, &retryButton, &cancelButton })
    {
        addChildComponent (button);
        // A click must not flip the toggle state by itself. The select button's state mirrors
        // conversation->selectedRoundId and is set only from there.
        button->setClickingTogglesState (false);

        // The error icon only carries a tooltip; clicking it does nothing.
        if (button != &errorIcon)
            button->addListener (this);
    }

    selectButton.setTooltip ("Use these settings");
    continueButton.setTooltip ("Continue from here");
    redoButton.setTooltip ("Redo");
    discardButton.setTooltip ("Delete");

    busyLogo.setAlpha (0.5f);
    addChildComponent (busyLogo);

    reasonLabel.setJustificationType (juce::Justification::centredLeft);
    reasonLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (reasonLabel);

    update();
    selectButton.setToggleState (round->id == conversation->selectedRoundId, juce::dontSendNotification);
    conversation->addListener (this);
    round->addListener (this);
}

DescriptionComponent::~DescriptionComponent()
{
    conversation->removeListener (this);
    round->removeListener (this);
}

// Local rounds come after the stored ones, so if there are any, the last of them decides. With
// roundIds {a, b} and one local round c, only c is last; once localRounds is empty, b is.
bool DescriptionComponent::isLast() const
{
    if (! conversation->localRounds.empty())
        return conversation->localRounds.back() != nullptr && round->id == conversation->localRounds.back()->id;

    return ! conversation->roundIds.empty() && round->id == conversation->roundIds.back();
}

// A parent id is what marks a round as stored; update(), resized() and the retry button all branch
// on it.
bool DescriptionComponent::isStored() const
{
    return round->parentId.isNotEmpty();
}

// Writes one block per entry, parted by blank lines, such as "1. Filter [cutoff, resonance]" with
// the worker prompt on the next line. Brackets and prompt are left out when empty. Rounds of other
// roles and missing or empty plans give an empty string, which also switches off the hot spot of
// the model line.
juce::String DescriptionComponent::planToText (const ClientRound& r)
{
    if (r.role != ClientRound::Role::assistant || ! r.plan.has_value() || r.plan->empty())
        return {};

    juce::String text;
    int number = 0;

    for (const auto& entry : *r.plan)
    {
        if (entry == nullptr)
            continue;

        if (number > 0)
            text << "\n\n";

        // Counted here and not by position, so a null entry leaves no hole in the numbers.
        text << ++number << ". " << entry->section;

        if (! entry->parameters.empty())
        {
            juce::StringArray parameters;
            for (const auto& p : entry->parameters)
                parameters.add (p);
            text << " [" << parameters.joinIntoString (", ") << "]";
        }

        if (entry->workerPrompt.isNotEmpty())
            text << "\n" << entry->workerPrompt;
    }

    return text;
}

// Continuing a copy doesn't pile up suffixes: "Bass" becomes "Bass copy", and that stays "Bass
// copy". The test is only on the last four letters, in lower case. The result is cut to 256
// characters, so a name already that long comes back without the suffix.
juce::String DescriptionComponent::continuedName (const juce::String& name)
{
    if (name.endsWith ("copy"))
        return name;

    return (name + " copy").substring (0, maxConversationNameLength);
}

void DescriptionComponent::setTextAlpha (float alpha)
{
    if (alpha == textAlpha)
        return;

    textAlpha = alpha;

    // The text may be held in an editor, which is a component with an alpha of its own, so it is
    // set there as well.
    if (auto* editor = getTextEditor())
        editor->setAlpha (alpha);

    repaint();
}

// Starting a running timer begins its interval anew, so an update() delays the next step of the
// dots by up to 750 ms.
void DescriptionComponent::startStatusTimer()
{
    startTimer (statusIntervalMs);
}

// Derives buttons, error marks and text anew from the conversation and the round, so it can be
// called at any time and in any state. The text has four cases, tested in this order: stored
// round, failed answer, round that isn't an answer, and answer in the making. Only a stored round
// still waiting for its description and an answer in the making keep the status timer running.
void DescriptionComponent::update()
{
    using Role = ClientRound::Role;

    const auto last = isLast();
    const auto conversationError = conversation->error.isNotEmpty();
    const auto roundError = round->error.isNotEmpty();
    const auto noSettings = round->settings.isVoid();
    // True when the conversation ends in a local assistant round. That takes redo and discard away
    // from every round, not just from this one.
    const auto pending = ! conversation->localRounds.empty() && conversation->localRounds.back() != nullptr
                      && conversation->localRounds.back()->role == Role::assistant;
    const auto generating = round->generatingDescription;
    const auto stored = isStored();
    const auto fewRounds = conversation->roundIds.size() < 2;
    const auto role = round->role;
    const auto intent = conversation->intent;

    // The role can change during the view's life, as when a placeholder is filled in, so the
    // indent is checked each time and the text set again on a change.
    if (indented != (role == Role::user))
    {
        indented = role == Role::user;
        setMarkdownString (markdown);
    }

    // The model line doesn't listen to the round; it shows what is copied into it here.
    modelInfoLine.names = round->modelInfo;
    modelInfoLine.planText = planToText (*round);
    modelInfoLine.repaint();

    selectButton.setVisible (! noSettings);
    continueButton.setVisible (stored);
    redoButton.setVisible (stored && ! pending && last);
    discardButton.setVisible (! stored && ! pending && role == Role::user);
    // A round's own error shows on that round. A conversation error belongs to no single round and
    // shows only on the last one.
    const auto showError = role == Role::assistant && (roundError || (last && conversationError));
    errorIcon.setVisible (showError);
    retryButton.setVisible (showError);
    // Cancelling pops the conversation's last round, so it is offered on the last round only, and
    // only for a conversation error. An answer with just its own error gets retry alone.
    cancelButton.setVisible (last && role == Role::assistant && conversationError);
    busyLogo.setVisible (! roundError && ! conversationError
                         && (generating || (pending && ! stored && role == Role::assistant)));

    // Where both errors are set, the conversation's is the one shown.
    errorIcon.setTooltip (conversationError ? conversation->error : round->error);
    reasonLabel.setText (showError ? errorIcon.getTooltip() : juce::String(), juce::dontSendNotification);
    reasonLabel.setVisible (showError && reasonLabel.getText().isNotEmpty());

    if (stored)
    {
        if (generating)
        {
            startStatusTimer();
            setTextAlpha (0.5f);
            markdown = "settings ready, preparing description";
        }
        else
        {
            stopTimer();
            setTextAlpha (1.0f);
            // A stored answer that is no longer generating but has no description counts as
            // failed. A stored user round with an empty description just shows nothing.
            markdown = role == Role::assistant && round->description.isEmpty() ? juce::String ("description generation failed")
                                                                              : round->description;
        }
    }
    else if (role == Role::assistant && (roundError || conversationError))
    {
        stopTimer();
        // Zero means that no message sequence is running. A retry then starts again at the first
        // message, with a new duration.
        messageStartMs = 0;
        messageIndex = 0;
        setTextAlpha (0.5f);
        markdown = "settings generation failed";
    }
    else if (role != Role::assistant)
    {
        stopTimer();
        messageStartMs = 0;
        messageIndex = 0;
        setTextAlpha (1.0f);
        markdown = round->description;
    }
    else
    {
        // Starts the sequence only once, so further calls while the answer is being made leave the
        // current message and its time alone. Started at 10000 with a random part of 1200, the
        // first message is due to change at 16200.
        if (messageStartMs == 0)
        {
            messageStartMs = timing().nowMs();
            messageIndex = 0;
            messageDurationMs = baseMessageDurationMs + timing().nextInt (randomMessageDurationMs);
        }

        startStatusTimer();
        setTextAlpha (0.5f);

        using Intent = ClientConversation::UserIntent;
        if (intent == Intent::create && fewRounds)
            markdown = "generating new sound";
        else if (intent == Intent::modify || ! fewRounds)
            markdown = processingMessages[messageIndex];
        else
            markdown = "processing";
    }

    setMarkdownString (markdown);
}

// Puts emphasis marks and the current dots around the status text: with dotCount 2, "processing"
// is shown as "*processing..*".
void DescriptionComponent::showAnimatedStatus()
{
    setMarkdownString ("*" + markdown + juce::String::repeatedString (".", dotCount) + "*");
}

void DescriptionComponent::timerCallback()
{
    // Runs through 0, 1, 2, 3 and back to 0.
    dotCount = dotCount < 3 ? dotCount + 1 : 0;

    const auto now = timing().nowMs();

    // The timer also runs while a stored round waits for its description. That status must not be
    // replaced by the messages of an answer in the making, hence the test on isStored().
    if (conversation->error.isEmpty() && round->error.isEmpty() && ! isStored()
        && round->role == ClientRound::Role::assistant && messageStartMs > 0
        && now - messageStartMs >= (juce::int64) messageDurationMs)
    {
        // Goes 0, 1, 2 and then stays at 2, so the index never leaves the array however long the
        // answer takes.
        messageIndex = messageIndex < 1 ? messageIndex + 1 : 2;
        messageStartMs = now;
        messageDurationMs = baseMessageDurationMs + timing().nextInt (randomMessageDurationMs);
        markdown = processingMessages[messageIndex];
    }

    showAnimatedStatus();
}

// The icons are tinted when their images are set, so new colours reach them only by setting the
// images again.
void DescriptionComponent::lookAndFeelChanged()
{
    MessageComponent::lookAndFeelChanged();

    auto& lookAndFeel = getLookAndFeel();
    const auto normal = lookAndFeel.findColour (VqLookAndFeel::iconColourId);
    const auto over = normal.withMultipliedBrightness (1.2f);
    const auto down = lookAndFeel.findColour (VqLookAndFeel::iconHighlightColourId);
    const auto error = lookAndFeel.findColour (VqLookAndFeel::errorColourId);

    const auto setImages = [] (juce::ImageButton& button, const juce::Image& image, juce::Colour n, juce::Colour o, juce::Colour d) {
        // The three flags leave the button's size alone, scale the image to it and keep the
        // image's proportions; resized() decides the sizes.
        button.setImages (false, true, true, image, 1.0f, n, image, 1.0f, o, image, 1.0f, d);
    };

    setImages (selectButton, AssistantImages::emblem(), normal, over, down);
    setImages (continueButton, AssistantImages::arrow(), normal, over, down);
    setImages (redoButton, AssistantImages::circularArrow(), normal, over, down);
    // Turns to the error colour under the mouse, unlike the other buttons, as it deletes the
    // round.
    setImages (discardButton, AssistantImages::wasteBin(), normal, error, down);
    setImages (errorIcon, AssistantImages::minus(), error, error, error);
    reasonLabel.setColour (juce::Label::textColourId, error);
}

// Works downwards from the text height that the base class leaves in intrinsicHeight: reason,
// error buttons, then the bottom row. The total goes back into intrinsicHeight, which
// RoundComponent::resized() reads right after setting the bounds. Visibility must be settled
// before, since hidden parts take no room.
void DescriptionComponent::resized()
{
    MessageComponent::resized();

    const auto W = getWidth();
    auto H = intrinsicHeight;

    if (reasonLabel.isVisible())
    {
        // Clear of the error mark on the right; as many lines as it needs
        // at a narrow width.
        auto& lookAndFeel = getLookAndFeel();
        const auto border = lookAndFeel.getLabelBorderSize (reasonLabel);
        // With W = 400 this is 400 - 16 - 30 - 8 = 346, so the label ends at 354 and the error
        // icon begins at 369.
        const auto width = juce::jmax (0, W - 16 - juce::jmin (30, W - 16) - 8);
        const auto lines = FittedText::wrappedHeight (reasonLabel.getText(), lookAndFeel.getLabelFont (reasonLabel),
                                                      (float) (width - border.getLeftAndRight()));
        const auto height = juce::jmax (16, lines + border.getTopAndBottom());
        reasonLabel.setBounds (8, H, width, height);
        H += height + 4;
    }

    if (errorIcon.isVisible())
    {
        // Centred in a column up to 30 wide, and vertically over the text and reason placed so
        // far.
        const auto s = juce::jmin (30, W - 16);
        errorIcon.setBounds (W - s - 8 + (s - 16) / 2, (H - 16) / 2, 16, 16);

        if (isStored())
        {
            auto r = W - 16 - s;
            r = r - juce::jmin (16, r);
            const auto c = juce::jmin (100, r);
            // Sits beside the text, so it adds hardly any height. With W = 400, r is 338 and c is
            // 100, which puts the button at 246 to 346, left of the icon. With less than 100 left,
            // it is centred on the space there is.
            retryButton.setBounds (r - c - (100 - c) / 2 + 8, (H - 20) / 2, 100, 20);
            H += 8;
        }
        else
        {
            // Splits the width in halves with one button centred in each: with W = 400, cancel is
            // at 50 and retry at 250. Retry keeps its place when cancel is hidden. The 44 added
            // below are 8 above the buttons, 20 for them and 16 beneath.
            const auto m = juce::jmin (W, W / 2);
            cancelButton.setBounds ((m - 100) / 2, H + 8, 100, 20);
            retryButton.setBounds (m + (W - m - 100) / 2, H + 8, 100, 20);
            H += 44;
        }
    }

    const auto hasBottomRow = selectButton.isVisible() || continueButton.isVisible() || redoButton.isVisible()
                           || discardButton.isVisible() || busyLogo.isVisible();

    if (! hasBottomRow)
    {
        intrinsicHeight = H + 6;
        return;
    }

    const auto top = H;
    auto r = W - 16;

    // Select button and busy logo share the rightmost slot, and the button wins if both are
    // visible.
    if (selectButton.isVisible() || busyLogo.isVisible())
    {
        const auto s = juce::jmin (30, W - 16);
        const juce::Rectangle<int> slot (W - s - 10, top + 6, s + 4, 20);

        if (selectButton.isVisible())
            selectButton.setBounds (slot);
        else
            busyLogo.setBounds (slot);

        r = W - 16 - s;
    }

    // Fills from right to left, and a hidden button leaves no gap. With W = 400 and the slot
    // taken, r starts at 354: continue lands at 332, redo at 302. The width of each is limited to
    // what is left, so r doesn't drop below zero here.
    for (auto* button : { &continueButton, &redoButton, &discardButton })
    {
        if (! button->isVisible())
            continue;

        const auto s = juce::jmin (30, r);
        r -= s;
        button->setBounds (r + 8, top + 8, s, 16);
    }

    // Gets what the buttons left over: in that example r is 294, so the line ends at 302, where
    // the redo button begins.
    modelInfoLine.setBounds (8, top + 8, r, 16);
    intrinsicHeight = top + 30;
}

void DescriptionComponent::conversationRoundsChanged (ClientConversation&) {}

void DescriptionComponent::conversationSelectedRoundChanged (ClientConversation&)
{
    selectButton.setToggleState (round->id == conversation->selectedRoundId, juce::dontSendNotification);
}

void DescriptionComponent::conversationErrorChanged (ClientConversation&)
{
    update();
}

void DescriptionComponent::roundChanged (ClientRound&)
{
    // First update(), then the layout: the height depends on which parts are visible and on the
    // text.
    update();
    roundComponent.conversationComponent.layoutRoundComponents();
}

//==============================================================================
// Every action below can end in a rebuild of the conversation view, which
// destroys this component while its own button is being clicked. Each one
// therefore copies what it needs (the engine, the conversation, the round)
// into locals first and touches no member after its first call out.
void DescriptionComponent::buttonClicked (juce::Button* button)
{
    if (button == &selectButton)
    {
        selectRound();
    }
    else if (button == &continueButton)
    {
        continueConversation();
    }
    else if (button == &redoButton)
    {
        auto& e = engine;
        auto c = conversation;
        e.redoLastPrompt (c);
    }
    else if (button == &retryButton)
    {
        auto& e = engine;
        auto c = conversation;
        auto r = round;

        // A stored round already has its answer and lacks only the description, so just that is
        // made again. Otherwise the whole prompt is run again.
        if (isStored())
            r->generateDescription (e.verbosity, e.descriptionModelId);
        else
            e.redoLastPrompt (c);
    }
    else if (button == &cancelButton)
    {
        auto c = conversation;
        c->popLastRound();
    }
    else if (button == &discardButton)
    {
        discardRound();
    }
}

void DescriptionComponent::selectRound()
{
    auto c = conversation;
    const auto id = round->id;

    if (id == c->selectedRoundId)
        return;

    // Called while selectedRoundId still names the round being left; after the assignment it would
    // find the new one.
    c->updateLocalRoundIfSelected();
    c->selectedRoundId = id;
    c->sendSelectedRoundChanged();
}

// Branches off a new conversation that holds the stored rounds up to and including this one: with
// {a, b, c, d} and this round b, the copy gets {a, b}. The present conversation keeps its rounds.
// Nothing happens if it has no id or doesn't list this round.
void DescriptionComponent::continueConversation()
{
    auto& e = engine;
    auto c = conversation;
    const auto id = round->id;

    if (c->id.isEmpty())
        return;

    const auto end = std::find (c->roundIds.begin(), c->roundIds.end(), id);
    if (end == c->roundIds.end())
        return;

    // Here end points at this round and not past the list, so end + 1 is valid and takes the round
    // in.
    const std::vector<juce::String> roundIds (c->roundIds.begin(), end + 1);
    auto copy = std::make_shared<ClientConversation> (e, juce::String(), continuedName (c->name), c->intent, roundIds,
                                                      std::vector<std::shared_ptr<ClientRound>>(),
                                                      ClientConversation::DistantFuture);
    e.appendConversation (copy, false, true);
    e.setSelectedConversation (copy, false, true);
}

void DescriptionComponent::discardRound()
{
    auto c = conversation;
    auto r = round;

    // Looks for the same object, not an equal id. Only local rounds can be discarded, and one
    // already removed is ignored.
    const auto it = std::find (c->localRounds.begin(), c->localRounds.end(), r);
    if (it == c->localRounds.end())
        return;

    const auto wasSelected = c->selectedRoundId == r->id;
    c->localRounds.erase (it);

    // The selection moves off the erased round before listeners hear of the change, so they don't
    // meet an id that was just removed.
    if (wasSelected)
        c->selectLastRound();

    c->sendRoundsChanged();
}
} // namespace vq
