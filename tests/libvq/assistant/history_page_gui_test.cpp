#include "libvq/assistant/ChatViewTestSupport.h"
#include "libvq/window/HistoryComponent.h"
#include "support/AssistantTestHost.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

// The history page over an engine in this process, signed in to the fake
// assistant service (which pages 45 past conversations, 20 at a time), with
// a recording host: what each entry shows, how the list pages in as it is
// shown and scrolled, and real clicks on an entry and on its trash can.
namespace
{
using namespace vqtest;
using vq::HistoryComponent;
using vq::VqLookAndFeel;
using Entry = vq::HistoryComponent::Entry;
using LoadingMoreEntry = vq::HistoryComponent::LoadingMoreEntry;
using testsupport::nearColour;
using testsupport::sameColour;

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

constexpr juce::int64 nowMs = 1'700'000'000'000;
constexpr juce::int64 secondMs = 1000;
constexpr juce::int64 dayMs = 86400 * secondMs;

// What the window paints behind its pages.
class Backdrop : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
};

class HistoryPage : public ChatViews
{
protected:
    void SetUp() override
    {
        // Before anything opens the display.
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ChatViews::SetUp();
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
        previousClock = HistoryComponent::setClock ([] { return nowMs; });

        client.setSettingsText (R"({"threshold": -6})");
        auto* created = vq::VqAssistantServer::create (api, "zstl", "ada", schemaJson, "You set a compressor.", nullptr,
                                                       &testsupport::freeHostText, &client);
        server = dynamic_cast<vq::VqAssistantServer*> (created);
        ASSERT_NE (server, nullptr);
        settle();
        // Signed in: the user and the first page of 20 past conversations.
        ASSERT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());
        ASSERT_EQ (server->conversations.size(), 21u);
    }

    void TearDown() override
    {
        backdrop.reset();
        page.reset();
        HistoryComponent::setClock (previousClock);
        ChatViews::TearDown();
    }

    // The page at this size; on screen (in a plain window) or only in memory.
    HistoryComponent& showPage (int width, int height, bool onScreen = true)
    {
        page = std::make_unique<HistoryComponent> (*server);
        page->setBounds (0, 0, width, height);

        if (! onScreen)
        {
            page->sendLookAndFeelChange();
            return *page;
        }

        backdrop = std::make_unique<Backdrop>();
        backdrop->setOpaque (true);
        backdrop->setBounds (40, 40, width, height);
        backdrop->addAndMakeVisible (*page);
        backdrop->addToDesktop (0);
        backdrop->setVisible (true);
        backdrop->sendLookAndFeelChange(); // as the window does for its pages
        EXPECT_TRUE (guitest::waitFor ([&] { return page->isShowing() && backdrop->getPeer() != nullptr; }));
        return *page;
    }

    // The list as the engine holds it replaced by these, no more to come.
    void listOnly (std::vector<std::shared_ptr<ClientConversation>> list)
    {
        server->conversations = std::move (list);
        server->hasMoreConversations = false;
        server->sendConversationsChanged();
    }

    std::shared_ptr<ClientConversation> pastConversation (const juce::String& id, const juce::String& name, juce::int64 ageMs)
    {
        return std::make_shared<ClientConversation> (*server, id, name, Intent::create, std::vector<juce::String> { "r-" + id },
                                                     std::vector<std::shared_ptr<ClientRound>>(), juce::Time (nowMs - ageMs));
    }

    std::shared_ptr<ClientConversation> localConversation (const juce::String& name)
    {
        return std::make_shared<ClientConversation> (
            *server, juce::String(), name, Intent::none, std::vector<juce::String>(),
            std::vector<std::shared_ptr<ClientRound>> { localRound (Role::system, {}, settingsOf (-3.0), "Hi.") },
            ClientConversation::DistantFuture);
    }

    std::vector<Entry*> entriesOf (HistoryComponent& p) const
    {
        std::vector<Entry*> found;
        for (auto& entry : p.entries)
            if (auto* e = dynamic_cast<Entry*> (entry.get()))
                found.push_back (e);
        return found;
    }

    Entry* entryFor (HistoryComponent& p, const std::shared_ptr<ClientConversation>& c) const
    {
        for (auto* e : entriesOf (p))
            if (e->conversation == c)
                return e;
        return nullptr;
    }

    static LoadingMoreEntry* spinnerEntryOf (HistoryComponent& p)
    {
        return p.entries.empty() ? nullptr : dynamic_cast<LoadingMoreEntry*> (p.entries.back().get());
    }

    int pageRequests() const { return requestsTo ("GET", "/products/zstl/conversations").size(); }

    // A real press and release of the left button on a point of a component.
    static void click (juce::Component& target, juce::Point<float> local)
    {
        guitest::XTestInput input;
        ASSERT_TRUE (input.isAvailable());
        input.moveTo (target, local);
        input.press (guitest::XTestInput::left);
        input.release (guitest::XTestInput::left);
    }

    // The page as the X server shows it, once it matches what it paints.
    void shoot (const juce::String& name)
    {
        bool drawn = false;
        const auto screen = guitest::grabOnceDrawn (*backdrop, 990, drawn);
        EXPECT_TRUE (drawn) << name;
        EXPECT_TRUE (guitest::savePng (screen, screenshotFolder().getChildFile ("libvq-history-" + name + ".png")));
    }

    testsupport::RecordingClient client;
    HistoryComponent::Clock previousClock;
    std::unique_ptr<HistoryComponent> page;
    std::unique_ptr<Backdrop> backdrop;
};

TEST_F (HistoryPage, AgeTextsCountWholeUnitsCutTowardZero)
{
    const struct
    {
        juce::int64 ageMs;
        const char* text;
    } cases[] = {
        { 0, "0s" },          { 59 * secondMs + 999, "59s" }, { -999, "0s" },        { -3 * secondMs, "-3s" },
        { -61 * secondMs, "-61s" }, { 60 * secondMs, "1m" },  { 90 * secondMs, "1m" }, { 3599 * secondMs, "59m" },
        { 3600 * secondMs, "1h" }, { 7200 * secondMs, "2h" }, { dayMs - 1, "23h" },   { dayMs, "1d" },
        { 3 * dayMs, "3d" },       { 400 * dayMs, "400d" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HistoryComponent::ageText (juce::Time (nowMs - c.ageMs), nowMs), juce::String (c.text)) << c.ageMs << " ms";

    // A conversation made here has no age yet, whatever the clock says.
    EXPECT_EQ (HistoryComponent::ageText (ClientConversation::DistantFuture, nowMs), juce::String ("NEW"));
    EXPECT_EQ (HistoryComponent::ageText (ClientConversation::DistantFuture, ClientConversation::DistantFuture.toMilliseconds() + dayMs),
               juce::String ("NEW"));
}

TEST_F (HistoryPage, AnEmptyListIsFortyPixelsHighAndAsksForNothingMore)
{
    listOnly ({});
    const auto asked = pageRequests();
    auto& p = showPage (500, 500, false);

    EXPECT_TRUE (p.entries.empty());
    EXPECT_EQ (p.content.getBounds(), juce::Rectangle<int> (0, 0, 500, 40));
    EXPECT_EQ (p.viewport.getBounds(), juce::Rectangle<int> (0, 0, 500, 500));
    EXPECT_FALSE (p.viewport.isVerticalScrollBarShown());
    settle();
    EXPECT_EQ (pageRequests(), asked);
}

TEST_F (HistoryPage, EntriesShowWhereTheirConversationLivesAndHowOldItIs)
{
    const auto local = localConversation ("Warm glue");
    const struct
    {
        std::shared_ptr<ClientConversation> conversation;
        const char* age;
    } rows[] = {
        { local, "NEW" },
        { pastConversation ("c-a", "Drum bus", 59 * secondMs), "59s" },
        { pastConversation ("c-b", "Vocals", 90 * secondMs), "1m" },
        { pastConversation ("c-c", "Bass", 7200 * secondMs), "2h" },
        { pastConversation ("c-d", "", 3 * dayMs), "3d" },
        { pastConversation ("c-e", "Ahead", -3 * secondMs), "-3s" },
    };

    std::vector<std::shared_ptr<ClientConversation>> list;
    for (const auto& row : rows)
        list.push_back (row.conversation);
    listOnly (list);
    server->setSelectedConversation (local, false, false);

    auto& p = showPage (500, 500);
    const auto entries = entriesOf (p);
    ASSERT_EQ (entries.size(), std::size (rows));
    EXPECT_EQ (p.entries.size(), std::size (rows)); // no more pages: no spinner

    int y = 20;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = *entries[i];
        const auto& row = rows[i];
        SCOPED_TRACE (row.conversation->name + " " + row.age);
        const auto isLocal = row.conversation->id.isEmpty();
        const auto colour = isLocal ? VqLookAndFeel::VqVintageAmber : VqLookAndFeel::VqVintageGreen;

        EXPECT_EQ (e.conversation, row.conversation); // in the engine's order
        EXPECT_EQ (e.ageLabel.getText(), juce::String (row.age));
        EXPECT_TRUE (sameColour (e.ageLabel.findColour (juce::Label::textColourId), colour));
        EXPECT_TRUE (sameColour (e.findColour (VqLookAndFeel::messageTextColourId), colour));
        EXPECT_NEAR (e.ageLabel.getAlpha(), 0.7f, 0.01f); // kept as a byte
        EXPECT_EQ (e.ageLabel.getJustificationType(), juce::Justification (juce::Justification::centredRight));
        EXPECT_EQ (e.deleteButton.isVisible(), isLocal);
        EXPECT_EQ (e.deleteButton.getParentComponent() == &e, isLocal);
        EXPECT_TRUE (e.selectedMark.isVisible());
        bool markTakesClicks = true, markChildrenTakeClicks = true;
        e.selectedMark.getInterceptsMouseClicks (markTakesClicks, markChildrenTakeClicks);
        EXPECT_FALSE (markTakesClicks);

        // The text in the entry's colour, as drawn.
        ASSERT_GT (e.getAttributedString().getNumAttributes(), 0);
        EXPECT_TRUE (sameColour (e.getAttributedString().getAttribute (0).colour, colour));
        const auto painted = vquitest::paintAll (e);
        EXPECT_GT (vquitest::countPixels (painted, [&] (juce::Colour c) { return nearColour (c, colour, 8); }), 20);

        // Stacked at 6 pixels from the sides, 8 apart, from y 20.
        const auto h = e.getHeight();
        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (6, y, 488, e.getIntrinsicHeight()));
        EXPECT_GT (h, 16);
        const auto s = h;
        EXPECT_EQ (e.selectedMark.getBounds(), juce::Rectangle<int> ((s - 18) / 2, (h - 18) / 2, 18, 18));
        EXPECT_EQ (e.deleteButton.getBounds(), juce::Rectangle<int> (s + (s - 18) / 2, (h - 18) / 2, 18, 18));
        EXPECT_EQ (e.ageLabel.getBounds(), juce::Rectangle<int> (488 - 58, h - 12, 50, 12));
        y = e.getBottom() + 8;
    }

    EXPECT_EQ (p.content.getHeight(), entries.back()->getBottom() + 28);
    EXPECT_EQ (p.content.getWidth(), 500);

    // A conversation without a name: italic Markdown, shown as plain text.
    EXPECT_EQ (entries[4]->getMarkupText(), vq::MessageComponent::convertFromMarkdown ("*[empty]*"));
    EXPECT_EQ (entries[4]->getAttributedString().getText(), juce::String ("[empty]"));
    EXPECT_EQ (entries[1]->getAttributedString().getText(), juce::String ("Drum bus"));
}

// The trash can sits in the slot after the mark, so a local entry's text
// starts one slot further right; on a tall entry both stay in their first
// slots, left of the text, instead of moving under it.
TEST_F (HistoryPage, TheMarkAndTheTrashCanStayClearOfTheText)
{
    const auto longName = juce::String ("Parallel crush with a slower release, more air on top and the low end held steady, and then the same again with more glue, a softer knee and a longer hold on the drum bus");
    listOnly ({ localConversation ("[empty] glue"), localConversation (longName), pastConversation ("c-a", longName, 90 * secondMs) });

    auto& p = showPage (500, 500);
    const auto entries = entriesOf (p);
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_GT (entries[1]->getHeight(), 50); // the long name wraps

    for (auto* e : entries)
    {
        const auto isLocal = e->conversation->id.isEmpty();
        const auto colour = isLocal ? VqLookAndFeel::VqVintageAmber : VqLookAndFeel::VqVintageGreen;
        const auto controlsRight = isLocal ? e->deleteButton.getRight() : e->selectedMark.getRight();
        SCOPED_TRACE (e->getHeight());

        // No text pixel left of the controls' right edge, and the text is
        // drawn at all (the controls hidden: a selected mark is green too).
        e->selectedMark.setVisible (false);
        e->deleteButton.setVisible (false);
        auto painted = vquitest::paintAll (*e);
        const auto textPixels = [&] (const juce::Image& image)
        { return vquitest::countPixels (image, [&] (juce::Colour c) { return nearColour (c, colour, 40); }); };

        EXPECT_GT (textPixels (painted), 20);
        EXPECT_EQ (textPixels (painted.getClippedImage ({ 0, 0, controlsRight + 1, painted.getHeight() })), 0);
        EXPECT_LE (e->selectedMark.getRight(), 32);
        EXPECT_LE (controlsRight, isLocal ? 64 : 32);
    }
}

TEST_F (HistoryPage, TheSelectionMarkFollowsTheEngineWithoutARebuild)
{
    const auto first = pastConversation ("c-a", "First", dayMs);
    const auto second = pastConversation ("c-b", "Second", dayMs);
    listOnly ({ first, second });
    server->setSelectedConversation (first, false, false);
    auto& p = showPage (500, 300);

    const auto before = entriesOf (p);
    ASSERT_EQ (before.size(), 2u);

    const auto inked = [this] (juce::ImageButton& mark, juce::Colour colour)
    {
        // Painted on transparent: a translucent colour comes back within
        // the rounding of its premultiplied pixels.
        return vquitest::countPixels (vquitest::paintAll (mark), [colour] (juce::Colour c)
        {
            return std::abs (c.getAlpha() - colour.getAlpha()) <= 4 && nearColour (c.withAlpha (colour.getAlpha()), colour, 6);
        });
    };
    const auto green = lookAndFeel.findColour (VqLookAndFeel::iconHighlightColourId);
    // A translucent overlay goes over the image's own white.
    const auto iconColour = lookAndFeel.findColour (VqLookAndFeel::iconColourId);
    const auto grey = vquitest::over (juce::Colours::white, iconColour, iconColour.getFloatAlpha());

    EXPECT_TRUE (before[0]->selectedMark.getToggleState());
    EXPECT_FALSE (before[1]->selectedMark.getToggleState());
    EXPECT_GT (inked (before[0]->selectedMark, green), 10);
    EXPECT_EQ (inked (before[1]->selectedMark, green), 0);
    EXPECT_GT (inked (before[1]->selectedMark, grey), 10);

    server->setSelectedConversation (second, false, false);

    // The same entries, the mark moved.
    EXPECT_EQ (entriesOf (p), before);
    EXPECT_FALSE (before[0]->selectedMark.getToggleState());
    EXPECT_TRUE (before[1]->selectedMark.getToggleState());
    EXPECT_EQ (inked (before[0]->selectedMark, green), 0);
    EXPECT_GT (inked (before[1]->selectedMark, green), 10);

    // A renamed conversation shows its new name at its next notice.
    second->name = "Renamed";
    second->sendRoundsChanged();
    EXPECT_EQ (entriesOf (p), before);
    EXPECT_EQ (before[1]->getAttributedString().getText(), juce::String ("Renamed"));
}

// The creation's first page leaves 21 conversations and a link. A page
// shorter than that list asks nothing; a taller one asks again after each
// page until the list overflows it or the service has no page left.
TEST_F (HistoryPage, AShortListKeepsAskingUntilItFillsThePageOrNoPageIsLeft)
{
    const struct
    {
        int height;
        int requests;        // pages asked for in all, the creation's included
        size_t conversations;
        bool more;
    } cases[] = {
        { 600, 1, 21, true },
        { 1200, 2, 41, true },
        { 2400, 3, 46, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        page.reset();
        releaseServer();
        const auto before = pageRequests();
        server = dynamic_cast<vq::VqAssistantServer*> (vq::VqAssistantServer::create (
            api, "zstl", "ada", schemaJson, "s", nullptr, &testsupport::freeHostText, &client));
        ASSERT_NE (server, nullptr);
        settle();
        ASSERT_TRUE (pumpUntilIdle());
        ASSERT_EQ (pageRequests() - before, 1);

        auto& p = showPage (500, c.height, false);
        ASSERT_TRUE (pumpUntil ([&] { return pageRequests() - before >= c.requests && ! server->fetchingConversations; }, 20000));
        settle();
        ASSERT_TRUE (pumpUntilIdle());

        EXPECT_EQ (pageRequests() - before, c.requests);
        EXPECT_EQ (server->conversations.size(), c.conversations);
        EXPECT_EQ (server->hasMoreConversations, c.more);
        EXPECT_EQ (entriesOf (p).size(), c.conversations);

        // While more may come the spinner is last: a 20-pixel logo centred
        // in a 32-pixel entry at half opacity.
        auto* spinner = spinnerEntryOf (p);
        ASSERT_EQ (spinner != nullptr, c.more);

        if (spinner != nullptr)
        {
            EXPECT_EQ (spinner->getBounds(), juce::Rectangle<int> (6, spinner->getY(), 488, 32));
            EXPECT_EQ (spinner->spinner.getBounds(), juce::Rectangle<int> ((488 - 20) / 2, 6, 20, 20));
            EXPECT_NEAR (spinner->getAlpha(), 0.5f, 0.01f);
            EXPECT_TRUE (spinner->spinner.isVisible());
            EXPECT_GT (p.content.getHeight(), c.height);
        }
        else
        {
            EXPECT_LE (p.content.getHeight(), c.height);
        }
    }
}

TEST_F (HistoryPage, ScrollingToTheVeryEndAsksForTheNextPageAndBackUpAsksNothing)
{
    auto& p = showPage (500, 500, false);
    settle();
    ASSERT_TRUE (pumpUntilIdle());
    ASSERT_EQ (pageRequests(), 1); // 21 entries overflow 500 pixels
    const auto end = p.content.getHeight() - 500;
    ASSERT_GT (end, 0);

    // One pixel short of the end asks nothing; the end itself asks.
    p.viewport.setViewPosition (0, end - 1);
    settle();
    EXPECT_EQ (pageRequests(), 1);

    p.viewport.setViewPosition (0, end);
    ASSERT_TRUE (pumpUntil ([&] { return server->conversations.size() == 41u; }, 20000));
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (pageRequests(), 2);
    EXPECT_EQ (entriesOf (p).size(), 41u);
    EXPECT_NE (spinnerEntryOf (p), nullptr);

    // The rebuilt list keeps the view where it was, far from the new end.
    EXPECT_EQ (p.viewport.getViewPositionY(), end);

    for (const auto y : { end / 2, 40, 0 })
    {
        p.viewport.setViewPosition (0, y);
        settle();
    }

    EXPECT_EQ (pageRequests(), 2);
}

TEST_F (HistoryPage, AClickSelectsTheConversationAppliesItAndShowsTheChat)
{
    // A past conversation whose answer is already read.
    const auto past = server->conversations.at (5);
    ASSERT_TRUE (past->id.isNotEmpty());
    server->getRound (past->roundIds.back(), true);
    ASSERT_TRUE (pumpUntilIdle());
    server->setPage (vq::VqAssistantServer::historyPage);
    const auto appliedBefore = client.count ("applySettings");

    auto& p = showPage (500, 500);
    auto* entry = entryFor (p, past);
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (p.viewport.getViewArea().contains (entry->getBounds()));

    // On the selection mark: it takes no clicks, the entry does.
    click (entry->selectedMark, entry->selectedMark.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (guitest::waitForInput (*backdrop, [&] { return server->page == vq::VqAssistantServer::chatPage; }));

    EXPECT_EQ (server->selectedConversation, past);
    const auto applied = client.callsNamed ("applySettings");
    ASSERT_EQ (applied.size(), appliedBefore + 1);
    EXPECT_EQ ((double) juce::JSON::parse (applied.back().argument)["threshold"], -12.5); // the fake service's answer
    EXPECT_FALSE (applied.back().flag);

    // And on the age, at the other end.
    server->setPage (vq::VqAssistantServer::historyPage);
    auto* other = entryFor (p, server->conversations.at (2));
    ASSERT_NE (other, nullptr);
    click (other->ageLabel, other->ageLabel.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (guitest::waitForInput (*backdrop, [&] { return server->page == vq::VqAssistantServer::chatPage; }));
    EXPECT_EQ (server->selectedConversation, server->conversations.at (2));
}

TEST_F (HistoryPage, TheTrashCanRemovesALocalConversationWithoutSelectingIt)
{
    server->startNewConversation (false, "Second", settingsOf (-2.0), false);
    settle();
    ASSERT_TRUE (pumpUntilIdle());
    const auto kept = server->conversations.at (0);
    const auto doomed = server->conversations.at (1);
    ASSERT_TRUE (doomed->id.isEmpty());
    ASSERT_EQ (server->selectedConversation, kept);
    server->setPage (vq::VqAssistantServer::historyPage);
    const auto calls = client.calls().size();
    const auto count = server->conversations.size();

    auto& p = showPage (500, 500);
    auto* entry = entryFor (p, doomed);
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->deleteButton.isVisible());

    click (entry->deleteButton, entry->deleteButton.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (guitest::waitForInput (*backdrop, [&] { return server->conversations.size() == count - 1; }));
    settle();

    EXPECT_EQ (std::find (server->conversations.begin(), server->conversations.end(), doomed), server->conversations.end());
    EXPECT_EQ (server->selectedConversation, kept);
    EXPECT_EQ (server->page, vq::VqAssistantServer::historyPage);
    EXPECT_EQ (client.calls().size(), calls); // nothing went to the host
    EXPECT_EQ (entryFor (p, doomed), nullptr);
    EXPECT_EQ (entriesOf (p).size(), count - 1);
}

TEST_F (HistoryPage, ScreenshotOfFiftyConversations)
{
    // All three pages of the service, then four more made here.
    auto& p = showPage (500, 500, false);
    p.setBounds (0, 0, 500, 3000);
    ASSERT_TRUE (pumpUntil ([this] { return ! server->hasMoreConversations && ! server->fetchingConversations; }, 20000));
    page.reset();

    for (const auto* name : { "Tape saturation on the drum bus", "Glue for the mix bus", "", "Parallel crush" })
        server->startNewConversation (false, name, settingsOf (-1.0), false);
    settle();
    ASSERT_EQ (server->conversations.size(), 50u);

    // The service's times are minutes before this clock.
    HistoryComponent::setClock ([] { return juce::Time::fromISO8601 ("2024-05-17T14:04:00.000Z").toMilliseconds(); });
    auto& shown = showPage (500, 500);
    EXPECT_EQ (entriesOf (shown).size(), 50u);
    EXPECT_EQ (spinnerEntryOf (shown), nullptr);
    shoot ("fifty");
}
} // namespace
