/*
 * Drives the assistant's window through its own members and callbacks, then checks what follows in
 * the engine, the settings file and on the X screen. One fixture builds an engine, waits for the
 * signed-in user's record and shows the window; tests then trigger buttons or hand menu ids to
 * settingsMenuClosed, and a derived fixture adds helpers for stepping through the tour. Clicks,
 * service replies and menu results arrive through the message loop, so tests wait for them, while
 * direct calls such as setPage are checked at once. The engine owns the window, so a window
 * reference must not be used after releaseServer. The last tests run the tour's manager over a
 * plain component, without an engine.
 */
#include "libvq/BrowserStandIn.h"
#include "libvq/assistant/AssistantEngineTestSupport.h"
#include "libvq/api/User.h"
#include "libvq/api/VqDataDirectory.h"
#include "libvq/signin/AccountPage.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "platform/ProductFolders.h"
#include "support/TempFolder.h"
#include "tests/platform/RecordingLauncher.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/presets/BrowserGuiSupport.h"
#include "tests/ui/XTestInput.h"
#include "XWindowState.h"

// The assistant's window on a private X server, over an engine in this
// process talking to the fake assistant service: the title bar, the page
// switch, the settings menu and what its items write and open, the first-run
// tour, and the window's state as another X client reads it, with
// screenshots for a person to look at.
namespace
{
using namespace vqtest;
using vq::AssistantWindow;
using vq::TutorialManager;

// Looked up on each call, not kept, so it follows the data directory in force at that moment. The
// tour tests use it to prove that no settings exist yet and to delete them between cases.
juce::File settingsFile()
{
    return vq::VqDataDirectory::get().getChildFile (".properties");
}

// The folder is fixed when the tests are built. SetUp creates it, so shoot can write there without
// checking first.
juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// The menu as text: items by name, "*" after a ticked one, a submenu's
// items in brackets, "---" for a separator.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // The order of the tests matters: a separator is caught before its text is read, and a
        // submenu before its tick, so a ticked item with a submenu gets no star. The detail
        // submenu with its third item ticked becomes "Detail[Concise,Moderate,Descriptive*]".
        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "[" + describe (*item.subMenu) + "]");
        else
            parts.add (item.text + (item.isTicked ? "*" : ""));
    }

    return parts.joinIntoString (",");
}

// Searches submenus too, so "Concise" is found inside "Detail", and returns the first item with
// exactly that text, or null. The pointer leads into the menu itself: keep the menu alive while
// using it, or read the item within the same expression when the menu is a temporary.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}

// Fixture for tests that need the whole window. The service, the API object, the host and the
// server pointer come from the base; this class adds the real window, a private music folder and
// the helpers that read the screen and the saved settings.
class AssistantWindowPages : public AssistantEngine
{
protected:
    // An ASSERT_ that fails here returns at once, so the base's SetUp is not reached without a
    // running X server.
    void SetUp() override
    {
        // Before anything opens the display: the atoms JUCE looks for.
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ASSERT_TRUE (xstate::internAtoms ({ "_NET_WM_STATE", "_NET_WM_STATE_ABOVE" }));
        AssistantEngine::SetUp();
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
        // The user guide is looked for under the music folder. Pointing that at an empty temporary
        // folder keeps the result independent of the machine, and lets a test decide whether a
        // guide exists.
        ProductFolders::setMusicFolderOverride (music.get());

        // The factory is set on the class, not on one engine, and must be in place before show
        // asks for a window. The lambda captures nothing, so it holds no reference to this fixture
        // once a test is over.
        vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                     std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                                 {
                                                     return std::make_unique<AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                                 });
    }

    void TearDown() override
    {
        // The engine goes first, while the music folder it may refer to is still in force. The
        // override is shared by the whole process, so it is cleared here, before the music member
        // is destroyed.
        AssistantEngine::TearDown();
        ProductFolders::setMusicFolderOverride ({});
    }

    // A new engine, as CreateAssistantServer makes it, settled.
    vq::VqAssistantServer& makeEngine (const char* datasetUser = "ada")
    {
        auto* created = vq::VqAssistantServer::create (api, "zstl", datasetUser, schemaJson, "You set a compressor.",
                                                       R"({"threshold": -10})", &EngineHost::freeText, &host);
        // The tests read members that only the concrete engine has, hence the cast from what
        // create returns. The pointer is kept in the base's field, where the other helpers and
        // releaseServer find it.
        server = dynamic_cast<vq::VqAssistantServer*> (created);
        // EXPECT_ and not ASSERT_, since a failing ASSERT_ returns without a value and so compiles
        // only in a function returning void. The same holds for the other helpers here that return
        // something.
        EXPECT_NE (server, nullptr);
        settle();
        return *server;
    }

    // The engine's window, shown as a host shows it. Unless asked for, the
    // tour is marked as run already, so that it stays out of the way.
    AssistantWindow& show (bool withTour = false)
    {
        // Must come before setVisible, since showing the window is what starts the tour. The text
        // has to be exactly "false"; another value would let the tour run.
        if (! withTour)
            server->properties.setValue (vq::VqAssistantServer::tutorialKey, "false");

        static_cast<vq::AssistantServer*> (server)->setVisible (true);
        // The engine keeps ownership; this only borrows the window it made when it was shown.
        auto* window = dynamic_cast<AssistantWindow*> (server->window.get());
        EXPECT_NE (window, nullptr);
        // Callers go on to read screen positions and the native handle, which mean something only
        // once the window is showing and has a peer.
        EXPECT_TRUE (guitest::waitFor ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        return *window;
    }

    // Waits for the user's record and then for the engine to fall idle before showing, so the
    // window opens on the chat page with its conversation buttons already there. A test that wants
    // to see the time before the record arrives has to call makeEngine and show itself.
    AssistantWindow& signedInWindow (const char* datasetUser = "ada", bool withTour = false)
    {
        makeEngine (datasetUser);
        EXPECT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
        EXPECT_TRUE (pumpUntilIdle());
        return show (withTour);
    }

    // What the X server shows of a component, once it matches what the
    // component paints. Nearly every pixel: the title bar's small icons are
    // a thousandth of the window.
    static juce::Image onScreen (juce::Component& c, double share = 0.9999)
    {
        juce::Image screen;
        // Each try grabs the screen and paints the component afresh, so a component that is still
        // changing gets compared with its present look. The last grab is returned even when the
        // wait fails, which leaves a picture to examine. As a measure of the share: at 500 by 400
        // there are 200000 pixels, so fewer than 20 may differ, while one 16 by 16 icon covers
        // 256.
        EXPECT_TRUE (guitest::waitFor ([&]
        {
            screen = guitest::grabScreen (c.getScreenBounds());
            return browsergui::shareMatching (screen, c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f)) > share;
        }));
        return screen;
    }

    // Waits for the screen to match the component first, so the picture does not show a half-drawn
    // window.
    static void shoot (juce::Component& window, const juce::String& name)
    {
        const auto screen = onScreen (window);
        EXPECT_TRUE (guitest::savePng (screen, screenshotFolder().getChildFile ("assistant-window-" + name + ".png"))) << name;
    }

    // The settings file as Python's XML reader sees it once saved: the
    // value under the key, or "<missing>".
    juce::String savedValue (const juce::String& key)
    {
        // setValue changes the value in memory; without this save the other process would read an
        // older file, or none.
        EXPECT_TRUE (server->properties.saveNow());
        // The script takes the file and the key as arguments and prints the first match. A key
        // stored with an empty value prints an empty line and so comes back as "", which differs
        // from "<missing>" for a key that is not there.
        const auto code = "import sys, xml.etree.ElementTree as E\n"
                          "root = E.parse(sys.argv[1]).getroot()\n"
                          "print(next((v.get('val') for v in root.iter('VALUE') if v.get('name') == sys.argv[2]), '<missing>'))\n";
        const auto output = runToEnd ({ CORVELL_TEST_PYTHON3, "-c", code,
                                        server->properties.getSettingsFile().getFullPathName(), key });
        EXPECT_TRUE (output.has_value());
        // trimEnd takes off the newline that print adds. "<failed>" stands for a reader that gave
        // no output, so it cannot be mistaken for a stored value.
        return output.value_or ("<failed>").trimEnd();
    }

    // Does what picking a menu item does, without opening a menu: it builds the item's id and
    // passes it to the callback that receives the menu's result.
    static void choose (AssistantWindow& window, int group, int value = 0)
    {
        // The callback also wants to know whether the menu was built for a signed-in user. Here
        // that is the state right now; a test where the state changes while the menu is open must
        // call settingsMenuClosed itself.
        const auto held = window.getAuth().getSessionState() == vq::Auth::signedInState;
        window.settingsMenuClosed (AssistantWindow::menuItemId (group, value), held);
    }

    testsupport::TempFolder music { "vq-window-music" };
};

TEST_F (AssistantWindowPages, SignedOutTheWindowShowsThePanelTheSettingsButtonAndAShortMenu)
{
    // Signed out before the engine is made, so the window is created in that state instead of
    // changing into it.
    api->auth->signOut (false);
    settle();
    makeEngine();
    auto& window = show();

    EXPECT_EQ (window.getContentComponent(), &window.loginComponent);
    EXPECT_FALSE (window.newConversationButton.isVisible());
    EXPECT_FALSE (window.historyButton.isVisible());
    EXPECT_FALSE (window.newConversationButton.isEnabled());
    // A disabled button is dimmed as well as hidden. The comparison is a near one because JUCE
    // keeps a component's alpha in a single byte, which cannot hold 0.5 exactly.
    EXPECT_NEAR (window.historyButton.getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (window.settingsButton.isVisible());
    EXPECT_TRUE (window.titleLogo.isVisible());
    ASSERT_NE (window.getCloseButton(), nullptr);
    EXPECT_TRUE (window.getCloseButton()->isVisible());
    EXPECT_EQ (window.getName(), "V.Q.");

    // Detail and animation are offered without a session; the account, datasets and guide items
    // are not, and the last item signs in instead of out.
    EXPECT_EQ (describe (window.buildSettingsMenu (false)), "Detail[Concise,Moderate,Descriptive*],Animation*,---,Sign In");
    shoot (window, "signed-out");
}

// Signing in as a user does: SIGN IN on the window's panel, the stand-in
// browser (first on PATH as the desktop's opener) through the fake login
// page and back to the listener; the panel then gives way to the chat page
// and, with the user's record, the conversation buttons show.
TEST_F (AssistantWindowPages, SigningInThroughTheBrowserTurnsThePanelIntoTheChatPage)
{
    testsupport::TempFolder bin { "vq-window-browser" };
    vqtest::BrowserStandInOnPath browser { bin.get() };
    ASSERT_TRUE (browser.isReady());
    // Both routes must be in place before the button is clicked: the browser fetches the login
    // page first, and the token request follows from it.
    service.setRoute ("GET /login", testsupport::FakeService::behaviour ({ { "login_page", juce::var (new juce::DynamicObject()) } }));
    service.setRoute ("POST /oauth2/token", testsupport::FakeService::behaviour ({ { "login", juce::var (new juce::DynamicObject()) } }));

    api->auth->signOut (false);
    settle();
    makeEngine();
    auto& window = show();
    ASSERT_EQ (window.getContentComponent(), &window.loginComponent);
    shoot (window, "before-sign-in");

    window.loginComponent.account.signInButton.triggerClick();
    // The page changes with the session, but the conversation buttons wait for the user's record,
    // which is a separate request; hence all three conditions. The limit is long because another
    // process and several requests are involved. A failure prints the sign-in error.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return window.getContentComponent() == &window.chatComponent && server->user != nullptr
            && window.newConversationButton.isVisible();
    }, 60000)) << api->auth->error;

    EXPECT_EQ (api->auth->getSessionState(), vq::Auth::signedInState);
    EXPECT_TRUE (window.historyButton.isVisible());
    // Lets the requests that follow sign-in finish, so the picture is not taken while the page is
    // still filling.
    EXPECT_TRUE (pumpUntilIdle());
    shoot (window, "signed-in");
}

TEST_F (AssistantWindowPages, BeforeTheUserRecordArrivesThePageShowsWithoutTheConversationButtons)
{
    // The two seconds have to outlast the settling in makeEngine and the showing of the window, so
    // that the checks below run while the record is still on its way.
    service.setRoute ("GET /me", testsupport::FakeService::behaviour ({ { "service", "assistant" }, { "delay", 2.0 } }));
    makeEngine();
    auto& window = show();

    // If the record were already here, the hidden buttons below would prove nothing, so the test
    // stops.
    ASSERT_EQ (server->user, nullptr);
    EXPECT_EQ (window.getContentComponent(), &window.chatComponent);
    EXPECT_FALSE (window.newConversationButton.isVisible());
    EXPECT_FALSE (window.historyButton.isVisible());

    ASSERT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
    // Checked without a further wait: the buttons must be up to date as soon as the record is set.
    EXPECT_TRUE (window.newConversationButton.isVisible());
    EXPECT_TRUE (window.historyButton.isVisible());
    EXPECT_TRUE (window.historyButton.isEnabled());
    EXPECT_FLOAT_EQ (window.historyButton.getAlpha(), 1.0f);
    shoot (window, "chat");
}

// The signed-in user is compared with the dataset user the engine was created with. "Ada" in the
// cases shows that the comparison minds upper and lower case.
TEST_F (AssistantWindowPages, OnlyTheDatasetUserIsOfferedDatasets)
{
    struct Case
    {
        const char* datasetUser;
        const char* menu;
    };
    const Case cases[] = {
        { "ada", "Detail[Concise,Moderate,Descriptive*],Animation*,---,My Account,Datasets,User Guide,Sign Out" },
        { "bob", "Detail[Concise,Moderate,Descriptive*],Animation*,---,My Account,User Guide,Sign Out" },
        { "Ada", "Detail[Concise,Moderate,Descriptive*],Animation*,---,My Account,User Guide,Sign Out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.datasetUser);
        // Each round has its own engine, since the dataset user is given at creation. The window
        // reference ends with the releaseServer at the foot of the loop.
        auto& window = signedInWindow (c.datasetUser);
        const auto menu = window.buildSettingsMenu (true);
        EXPECT_EQ (describe (menu), c.menu);

        const auto* signOut = findItem (menu, "Sign Out");
        ASSERT_NE (signOut, nullptr);
        EXPECT_EQ (signOut->colour, vq::VqLookAndFeel::WarningAmber);
        EXPECT_EQ (signOut->itemID, 0x90000);

        // Entered only for the case whose menu has the item; the menu text above has already
        // checked that it is absent from the others.
        if (const auto* datasets = findItem (menu, "Datasets"))
        {
            EXPECT_EQ (datasets->itemID, 0x70000);
            choose (window, AssistantWindow::datasetsGroup);
            EXPECT_EQ (server->page, vq::VqAssistantServer::datasetBuilderPage);
            EXPECT_EQ (window.getContentComponent(), &window.datasetComponent);
        }

        releaseServer();
    }

    // A host without a dataset user: a user record without an id is not it.
    auto& window = signedInWindow ("");
    // Both sides are empty now: the host's dataset user and the record's id. A plain comparison
    // would call them equal and offer datasets, so an empty id has to be refused separately.
    server->user = std::make_shared<vq::User>();
    EXPECT_EQ (findItem (window.buildSettingsMenu (true), "Datasets"), nullptr);
}

TEST_F (AssistantWindowPages, DetailAndAnimationAreWrittenToTheSettingsFileAndTickedNextTime)
{
    auto& window = signedInWindow();
    Notices notices;
    // Added before the first change, so the list of events also shows which changes are silent.
    // The listener is a local object and has to be removed before the test ends, because the
    // engine outlives this function.
    server->addListener (&notices);

    const auto menu = window.buildSettingsMenu (true);
    // An item's id is its group's base plus its value: the detail group starts at 0x10000, so
    // Descriptive, value 2, is 0x10002. The numbers are written out here so that a change to the
    // scheme shows up.
    EXPECT_EQ (findItem (menu, "Concise")->itemID, 0x10000);
    EXPECT_EQ (findItem (menu, "Moderate")->itemID, 0x10001);
    EXPECT_EQ (findItem (menu, "Descriptive")->itemID, 0x10002);
    EXPECT_EQ (findItem (menu, "Animation")->itemID, 0x50000);

    struct Case
    {
        int value;
        vq::AssistantServer::Verbosity verbosity;
        const char* saved;
        const char* ticked;
    };
    // The order makes each round a real change: the menu starts on Descriptive, then goes to
    // Concise, Descriptive and Moderate. It also leaves Medium set, which the check after the loop
    // relies on.
    const Case cases[] = {
        { 0, vq::AssistantServer::Low, "Verbosity_Low", "Concise" },
        { 2, vq::AssistantServer::High, "Verbosity_High", "Descriptive" },
        { 1, vq::AssistantServer::Medium, "Verbosity_Medium", "Moderate" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        choose (window, AssistantWindow::detailGroup, c.value);
        EXPECT_EQ (server->verbosity, c.verbosity);
        EXPECT_EQ (savedValue (vq::VqAssistantServer::verbosityKey), c.saved);

        // Ticks are fixed when a menu is built, so a new one is needed to see the change. All
        // three items are checked, which also catches an old tick left standing.
        const auto next = window.buildSettingsMenu (true);
        for (const auto* name : { "Concise", "Moderate", "Descriptive" })
            EXPECT_EQ (findItem (next, name)->isTicked, juce::String (name) == c.ticked) << name;
    }

    // A detail value no item carries changes nothing.
    choose (window, AssistantWindow::detailGroup, 7);
    // Still the value from the last round: 7 is neither stored nor turned into the nearest valid
    // detail.
    EXPECT_EQ (server->verbosity, vq::AssistantServer::Medium);

    // Animation: off, then on again, each change announced.
    ASSERT_TRUE (server->backgroundAnimationEnabled);
    choose (window, AssistantWindow::animationGroup);
    EXPECT_FALSE (server->backgroundAnimationEnabled);
    // The key records that animation is disabled, so its sense is the reverse of the menu's tick:
    // switched off is stored as "true".
    EXPECT_EQ (savedValue (vq::VqAssistantServer::animationDisabledKey), "true");
    EXPECT_FALSE (findItem (window.buildSettingsMenu (true), "Animation")->isTicked);
    // One event in all, so the detail changes made earlier announced nothing to listeners.
    EXPECT_EQ (notices.events.joinIntoString (","), "activity");

    choose (window, AssistantWindow::animationGroup);
    EXPECT_TRUE (server->backgroundAnimationEnabled);
    // Switching on stores an empty value, not "false", and the key stays in the file, since a
    // removed key would read as "<missing>".
    EXPECT_EQ (savedValue (vq::VqAssistantServer::animationDisabledKey), "");
    EXPECT_EQ (notices.events.joinIntoString (","), "activity,activity");

    // A dismissed menu and an unknown group only clear the open flag.
    for (const int result : { 0, 0x30000, 0xa0000 })
    {
        // Set by hand because no menu is really open; otherwise the check that the callback clears
        // it would pass without the callback doing anything.
        window.settingsMenuOpen = true;
        window.settingsMenuClosed (result, true);
        EXPECT_FALSE (window.settingsMenuOpen);
        EXPECT_FALSE (window.settingsButton.getToggleState());
    }
    // Still the two events from the animation changes, so none of the three results was taken for
    // a command.
    EXPECT_EQ (notices.events.size(), 2);
    EXPECT_EQ (server->page, vq::VqAssistantServer::chatPage);

    server->removeListener (&notices);
}

TEST_F (AssistantWindowPages, SignOutIsDecidedWhenTheMenuIsBuilt)
{
    auto& window = signedInWindow();

    // Signed out meanwhile: the menu still signs out, showing progress.
    window.getAuth().signOut (false);
    settle();
    ASSERT_EQ (window.getAuth().getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (window.getContentComponent(), &window.loginComponent);

    // Called directly because choose would pass the present state, signed out, and that would make
    // this a different case. The true says that the user was signed in when the menu was built, so
    // the item means sign out even now.
    window.settingsMenuClosed (0x90000, true);
    // Read before any message is handled, so the state must change within the call itself. It
    // returns to signed out only once settle has let the work finish.
    EXPECT_EQ (window.getAuth().getSessionState(), vq::Auth::signingOutState);
    settle();
    EXPECT_EQ (window.getAuth().getSessionState(), vq::Auth::signedOutState);
}

TEST_F (AssistantWindowPages, TheOpenMenuPressesTheSettingsButtonUntilItCloses)
{
    auto& window = signedInWindow();
    // Counted before the menu opens. The menu is a desktop component of its own, so a higher count
    // later tells that it has appeared.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    const auto verbosity = server->verbosity;

    // Returns while the menu is still open, so the flag and the pressed button can be checked
    // right away, and the result comes later through the callback.
    window.showSettingsMenu();
    EXPECT_TRUE (window.settingsMenuOpen);
    EXPECT_TRUE (window.settingsButton.getToggleState());

    juce::Component* menu = nullptr;
    // No pointer to the menu is handed out, so it is searched for among the desktop's components:
    // one that is showing, is not the window, and is there only once the count has risen.
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != &window && c->isShowing() && desktop.getNumComponents() > before)
                menu = c;
        return menu != nullptr;
    }));

    // The window with the menu over it, as the user sees both.
    onScreen (*menu, 0.999);
    // The menu may reach beyond the window's edge, so the picture covers the rectangle around
    // both.
    const auto both = window.getScreenBounds().getUnion (menu->getScreenBounds());
    EXPECT_TRUE (guitest::savePng (guitest::grabScreen (both), screenshotFolder().getChildFile ("assistant-window-menu.png")));

    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing is reported through the message loop, so the flag falls a little later. The
    // detail setting must be the same as before the menu opened.
    ASSERT_TRUE (guitest::waitFor ([&] { return ! window.settingsMenuOpen; }));
    EXPECT_FALSE (window.settingsButton.getToggleState());
    EXPECT_EQ (server->verbosity, verbosity);
}

TEST_F (AssistantWindowPages, TheTitleBarButtonsSwitchPagesAndStartConversations)
{
    auto& window = signedInWindow();
    ASSERT_EQ (window.getContentComponent(), &window.chatComponent);

    // The chat page stands under the window's look-and-feel, whose face its
    // prompt takes.
    EXPECT_EQ (window.chatComponent.promptEditor.getFont().getTypefaceName(),
               dynamic_cast<vq::BaseLookAndFeel&> (window.getLookAndFeel()).getFont().getTypefaceName());
    EXPECT_FLOAT_EQ (window.chatComponent.promptEditor.getFont().getHeight(), 12.0f);

    // triggerClick only posts the click, so the page changes once messages are handled; the pump
    // gives it time to.
    window.historyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server->page == vq::VqAssistantServer::historyPage; }, 5000));
    EXPECT_EQ (window.getContentComponent(), &window.historyComponent);
    EXPECT_TRUE (window.historyButton.getToggleState());
    EXPECT_TRUE (window.historyButton.isVisible());

    // The same button leads back: pressed on the history page, it returns to the chat page and is
    // released.
    window.historyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server->page == vq::VqAssistantServer::chatPage; }, 5000));
    EXPECT_EQ (window.getContentComponent(), &window.chatComponent);
    EXPECT_FALSE (window.historyButton.getToggleState());

    // The dataset builder's page is left through its own controls.
    server->setPage (vq::VqAssistantServer::datasetBuilderPage);
    // setPage swaps the content within the call, so no pump is needed here, unlike after a click.
    EXPECT_EQ (window.getContentComponent(), &window.datasetComponent);
    EXPECT_FALSE (window.historyButton.isVisible());
    EXPECT_FALSE (window.newConversationButton.isVisible());
    EXPECT_TRUE (window.settingsButton.isVisible());
    server->setPage (vq::VqAssistantServer::chatPage);

    // A new local conversation, selected, whose settings go to the host.
    const auto count = server->conversations.size();
    // Forgets what the host was given before, so anything recorded from here on comes from the new
    // conversation.
    host.forgetApplied();
    window.newConversationButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return server->conversations.size() == count + 1; }, 5000));
    EXPECT_EQ (server->selectedConversation, server->conversations.front());
    // The id is empty because the conversation so far exists only in this engine; new
    // conversations go to the front of the list.
    EXPECT_TRUE (server->selectedConversation->id.isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return ! host.appliedSoFar().empty(); }, 5000));

    // The window hears every conversation of the list.
    EXPECT_EQ (window.listenedConversations.size(), server->conversations.size());
    for (const auto& c : server->conversations)
        EXPECT_EQ (window.listenedConversations.count (c), 1u);

    // Signing out brings the panel back whatever the page.
    window.getAuth().signOut (false);
    settle();
    EXPECT_EQ (window.getContentComponent(), &window.loginComponent);
}

TEST_F (AssistantWindowPages, TheLogoShowsItsOwnColoursOnlyWhileSomethingIsBusy)
{
    auto& window = signedInWindow();
    auto& lookAndFeel = window.getLookAndFeel();
    const auto grey = lookAndFeel.findColour (vq::VqLookAndFeel::iconColourId);
    const auto green = lookAndFeel.findColour (vq::VqLookAndFeel::logoColourId);
    const auto pink = lookAndFeel.findColour (vq::VqLookAndFeel::logoShimmerColourId);
    // If the two colours were equal, the checks below could not tell a resting logo from a busy
    // one.
    ASSERT_NE (grey, green);

    // The logo is asked, not the look-and-feel, because a colour set on the component itself takes
    // precedence. At rest both of its colours are overridden with the icon grey.
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoColourId), grey);
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoShimmerColourId), grey);

    // A post in flight.
    service.setRoute ("POST /conversations/cv-2/rounds", testsupport::FakeService::behaviour ({ { "service", "assistant" }, { "delay", 2.0 } }));
    server->post ("warm glue");
    ASSERT_TRUE (pumpUntil ([&] { return ! server->busy.empty(); }, 5000));
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoColourId), green);
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoShimmerColourId), pink);

    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoColourId), grey);
    EXPECT_EQ (window.titleLogo.findColour (vq::VqLookAndFeel::logoShimmerColourId), grey);
}

TEST_F (AssistantWindowPages, TheTitleBarIsLaidOutFromBothEdges)
{
    auto& window = signedInWindow();

    struct Case
    {
        int width;
        juce::Rectangle<int> logo, newConversation, history, settings;
    };
    // The logo is 100 wide and centred: (500 - 100) / 2 = 200, and at 301 the odd pixel is
    // dropped, 201 / 2 = 100. The two buttons on the left keep their places whatever the width.
    // The settings button starts 56 from the right edge, so one more pixel of width moves it from
    // 244 to 245.
    const Case cases[] = {
        { 500, { 200, 4, 100, 24 }, { 16, 8, 16, 16 }, { 42, 8, 28, 16 }, { 444, 8, 16, 16 } },
        { 300, { 100, 4, 100, 24 }, { 16, 8, 16, 16 }, { 42, 8, 28, 16 }, { 244, 8, 16, 16 } },
        { 301, { 100, 4, 100, 24 }, { 16, 8, 16, 16 }, { 42, 8, 28, 16 }, { 245, 8, 16, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        window.setSize (c.width, 400);
        EXPECT_EQ (window.titleLogo.getBounds(), c.logo);
        EXPECT_EQ (window.newConversationButton.getBounds(), c.newConversation);
        EXPECT_EQ (window.historyButton.getBounds(), c.history);
        EXPECT_EQ (window.settingsButton.getBounds(), c.settings);
        // The content has to start exactly where the border ends, and the border must leave room
        // for at least the title bar, or the page would cover the buttons.
        EXPECT_EQ (window.getContentComponent()->getY(), window.getContentComponentBorder().getTop());
        EXPECT_GE (window.getContentComponent()->getY(), AssistantWindow::titleBarHeight);
    }

    // A person's resizing stops at 300 x 300.
    ASSERT_NE (window.getConstrainer(), nullptr);
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 300);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 300);
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 10000);
    EXPECT_TRUE (window.isResizable());

    // The title-bar buttons show their images in the icon colours; the logo
    // takes no clicks.
    bool logoClicks = true, logoChildClicks = true;
    // Both flags start out true, so the call itself has to clear them for the checks to pass.
    window.titleLogo.getInterceptsMouseClicks (logoClicks, logoChildClicks);
    EXPECT_FALSE (logoClicks);
    EXPECT_FALSE (logoChildClicks);
    EXPECT_TRUE (window.settingsButton.getNormalImage().isValid());
    // The widths are those of the images themselves, not of the buttons, which are 16 and 28 wide;
    // the images are scaled down when drawn.
    EXPECT_EQ (window.settingsButton.getNormalImage().getWidth(), 256);
    EXPECT_EQ (window.historyButton.getNormalImage().getWidth(), 306);
}

// Without a window manager nobody says which window is active: the window
// stays an ordinary one (the window manager's side is the focus tests').
TEST_F (AssistantWindowPages, WithoutAWindowManagerTheWindowStaysOrdinaryUnderItsTimer)
{
    auto& window = signedInWindow();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The native handle comes as a pointer but holds the X window's number, so it goes through an
    // integer of pointer size before it becomes the type the X helpers take.
    const auto xWindow = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

    EXPECT_TRUE (window.alwaysOnTop.isTimerRunning());
    EXPECT_EQ (window.alwaysOnTop.getTimerInterval(), 250);
    EXPECT_FALSE (xstate::windowStateOf (xWindow).contains ("_NET_WM_STATE_ABOVE")) << xstate::windowStateOf (xWindow).joinIntoString (" ");

    // Twenty ticks, and the timer's own for a while: the same X window, still ordinary.
    for (int i = 0; i < 20; ++i)
        window.alwaysOnTop.timerCallback();
    // 600 ms of a running message loop leaves room for the 250 ms timer to fire by itself, at
    // about 250 and 500.
    const auto until = juce::Time::getMillisecondCounter() + 600;
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() > until; }, 2000);

    // JUCE may replace a window's peer when its always-on-top state changes. The same peer and the
    // same X window number show that this has not happened.
    ASSERT_EQ (window.getPeer(), peer);
    EXPECT_EQ ((unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle(), xWindow);
    EXPECT_FALSE (xstate::windowStateOf (xWindow).contains ("_NET_WM_STATE_ABOVE"));

    // Hidden and shown again: still the same window.
    static_cast<vq::AssistantServer*> (server)->setVisible (false);
    static_cast<vq::AssistantServer*> (server)->setVisible (true);
    EXPECT_EQ (window.getPeer(), peer);
    EXPECT_FALSE (xstate::windowStateOf (xWindow).contains ("_NET_WM_STATE_ABOVE"));
}

TEST_F (AssistantWindowPages, TheAccountPageAndTheGuideGoToTheOpenerAsTheirOwnKinds)
{
    auto& window = signedInWindow();
    // In place before the first choice, so that each attempt to open something can be read from
    // its list of calls.
    launchertest::RecordingLauncher launcher;

    // The account page: a build setting; a build without one opens nothing.
    choose (window, AssistantWindow::accountGroup);
    // The address depends on how the program was built, so the test reads it and holds for both
    // kinds of build.
    const auto account = vq::accountPageUrl().toString (true);
    if (account.isEmpty())
        EXPECT_TRUE (launcher.calls.empty());
    else
        EXPECT_EQ (launcher.calls, std::vector<juce::StringArray> ({ juce::StringArray ("xdg-open", account) }));
    launcher.calls.clear();

    // No guide: nothing is opened.
    const auto guide = music.get().getChildFile ("VQ").getChildFile ("V.Q. User Guide.pdf");
    EXPECT_EQ (AssistantWindow::getUserGuideFile(), guide);
    choose (window, AssistantWindow::userGuideGroup);
    EXPECT_TRUE (launcher.calls.empty());

    // A guide, even an executable one, is handed over as a path and never run.
    const auto marker = music.get().getChildFile ("ran");
    // The file carries the guide's name but holds a script that would create the marker. With the
    // execute permission set, a marker that is still missing afterwards shows that the file was
    // not run.
    testsupport::writeFile (guide, "#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n");
    ASSERT_TRUE (guide.setExecutePermission (true));
    choose (window, AssistantWindow::userGuideGroup);
    EXPECT_EQ (launcher.calls, std::vector<juce::StringArray> ({ juce::StringArray ("xdg-open", guide.getFullPathName()) }));
    EXPECT_FALSE (marker.exists());
}

//==============================================================================
// The first-run tour.
class AssistantWindowTour : public AssistantWindowPages
{
protected:
    // Null when no tour is running. The overlay owns the bubble and may replace it at a step, so
    // ask again after each one.
    static TutorialManager::Bubble* bubbleOf (AssistantWindow& window)
    {
        return window.tutorial.overlay != nullptr ? window.tutorial.overlay->bubble.get() : nullptr;
    }

    static juce::String textOf (AssistantWindow& window)
    {
        auto* bubble = bubbleOf (window);
        return bubble != nullptr ? bubble->text : juce::String ("<none>");
    }

    // "Got it" on the bubble showing; waits for the step after it.
    static void gotIt (AssistantWindow& window)
    {
        // The click is posted, so the wait for another step number is needed; at the last step the
        // number becomes -1, which ends the wait as well. A failing ASSERT_ here leaves only this
        // helper, not the test that called it.
        auto* bubble = bubbleOf (window);
        ASSERT_NE (bubble, nullptr);
        const auto step = window.tutorial.currentStep;
        bubble->gotItButton.triggerClick();
        ASSERT_TRUE (guitest::waitFor ([&] { return window.tutorial.currentStep != step; }));
    }
};

TEST_F (AssistantWindowTour, TheFirstShowWalksThroughTheFiveStepsOnce)
{
    // The tour depends on a stored key, so the test makes sense only when no earlier settings are
    // there.
    ASSERT_FALSE (settingsFile().exists());
    auto& window = signedInWindow ("ada", true);
    ASSERT_TRUE (guitest::waitFor ([&] { return window.tutorial.isRunning(); }));
    // Written as the tour starts, not when it ends, so a tour broken off half-way counts as having
    // run.
    EXPECT_EQ (savedValue (vq::VqAssistantServer::tutorialKey), "false");

    // Step 1: above the prompt box, pushed to the left edge, the spike
    // pointing into the left part of the box.
    auto& chat = window.chatComponent;
    auto* bubble = bubbleOf (window);
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->text, "Describe your desired sound.");
    EXPECT_EQ (window.tutorial.overlay->getBounds(), window.getLocalBounds());
    // The bubble is 260 by 90 and sits directly on top of the prompt box, so its top is the box's
    // top less 90. Both offsets are added because the prompt's position is relative to the chat
    // page.
    EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (0, chat.getY() + chat.promptEditor.getY() - 90, 260, 90));
    const auto promptLeft = chat.getX() + chat.promptEditor.getX();
    // The point is in the bubble's own coordinates, but the bubble starts at x = 0, so its x can
    // be compared with a place in the window. A y of 90 or more lies below the bubble, towards the
    // box.
    EXPECT_LT (bubble->pointTo.x, (float) (promptLeft + chat.promptEditor.getWidth() / 2));
    EXPECT_GE (bubble->pointTo.y, 90.0f);
    shoot (window, "tour-1");

    // The next steps: the post button, then the title bar's buttons, whose
    // bubbles go below them, the last one kept inside the window.
    struct Expected
    {
        const char* text;
        juce::Component* target;
    };
    const Expected next[] = {
        { "Send it to V.Q.", &chat.postButton },
        { "When you're ready for a new sound, start a new conversation.", &window.newConversationButton },
        { "View and load conversation history.", &window.historyButton },
        { "Change Settings and response detail.", &window.settingsButton },
    };

    for (const auto& e : next)
    {
        SCOPED_TRACE (e.text);
        gotIt (window);
        bubble = bubbleOf (window);
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->text, e.text);

        // The targets have different parents, so their bounds are brought into the window's
        // coordinates, in which the bubble is placed.
        const auto target = window.getLocalArea (e.target->getParentComponent(), e.target->getBounds());
        const auto above = target.getY() - 90;
        // Above the target if there is room, otherwise 8 below it. The settings button at y = 8
        // gives 8 - 90, which is negative, so the bubble goes to 8 + 16 + 8 = 32. Across, it
        // starts at the target's left edge unless it would pass the right side: at 500 wide, 444
        // is cut back to 240.
        EXPECT_EQ (bubble->getY(), above >= 0 ? above : target.getBottom() + 8);
        EXPECT_EQ (bubble->getX(), juce::jmin (target.getX(), window.getWidth() - 260));
    }

    EXPECT_EQ (bubbleOf (window)->getY(), 32);
    EXPECT_EQ (bubbleOf (window)->getX(), 500 - 260);
    shoot (window, "tour-5");

    gotIt (window);
    EXPECT_FALSE (window.tutorial.isRunning());
    EXPECT_EQ (window.tutorial.overlay, nullptr);
    EXPECT_EQ (window.tutorial.currentStep, -1);
    // Finishing the tour leaves the key as it was written at the start.
    EXPECT_EQ (savedValue (vq::VqAssistantServer::tutorialKey), "false");

    // Shown again: no second tour from this window.
    static_cast<vq::AssistantServer*> (server)->setVisible (false);
    static_cast<vq::AssistantServer*> (server)->setVisible (true);
    settle();
    EXPECT_FALSE (window.tutorial.isRunning());
}

TEST_F (AssistantWindowTour, HidingDuringAStepKeepsItsBubbleAndANewEngineStartsNoTour)
{
    {
        // The inner block ends the window and bubble names before the engine is released, since
        // both lead into objects that go with it.
        auto& window = signedInWindow ("ada", true);
        ASSERT_TRUE (guitest::waitFor ([&] { return window.tutorial.isRunning(); }));
        gotIt (window);
        auto* bubble = bubbleOf (window);
        ASSERT_EQ (textOf (window), "Send it to V.Q.");

        static_cast<vq::AssistantServer*> (server)->setVisible (false);
        static_cast<vq::AssistantServer*> (server)->setVisible (true);
        settle();
        // Compared by address: the bubble has to be the same object, not a new one with the same
        // text.
        EXPECT_EQ (bubbleOf (window), bubble);
        EXPECT_EQ (window.tutorial.currentStep, 1);

        // The window resized: the cover follows, the bubble stays.
        const auto where = bubble->getPosition();
        window.setSize (420, 380);
        EXPECT_EQ (window.tutorial.overlay->getBounds(), window.getLocalBounds());
        EXPECT_EQ (bubble->getPosition(), where);
    }

    // Half-way is enough: the key was written when the tour started.
    releaseServer();
    // The tour is asked for and the helper writes no key, so the "false" that holds it back can
    // only be what the first engine saved.
    auto& window = signedInWindow ("ada", true);
    settle();
    // Shows that the window did reach the decision; without this, a tour that had merely not
    // started yet would pass too.
    EXPECT_TRUE (window.tutorialAttempted);
    EXPECT_FALSE (window.tutorial.isRunning());
}

TEST_F (AssistantWindowTour, OnlyTheExactTextFalseHoldsTheTourBack)
{
    struct Case
    {
        const char* stored;
        bool runs;
    };
    // Only the last case matches exactly. "False" differs in one capital letter, and the empty
    // text stands for a key that is present without a value.
    const Case cases[] = { { "False", true }, { "no", true }, { "", true }, { "false", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The steps of signedInWindow are written out because the key has to be stored after the
        // engine exists and before the window is shown.
        makeEngine();
        ASSERT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());
        server->properties.setValue (vq::VqAssistantServer::tutorialKey, c.stored);
        auto& window = show (true);
        settle();
        EXPECT_TRUE (window.tutorialAttempted);
        if (c.runs)
            EXPECT_TRUE (guitest::waitFor ([&] { return window.tutorial.isRunning(); }));
        else
            EXPECT_FALSE (window.tutorial.isRunning());
        // Holds in each case: either the tour ran and overwrote the stored text, or the text was
        // "false" from the start.
        EXPECT_EQ (server->properties.getValue (vq::VqAssistantServer::tutorialKey), "false");
        // Released before the file is deleted, because JUCE's properties files can save unsaved
        // changes when destroyed, and that would bring the file back for the next case.
        releaseServer();
        settingsFile().deleteFile();
    }
}

TEST_F (AssistantWindowTour, OnlyTheBubbleCatchesClicks)
{
    auto& window = signedInWindow ("ada", true);
    ASSERT_TRUE (guitest::waitFor ([&] { return window.tutorial.isRunning(); }));
    auto& chat = window.chatComponent;
    auto* bubble = bubbleOf (window);

    const auto at = [&] (juce::Component& c) { return window.getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    // getComponentAt gives the innermost component at a point, so a child counts as a hit on its
    // parent. With nothing there it gives null, which isParentOf answers with false.
    const auto hits = [&] (juce::Point<int> p, juce::Component& c)
    {
        auto* hit = window.getComponentAt (p);
        return hit == &c || c.isParentOf (hit);
    };

    EXPECT_TRUE (hits (at (*bubble), *bubble));
    EXPECT_TRUE (hits (at (bubble->gotItButton), bubble->gotItButton));
    // The cover lies over these controls as well, so finding them shows that it lets clicks
    // through wherever the bubble is not.
    EXPECT_TRUE (hits (at (window.settingsButton), window.settingsButton));
    EXPECT_TRUE (hits (at (window.historyButton), window.historyButton));
    EXPECT_TRUE (hits (at (chat.postButton), chat.postButton));
    EXPECT_TRUE (hits ({ 250, 150 }, chat)); // the conversation view

    // A real click through X on the history button, with the tour showing.
    guitest::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    // The pointer has to be over the button before it is pressed, because the X server sends the
    // press to whatever lies under it.
    input.moveTo (window.historyButton, window.historyButton.getLocalBounds().getCentre().toFloat());
    input.press (guitest::XTestInput::left);
    input.release (guitest::XTestInput::left);
    EXPECT_TRUE (guitest::waitForInput (window, [&] { return server->page == vq::VqAssistantServer::historyPage; }));

    // The page put in goes under the tour's cover, not over it.
    EXPECT_EQ (window.getContentComponent(), &window.historyComponent);
    // JUCE draws children in index order, so a lower index is further back. A page added at the
    // end of the list would hide the tour's bubble.
    EXPECT_LT (window.getIndexOfChildComponent (&window.historyComponent),
               window.getIndexOfChildComponent (window.tutorial.overlay.get()));
    EXPECT_TRUE (window.tutorial.isRunning());
}

//==============================================================================
// The tour's manager over a plain component.
TEST (TutorialManager, BubblesAreLaidOutPlacedAndSkippedAsTheirTargetsSay)
{
    vq::VqLookAndFeel lookAndFeel;
    juce::Component owner;
    owner.setLookAndFeel (&lookAndFeel);
    owner.setSize (400, 300);
    TutorialManager tour (owner);

    // Each target is a function, so its place can be asked for when the step is shown. The three
    // stand for the cases to cover: one that sticks out to the left, one with no width, and one in
    // the top right corner of the 400 by 300 owner.
    tour.addStep ("one", [] { return juce::Rectangle<int> (-20, 200, 50, 20); });
    tour.addStep ("none", [] { return juce::Rectangle<int> (10, 10, 0, 20); });
    tour.addStep ("two", [] { return juce::Rectangle<int> (380, 5, 16, 16); });

    // Without a run, showing a step shows nothing.
    tour.showStep (0);
    EXPECT_EQ (tour.overlay, nullptr);
    // The step number is set even without a run, so cancel is called before the real start.
    EXPECT_EQ (tour.currentStep, 0);
    tour.cancel();

    ASSERT_TRUE (tour.start());
    EXPECT_FALSE (tour.start()); // one run at a time
    auto* first = tour.overlay->bubble.get();
    ASSERT_NE (first, nullptr);
    // The target's left edge, -20, is brought up to 0, and its top, 200, less the bubble's height
    // of 90 gives 110.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 110, 260, 90));
    // The button ends 22 from the right and from the bottom: 178 + 60 = 238 and 48 + 20 = 68. The
    // text fills what is left above it, from 22 to 48.
    EXPECT_EQ (first->gotItButton.getBounds(), juce::Rectangle<int> (178, 48, 60, 20));
    EXPECT_EQ (first->textArea, juce::Rectangle<int> (22, 22, 216, 26));
    EXPECT_EQ (first->gotItButton.getButtonText(), "Got it");
    EXPECT_TRUE (first->gotItButton.isVisible());
    // The spike points at the middle of the target, measured from the bubble's corner. The middle
    // is at x = -20 + 25 = 5 and y = 200 + 10 = 210, and 210 - 110 = 100.
    EXPECT_EQ (first->pointTo, juce::Point<float> (5.0f, 100.0f));

    // The cover takes no clicks but the bubble's.
    EXPECT_FALSE (tour.overlay->hitTest (5, 5));
    // This point is inside the bubble, which covers 0 to 260 across and 110 to 200 down.
    EXPECT_TRUE (tour.overlay->hitTest (10, 150));

    // The step without area is passed over: the first bubble stays, and
    // its button leads to the step after it.
    tour.buttonClicked (nullptr);
    EXPECT_EQ (tour.currentStep, 1);
    EXPECT_EQ (tour.overlay->bubble.get(), first);
    first->buttonClicked (&first->gotItButton);
    EXPECT_EQ (tour.currentStep, 2);
    // Fetched again because the step has a bubble of its own; the earlier pointer must not be used
    // from here on.
    auto* second = tour.overlay->bubble.get();
    EXPECT_EQ (second->text, "two");
    EXPECT_EQ (second->getPosition(), juce::Point<int> (140, 29)); // 400 - 260; 5 + 16 + 8
    // The middle of the target is (388, 13); less the bubble's corner (140, 29) that makes (248,
    // -16). The negative y means that the spike points upwards, out of the bubble.
    EXPECT_EQ (second->pointTo, juce::Point<float> (248.0f, -16.0f));

    // The bubble draws its text and its spike on a dark box.
    const auto image = second->createComponentSnapshot (second->getLocalBounds(), true, 1.0f);
    // The pixel at the left edge lies in the margin around the box and must be clear, or the
    // bubble would hide more of the window than its box.
    EXPECT_EQ (image.getPixelAt (0, 45).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (130, 40).getAlpha(), 200);
    int spike = 0; // above the box, towards the target
    // The box starts below these rows, so a pixel drawn in them belongs to the spike. The count
    // asks only for more than ten, since its exact shape may vary.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            spike += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (spike, 10);

    // "Got it" on the last step ends the run.
    second->gotItButton.triggerClick();
    EXPECT_TRUE (guitest::waitFor ([&] { return tour.overlay == nullptr; }));
    EXPECT_EQ (tour.currentStep, -1);
    // A run that reaches its end sets this flag too, so it does not tell a finished tour from one
    // broken off.
    EXPECT_TRUE (tour.cancelled);
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    owner.setLookAndFeel (nullptr);
}

TEST (TutorialManager, ASpikeFollowsTheOutlineWithinThreePixels)
{
    juce::Path outline;
    // The size is that of a 260 by 90 bubble with a margin of 12 on each side: 260 - 24 = 236 and
    // 90 - 24 = 66.
    outline.addRoundedRectangle (juce::Rectangle<float> (12.0f, 12.0f, 236.0f, 66.0f), 6.0f);
    juce::Path samples;
    // The samples are appended to an existing path, so it needs a starting point, taken here from
    // where the outline begins.
    samples.startNewSubPath (outline.getPointAlongPath (0.0f));
    TutorialManager::Bubble::addPathSamples (samples, outline, 0.0f, outline.getLength(), 3.0f);

    // Walks the outline in steps of 1, finer than the 3 passed above, so that places between two
    // samples are checked as well, round corners included.
    for (float at = 0.0f; at < outline.getLength(); at += 1.0f)
    {
        juce::Point<float> nearest;
        samples.getNearestPoint (outline.getPointAlongPath (at), nearest);
        EXPECT_LT (nearest.getDistanceFrom (outline.getPointAlongPath (at)), 3.0f) << at;
    }

    // Nothing when the range is empty.
    juce::Path none;
    // Starts at the origin, where the path's bounds are empty. A point taken from the outline lies
    // away from it and would widen them, so unchanged bounds show that nothing was added.
    none.startNewSubPath (0.0f, 0.0f);
    TutorialManager::Bubble::addPathSamples (none, outline, 5.0f, 5.0f, 3.0f);
    EXPECT_EQ (none.getBounds(), juce::Rectangle<float>());
}
} // namespace
