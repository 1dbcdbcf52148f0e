/*
 * Builds the assistant's window and keeps it in step with the engine and the sign-in state.
 * Changes come in through the listener callbacks, which pass them to a few refresh methods:
 * updateContent picks the page, update sets the title bar's buttons, updateListeners follows the
 * conversations and updateActivityIndicator colours the logo. Each of these reads the current
 * state afresh, so they can be repeated freely. Clicks go the other way, into the engine or
 * through the settings menu, whose result comes back later in settingsMenuClosed. A timer that
 * runs only while the window is visible keeps it above the host.
 */
#include "libvq/window/AssistantWindow.h"

#include "libvq/api/User.h"
#include "libvq/api/VqApi.h"
#include "libvq/signin/AccountPage.h"
#include "libvq/ui/AssistantImages.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/X11Desktop.h"
#include "platform/LinkLauncher.h"
#include "platform/ProductFolders.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace detail
{
AssistantWindowLookAndFeelHolder::AssistantWindowLookAndFeelHolder (std::unique_ptr<VqLookAndFeel> lookAndFeel)
    : ownedLookAndFeel (std::move (lookAndFeel))
{
}

AssistantWindowLookAndFeelHolder::~AssistantWindowLookAndFeelHolder()
{
    // Compared by address, so a default that someone else has set stays in place. The destructor's
    // body runs before the member is freed, so the default never points to a dead object.
    if (ownedLookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == ownedLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace detail

namespace
{
juce::Colour windowBackground (const VqLookAndFeel* lookAndFeel)
{
    // Called while the base classes are still being constructed, when the window cannot be asked
    // for its own look-and-feel yet. The holder base is ready by then, which is why its pointer is
    // passed in.
    return lookAndFeel != nullptr ? lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId)
                                  : juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

// Gives the text stored under the verbosity key. Medium shares the default branch, so any other
// number also gives a valid text.
const char* verbosityText (int value)
{
    switch (value)
    {
        case AssistantServer::Low:  return "Verbosity_Low";
        case AssistantServer::High: return "Verbosity_High";
        default:                    return "Verbosity_Medium";
    }
}
} // namespace

//==============================================================================
ForegroundAlwaysOnTop::ForegroundAlwaysOnTop (AssistantWindow& w)
    : window (w)
{
}

ForegroundAlwaysOnTop::~ForegroundAlwaysOnTop()
{
    stopTimer();
}

void ForegroundAlwaysOnTop::timerCallback()
{
    apply();
}

void ForegroundAlwaysOnTop::apply()
{
    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    // A window manager that cannot tell which window is active leaves the
    // window ordinary, as does another application in front.
    if (xdesktop::foreground() == xdesktop::Foreground::host)
        raiseAboveFloatingWindows();
    else
        xdesktop::setAbove (*peer, false);
}

void ForegroundAlwaysOnTop::raiseAboveFloatingWindows()
{
    auto* peer = window.getPeer();

    // The order of the tests matters. setAbove comes first and limits the raise to the moment the
    // state changes: raising at every tick would restack the windows four times a second. A hidden
    // window takes the state but is not raised.
    if (peer != nullptr && xdesktop::setAbove (*peer, true) && window.isShowing())
        xdesktop::raise (*peer);
}

//==============================================================================
AssistantWindow::AssistantWindow (VqAssistantServer& e, std::unique_ptr<VqLookAndFeel> lookAndFeel,
                                  std::function<void()> closeAction)
    : detail::AssistantWindowLookAndFeelHolder (std::move (lookAndFeel)),
      juce::DocumentWindow ({}, windowBackground (ownedLookAndFeel.get()), juce::DocumentWindow::closeButton, false),
      engine (e),
      onClose (std::move (closeAction)),
      loginComponent (*e.api.auth),
      chatComponent (e),
      historyComponent (e),
      datasetComponent (e.datasetBuilder)
{
    // Made ordinary: the state follows the host's focus from here on.
    xdesktop::prepareDisplay();
    // The base class was told not to put itself on the desktop, so the peer is created here.
    // Without one, the apply below would return with nothing done.
    addToDesktop();

    // Its timer runs while the window is shown (visibilityChanged).
    alwaysOnTop.apply();

    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (minimumSize, minimumSize, maximumSize, maximumSize);
    setTitleBarHeight (titleBarHeight);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);

    setName (windowTitle);
    lookAndFeelChanged();

    newConversationButton.setTooltip ("New conversation");
    historyButton.setTooltip ("History");
    settingsButton.setTooltip ("Settings");

    for (auto* button : { &newConversationButton, &historyButton })
    {
        // A click must not flip the toggle state itself: update derives it from the engine's page.
        button->setClickingTogglesState (false);
        button->addListener (this);
        // Called through Component because ResizableWindow expects children to go into its content
        // component. These sit in the title bar beside the content, and so stay when updateContent
        // changes the page.
        Component::addAndMakeVisible (button);
    }

    // Lets the mouse through to the title bar, so the window can also be dragged by the logo.
    titleLogo.setInterceptsMouseClicks (false, false);
    Component::addAndMakeVisible (titleLogo);

    settingsButton.setClickingTogglesState (false);
    settingsButton.addListener (this);
    Component::addAndMakeVisible (settingsButton);

    getAuth().addListener (this);
    engine.addListener (this);

    addTutorialSteps();

    // Set once the buttons and the logo are children, because the change notice travels down the
    // tree as it stands. The pages are not in it yet and get theirs from updateContent.
    setLookAndFeel (ownedLookAndFeel.get());
    // From here on the present state is read once by hand: whatever was announced before the
    // listeners were added is not announced again.
    updateListeners();
    updateContent();
    update();
    updateActivityIndicator();
}

AssistantWindow::~AssistantWindow()
{
    // First of all, because the tour's steps read the pages and buttons, and those members are
    // destroyed before the tutorial is.
    tutorial.cancel();
    getAuth().removeListener (this);
    engine.removeListener (this);

    // The conversations are shared and can outlive the window, so each must forget it here.
    for (const auto& conversation : listenedConversations)
        conversation->removeListener (this);

    // Dropping the look-and-feel runs lookAndFeelChanged, which still sets images on the buttons,
    // so it has to happen while they exist.
    setLookAndFeel (nullptr);
    alwaysOnTop.stopTimer();
    listenedConversations.clear();

    // The pages are members: take them out of the window before they go.
    clearContentComponent();
}

Auth& AssistantWindow::getAuth() const
{
    return *engine.api.auth;
}

void AssistantWindow::addTutorialSteps()
{
    tutorial.addStep ("Describe your desired sound.", [this]
    {
        auto r = chatComponent.promptEditor.getBounds();
        // The editor's bounds are relative to the chat page. Adding the page's top turns them into
        // the window's coordinates, below the title bar.
        r.setY (r.getY() + chatComponent.getY());
        // Moves the area left by two fifths of the page's width: 200 pixels on a page 500 wide.
        r.setX (r.getX() - (int) (0.4 * (double) chatComponent.getWidth()));
        return r;
    });
    tutorial.addStep ("Send it to V.Q.", [this]
    {
        return chatComponent.postButton.getBounds().translated (0, chatComponent.getY());
    });
    tutorial.addStep ("When you're ready for a new sound, start a new conversation.", [this]
    {
        // The title bar's buttons are direct children of the window, so their bounds need no
        // conversion.
        return newConversationButton.getBounds();
    });
    tutorial.addStep ("View and load conversation history.", [this] { return historyButton.getBounds(); });
    tutorial.addStep ("Change Settings and response detail.", [this] { return settingsButton.getBounds(); });
}

//==============================================================================
void AssistantWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();

    // A hidden window has nothing to keep above the host: the timer waits
    // for it to be shown again.
    if (isVisible())
    {
        alwaysOnTop.apply();
        // The first tick comes only after a full interval, hence the direct apply before it.
        alwaysOnTop.startTimer (ForegroundAlwaysOnTop::intervalMs);

        if (! tooltipWindow.has_value())
        {
            tooltipWindow.emplace();

            // The window can be shown before it has content. updateContent then puts the tooltip
            // window in with the first page.
            if (auto* content = getContentComponent())
                content->addAndMakeVisible (**tooltipWindow);
        }
    }
    else
    {
        alwaysOnTop.stopTimer();

        if (tooltipWindow.has_value())
        {
            // The tooltip window is a shared resource that another holder may keep alive. Letting
            // go of the pointer alone could leave it behind as a child of the page.
            if (auto* parent = (*tooltipWindow)->getParentComponent())
                parent->removeChildComponent (&**tooltipWindow);

            tooltipWindow.reset();
        }
    }

    startTutorialIfNeeded();
}

void AssistantWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    // The look-and-feel makes the close button anew each time.
    if (auto* closeButton = getCloseButton())
        closeButton->setTooltip (closeTip);

    auto& lookAndFeel = getLookAndFeel();
    const auto normal = lookAndFeel.findColour (VqLookAndFeel::iconColourId);
    const auto over = normal.withMultipliedBrightness (1.2f);
    const auto down = lookAndFeel.findColour (VqLookAndFeel::iconHighlightColourId);

    // One image serves all three states and only the tint differs. JUCE also draws the down image
    // while a button is toggled on, so the toggle states set in update light up the history and
    // settings buttons.
    const std::pair<juce::ImageButton*, const juce::Image*> buttons[] = {
        { &newConversationButton, &AssistantImages::plus() },
        { &historyButton, &AssistantImages::history() },
        { &settingsButton, &AssistantImages::gear() },
    };

    for (const auto& [button, image] : buttons)
        button->setImages (false, true, true, *image, 1.0f, normal, *image, 1.0f, over, *image, 1.0f, down, 0.0f);
}

void AssistantWindow::resized()
{
    juce::DocumentWindow::resized();

    const auto W = getWidth();
    // At a width of 500 this gives x 200, y 4 and a size of 100 by 24, centred whatever the
    // buttons beside it take up.
    titleLogo.setBounds ((W - 100) / 2, 4, 100, titleBarHeight - 8);

    const juce::Rectangle<int> firstSlot (8, 0, 32, 32);
    newConversationButton.setBounds (firstSlot.reduced (8));
    // The second slot starts at x 40. The narrower side inset of 2 makes this button 28 by 16,
    // against 16 by 16 for its neighbour.
    historyButton.setBounds (firstSlot.translated (32, 0).reduced (2, 8));

    const juce::Rectangle<int> closeSlot (W - 32, 0, 32, 32);
    // One slot left of the close button's: at a width of 500 the close slot starts at 468, this
    // one at 436, and the button itself at 444.
    settingsButton.setBounds (closeSlot.translated (-32, 0).reduced (8));

    // Last, because the steps read the bounds that have just been set.
    tutorial.ownerResized();
}

// The title bar is the window's own flat background with the logo and the
// buttons over it: the name is for the window manager, not drawn here.
void AssistantWindow::paint (juce::Graphics& g)
{
    juce::ResizableWindow::paint (g);
}

void AssistantWindow::closeButtonPressed()
{
    // The window neither hides nor deletes itself. Without an action the close button does
    // nothing.
    if (onClose)
        onClose();
}

//==============================================================================
void AssistantWindow::buttonClicked (juce::Button* button)
{
    if (button == &newConversationButton)
    {
        engine.startNewConversation (false, {}, {}, true);
        update();
    }
    else if (button == &historyButton)
    {
        // Going back from the history always leads to the chat, whichever page was open before it.
        engine.setPage (engine.page == VqAssistantServer::historyPage ? VqAssistantServer::chatPage
                                                                       : VqAssistantServer::historyPage);
    }
    else if (button == &settingsButton)
    {
        showSettingsMenu();
    }
}

void AssistantWindow::authSessionChanged()
{
    updateContent();
}

void AssistantWindow::assistantUserChanged()
{
    updateContent();
    update();
}

void AssistantWindow::assistantPageChanged()
{
    updateContent();
    update();
}

void AssistantWindow::assistantErrorChanged()
{
    update();
}

void AssistantWindow::assistantConversationsChanged()
{
    // Must follow every change of the list, or rounds added to a new conversation would go
    // unnoticed.
    updateListeners();
    update();
}

void AssistantWindow::assistantConversationSelectionChanged()
{
    update();
}

void AssistantWindow::assistantActivityChanged()
{
    updateActivityIndicator();
}

void AssistantWindow::conversationRoundsChanged (ClientConversation&)
{
    update();
}

//==============================================================================
void AssistantWindow::updateContent()
{
    juce::Component* content = nullptr;

    // The sign-in panel takes precedence over the engine's page. That page is left untouched, so
    // it shows again once a session is held.
    if (getAuth().getSessionState() != Auth::signedInState)
    {
        content = &loginComponent;
    }
    else
    {
        switch (engine.page)
        {
            case VqAssistantServer::chatPage:           content = &chatComponent; break;
            case VqAssistantServer::historyPage:        content = &historyComponent; break;
            case VqAssistantServer::datasetBuilderPage: content = &datasetComponent; break;
            // A page value with no component here leaves the present content standing.
            default: return;
        }
    }

    // Non-owned, because the pages are members: the page being replaced is only detached. The
    // false keeps the window's size instead of fitting it to the page.
    setContentNonOwned (content, false);

    // Adding it to the new page also takes it out of the old one, since a JUCE component has a
    // single parent.
    if (tooltipWindow.has_value())
        content->addAndMakeVisible (**tooltipWindow);

    // The pages take their fonts from the window's look-and-feel, which
    // they only now stand under.
    content->sendLookAndFeelChange();

    // A page put in during the tour would otherwise cover its bubble.
    if (tutorial.overlay != nullptr)
        tutorial.overlay->toFront (false);
}

void AssistantWindow::update()
{
    // Not the same as being signed in: a session can be held while the engine has no user yet.
    const auto userHeld = engine.user != nullptr;
    // The dataset builder page goes without the new-conversation and history buttons. The settings
    // button stays on every page, so the menu can always be reached.
    const auto pageShown = engine.page == VqAssistantServer::chatPage || engine.page == VqAssistantServer::historyPage;

    if (userHeld && pageShown)
        startTutorialIfNeeded();

    for (auto* button : { &newConversationButton, &historyButton })
    {
        button->setVisible (userHeld && pageShown);
        button->setEnabled (userHeld);
        button->setAlpha (userHeld ? 1.0f : 0.5f);
    }

    // Set without notification, so that mirroring the state is not taken for a click.
    historyButton.setToggleState (engine.page == VqAssistantServer::historyPage, juce::dontSendNotification);
    settingsButton.setToggleState (settingsMenuOpen, juce::dontSendNotification);
}

void AssistantWindow::updateActivityIndicator()
{
    if (! engine.busy.empty())
    {
        // With its own colours removed, the logo falls back to those of the look-and-feel. When
        // idle, both are set to the same icon colour, which leaves no contrast for a shimmer.
        titleLogo.removeColour (VqLookAndFeel::logoColourId);
        titleLogo.removeColour (VqLookAndFeel::logoShimmerColourId);
    }
    else
    {
        const auto quiet = getLookAndFeel().findColour (VqLookAndFeel::iconColourId);
        titleLogo.setColour (VqLookAndFeel::logoColourId, quiet);
        titleLogo.setColour (VqLookAndFeel::logoShimmerColourId, quiet);
    }
}

// Starts over instead of comparing the lists. The set shares ownership, so a conversation the
// engine has already dropped is still alive when its listener is removed.
void AssistantWindow::updateListeners()
{
    for (const auto& conversation : listenedConversations)
        conversation->removeListener (this);

    listenedConversations.clear();
    listenedConversations.max_load_factor (1.0f);

    for (const auto& conversation : engine.conversations)
    {
        if (conversation == nullptr)
            continue;

        conversation->addListener (this);
        listenedConversations.insert (conversation);
    }
}

void AssistantWindow::startTutorialIfNeeded()
{
    // Being hidden or without a user does not use up the attempt: visibilityChanged and update
    // call again later.
    if (! isShowing() || tutorialAttempted)
        return;

    if (engine.user == nullptr)
        return;

    // Set before the stored key is read and before the tour starts, so that frequent updates
    // cannot queue it twice.
    tutorialAttempted = true;

    // Only the text "false" holds the tour back. A missing entry reads as empty, so the tour runs.
    if (engine.properties.getValue (VqAssistantServer::tutorialKey, {}) == "false")
        return;

    // Deferred because the callers are in the middle of showing or refreshing the window. It may
    // be gone when the message arrives, hence the safe pointer.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<AssistantWindow> (this)]
    {
        if (safeThis == nullptr)
            return;

        safeThis->tutorial.start();
        // Noted only once the tour has started: a window closed before that leaves it due for the
        // next one.
        safeThis->engine.properties.setValue (VqAssistantServer::tutorialKey, "false");
    });
}

//==============================================================================
juce::PopupMenu AssistantWindow::buildSettingsMenu (bool heldSession) const
{
    const auto verbosity = (int) engine.verbosity;

    juce::PopupMenu detail;
    // The group is stored plus one, so even group 0 with value 0 gives 65536. JUCE reserves the
    // result 0 for a menu dismissed without a choice.
    detail.addItem (menuItemId (detailGroup, AssistantServer::Low), "Concise", true, verbosity == AssistantServer::Low);
    detail.addItem (menuItemId (detailGroup, AssistantServer::Medium), "Moderate", true, verbosity == AssistantServer::Medium);
    detail.addItem (menuItemId (detailGroup, AssistantServer::High), "Descriptive", true, verbosity == AssistantServer::High);

    juce::PopupMenu menu;
    menu.addSubMenu ("Detail", detail);
    menu.addItem (menuItemId (animationGroup, 0), "Animation", true, engine.backgroundAnimationEnabled);
    menu.addSeparator();

    if (heldSession)
    {
        menu.addItem (menuItemId (accountGroup, 0), "My Account");

        // A host without a dataset user names none: an empty id from a
        // damaged user record must not match it.
        if (engine.user != nullptr && engine.datasetUserId.isNotEmpty() && engine.user->id == engine.datasetUserId)
            menu.addItem (menuItemId (datasetsGroup, 0), "Datasets");

        menu.addItem (menuItemId (userGuideGroup, 0), "User Guide");

        juce::PopupMenu::Item signOut ("Sign Out");
        signOut.itemID = menuItemId (sessionGroup, 0);
        signOut.colour = VqLookAndFeel::WarningAmber;
        menu.addItem (std::move (signOut));
    }
    else
    {
        // Shares its id with "Sign Out". The heldSession value passed along with the result tells
        // the two apart.
        menu.addItem (menuItemId (sessionGroup, 0), "Sign In");
    }

    return menu;
}

void AssistantWindow::showSettingsMenu()
{
    const auto heldSession = getAuth().getSessionState() == Auth::signedInState;
    auto menu = buildSettingsMenu (heldSession);

    // Set before the menu opens, so the button is lit while it is up. The callback also comes for
    // a dismissed menu, so the flag is always cleared again while the window exists.
    settingsMenuOpen = true;
    update();

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                        [safeThis = juce::Component::SafePointer<AssistantWindow> (this), heldSession] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->settingsMenuClosed (result, heldSession);
                        });
}

void AssistantWindow::settingsMenuClosed (int result, bool heldSession)
{
    settingsMenuOpen = false;
    update();

    // Undoes menuItemId: "My Account" is 6 << 16, or 393216, which gives group 5 and value 0. A
    // dismissed menu would give group -1, but returns before the switch.
    const auto group = (result >> 16) - 1;
    const auto value = result & 0xffff;

    if (result == 0)
        return;

    switch (group)
    {
        case detailGroup:
            // Checked before the cast, so the engine never holds a verbosity outside its enum.
            if (value < AssistantServer::Low || value > AssistantServer::High)
                return;

            engine.verbosity = (AssistantServer::Verbosity) value;
            engine.properties.setValue (VqAssistantServer::verbosityKey, verbosityText (value));
            break;

        case animationGroup:
            engine.backgroundAnimationEnabled = ! engine.backgroundAnimationEnabled;
            // Stored the other way round from the flag: "true" means switched off, and an empty
            // text means on.
            engine.properties.setValue (VqAssistantServer::animationDisabledKey,
                                        engine.backgroundAnimationEnabled ? juce::String() : juce::String ("true"));
            // The flag is a plain field that announces nothing when written, so the listeners are
            // told here.
            engine.sendActivityChanged();
            break;

        case accountGroup:
        {
            // A build without an account page opens nothing.
            const auto page = accountPageUrl().toString (true);
            if (page.isNotEmpty())
                LinkLauncher::open (page, LinkLauncher::https);
            break;
        }

        case datasetsGroup:
            engine.datasetBuilder.readPresets();
            engine.setPage (VqAssistantServer::datasetBuilderPage);
            break;

        case userGuideGroup:
        {
            // Only a guide that is there is handed on: the opener would
            // otherwise show the user its own error.
            const auto guide = getUserGuideFile();
            if (guide.existsAsFile())
                LinkLauncher::open (guide.getFullPathName(), LinkLauncher::filePath);
            break;
        }

        case sessionGroup:
            // Goes by what the menu offered, not by the session now. If the session ended while
            // the menu was open, a click on "Sign Out" must not start a sign-in.
            if (heldSession)
                getAuth().signOut (true);
            else
                getAuth().signIn();
            break;

        default:
            break;
    }
}

juce::File AssistantWindow::getUserGuideFile()
{
    // Only composes the path. Whether the file exists is for the caller to check.
    return ProductFolders::getMusicFolder().getChildFile ("VQ").getChildFile ("V.Q. User Guide.pdf");
}
} // namespace vq
