#pragma once

#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/dataset/DatasetComponent.h"
#include "libvq/signin/Auth.h"
#include "libvq/signin/LoginComponent.h"
#include "libvq/ui/AnimatedLogo.h"
#include "libvq/ui/WindowTooltip.h"
#include "libvq/window/ChatComponent.h"
#include "libvq/window/HistoryComponent.h"
#include "libvq/window/TutorialManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

namespace vq
{
class VqLookAndFeel;
class AssistantWindow;

namespace detail
{
// Holds the window's look-and-feel. A base listed before the window's own
// base, so that it outlives every component of the window. When it goes,
// JUCE's default look-and-feel is cleared if it is this one: JUCE asserts
// on a look-and-feel deleted while it is the default.
class AssistantWindowLookAndFeelHolder
{
protected:
    explicit AssistantWindowLookAndFeelHolder (std::unique_ptr<VqLookAndFeel> lookAndFeel);
    ~AssistantWindowLookAndFeelHolder();

    std::unique_ptr<VqLookAndFeel> ownedLookAndFeel;
};
} // namespace detail

// Keeps the assistant's window above the host's windows while the host is
// in front, and lets it be an ordinary window while another application is.
//
// libvq's JUCE sees only the library's own windows, and its X11 peer can
// change the "above" state only by re-creating the X window (a flicker and a
// lost focus). So both halves go to the X server directly: the host is in
// front while the window manager's active window belongs to this process,
// and the state changes in place through the window manager. Under a window
// manager that cannot say or do both the window stays ordinary.
class ForegroundAlwaysOnTop : public juce::Timer
{
public:
    static constexpr int intervalMs = 250;

    explicit ForegroundAlwaysOnTop (AssistantWindow& window);
    ~ForegroundAlwaysOnTop() override;

    void timerCallback() override;

    // Applies the rule once.
    void apply();

    // Puts the window in the "above" state, and raises it when it was not
    // there yet: over the windows of other applications that float too.
    void raiseAboveFloatingWindows();

    AssistantWindow& window;

private:
    JUCE_DECLARE_NON_COPYABLE (ForegroundAlwaysOnTop)
};

// The assistant's top-level window: a slim title bar with the activity
// logo, the new-conversation, history and settings buttons and the close
// button, over the sign-in panel or one of the engine's three pages. It
// holds no assistant state: it reads the engine's state when the engine,
// the sign-in state or a conversation announces a change, and hands the
// user's actions to them. Made hidden; the engine shows it. Message thread
// only.
class AssistantWindow : private detail::AssistantWindowLookAndFeelHolder,
                        public juce::DocumentWindow,
                        public Auth::Listener,
                        public VqAssistantServer::Listener,
                        public ClientConversation::Listener,
                        public juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 500;

    // The name the window manager shows (taskbar, window switcher); the
    // title bar itself shows the logo instead.
    static constexpr const char* windowTitle = "V.Q.";
    static constexpr const char* closeTip = "Close";
    static constexpr int defaultHeight = 500;
    static constexpr int minimumSize = 300;
    static constexpr int maximumSize = 10000;
    static constexpr int titleBarHeight = 32;

    // The settings menu's result ids: ((group + 1) << 16) | value.
    enum MenuGroup
    {
        detailGroup = 0,
        animationGroup = 4,
        accountGroup = 5,
        datasetsGroup = 6,
        userGuideGroup = 7,
        sessionGroup = 8
    };

    static constexpr int menuItemId (int group, int value) { return ((group + 1) << 16) | value; }

    AssistantWindow (VqAssistantServer& engine, std::unique_ptr<VqLookAndFeel> lookAndFeel, std::function<void()> onClose);
    ~AssistantWindow() override;

    // juce::DocumentWindow
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;

    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;

    // Auth::Listener
    void authSessionChanged() override;

    // VqAssistantServer::Listener
    void assistantUserChanged() override;
    void assistantPageChanged() override;
    void assistantErrorChanged() override;
    void assistantConversationsChanged() override;
    void assistantConversationSelectionChanged() override;
    void assistantActivityChanged() override;

    // ClientConversation::Listener
    void conversationRoundsChanged (ClientConversation&) override;
    void conversationSelectedRoundChanged (ClientConversation&) override {}
    void conversationErrorChanged (ClientConversation&) override {}

    void update();
    void updateContent();
    void updateListeners();
    void updateActivityIndicator();
    void startTutorialIfNeeded();
    void showSettingsMenu();

    // The settings menu as it is built now; heldSession is whether Auth
    // holds a session at this moment.
    juce::PopupMenu buildSettingsMenu (bool heldSession) const;

    // What a closed settings menu does with its result; heldSession as it
    // was when the menu was built.
    void settingsMenuClosed (int result, bool heldSession);

    // The user guide, in the user's Music folder.
    static juce::File getUserGuideFile();

    Auth& getAuth() const;

    VqAssistantServer& engine;
    std::function<void()> onClose;
    TutorialManager tutorial { *this };
    bool tutorialAttempted = false;
    AnimatedLogo titleLogo;
    juce::ImageButton newConversationButton;
    juce::ImageButton historyButton;
    juce::ImageButton settingsButton;
    LoginComponent loginComponent;
    ChatComponent chatComponent;
    HistoryComponent historyComponent;
    DatasetComponent datasetComponent;
    // The one tooltip window, moved into whichever page shows, so that the
    // title bar's buttons and every page explain their buttons. It exists
    // only while the window is shown: its timer would otherwise tick for a
    // hidden window.
    std::optional<juce::SharedResourcePointer<WindowTooltip>> tooltipWindow;
    bool settingsMenuOpen = false;
    std::unordered_set<std::shared_ptr<ClientConversation>> listenedConversations;
    ForegroundAlwaysOnTop alwaysOnTop { *this };

private:
    void addTutorialSteps();

    JUCE_DECLARE_NON_COPYABLE (AssistantWindow)
};
} // namespace vq
