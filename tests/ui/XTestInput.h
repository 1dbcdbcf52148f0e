#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

// Real input for tests that click and type into windows: a private X server
// for the test process, and pointer and key events that its XTEST extension
// feeds in as if a person used the mouse and keyboard. The events then take
// the whole way a user's do: the server, JUCE's X event loop, the peer and
// the component under the pointer.
//
// The server is private because gui tests run in parallel under one
// display: there, another test's window could cover ours or move the one
// pointer between our press and release.
namespace guitest
{
// An Xvfb of our own on a free display, which it reports through a pipe.
// Start it before anything in the process opens a display: JUCE connects
// to $DISPLAY once, on first use, and keeps the connection until it shuts
// down, so the server must outlive JUCE (see `privateXServer`).
class PrivateXServer
{
public:
    // The screen's size and depth as Xvfb takes them ("1920x1200x24").
    explicit PrivateXServer (const char* screenGeometry = "1920x1200x24")
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The read end first: it may itself be descriptor 3, which the
        // write end is about to take.
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
        // Nothing else of ours: a descriptor the server kept would stay open
        // as long as it runs. A death test's status pipe held by it would
        // leave the test waiting for good once its child had ended, and so
        // would CTest, which reads a test's output until every writer has
        // closed it, when a test program dies without stopping its server.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_addclosefrom_np (&actions, 4);

        char program[] = "Xvfb";
        char displayFd[] = "-displayfd";
        char three[] = "3";
        char screen[] = "-screen";
        char zero[] = "0";
        std::string geometry (screenGeometry);
        char noTcp[] = "-nolisten";
        char tcp[] = "tcp";
        char* argv[] = { program, displayFd, three, screen, zero, geometry.data(), noTcp, tcp, nullptr };

        const bool spawned = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (! spawned)
        {
            pid = -1;
            ::close (fds[0]);
            return;
        }

        // The server writes its display number and a newline once it takes
        // connections.
        std::string number;
        char c = 0;

        while (::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;

        ::close (fds[0]);

        if (! number.empty())
        {
            displayName = ":" + number;
            ::setenv ("DISPLAY", displayName.c_str(), 1);
        }
    }

    ~PrivateXServer() { stop(); }

    // Ends the server and waits for it. Async-signal-safe, so a process
    // that ends at once (with _Exit) can stop it first.
    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    bool isRunning() const { return pid > 0 && ! displayName.empty(); }
    const std::string& name() const { return displayName; }
    pid_t processId() const { return pid; }

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    pid_t pid = -1;
    std::string displayName;
};

// The process's private server, started on first use and stopped when the
// process ends, after JUCE has closed its connection (Xlib ends a process
// whose server goes away under it).
inline PrivateXServer& privateXServer()
{
    static PrivateXServer server;
    return server;
}

// Pointer and keys through XTEST, on a connection of our own to $DISPLAY.
class XTestInput
{
public:
    enum Button { left = 1, middle = 2, right = 3 };

    XTestInput()
    {
        xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

        if (xlib == nullptr || xtst == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (xlib, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (::dlsym (xlib, "XCloseDisplay"));
        sync = reinterpret_cast<Sync> (::dlsym (xlib, "XSync"));
        stringToKeysym = reinterpret_cast<StringToKeysym> (::dlsym (xlib, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode> (::dlsym (xlib, "XKeysymToKeycode"));
        fakeMotion = reinterpret_cast<FakeMotion> (::dlsym (xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton> (::dlsym (xtst, "XTestFakeButtonEvent"));
        fakeKey = reinterpret_cast<FakeKey> (::dlsym (xtst, "XTestFakeKeyEvent"));

        if (openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && stringToKeysym != nullptr
            && keysymToKeycode != nullptr && fakeMotion != nullptr && fakeButton != nullptr && fakeKey != nullptr)
            display = openDisplay (nullptr);
    }

    ~XTestInput()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (xtst != nullptr)
            ::dlclose (xtst);

        if (xlib != nullptr)
            ::dlclose (xlib);
    }

    bool isAvailable() const { return display != nullptr; }

    // Moves the pointer onto a point of a component that is on screen.
    void moveTo (juce::Component& component, juce::Point<float> local)
    {
        const auto screen = component.localPointToGlobal (local);
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screen);
        fakeMotion (display, -1, juce::roundToInt (physical.x), juce::roundToInt (physical.y), 0);
        flush();
    }

    // Moves the pointer to a point of the root window (physical pixels),
    // for windows of another process.
    void moveToScreen (juce::Point<int> physical)
    {
        fakeMotion (display, -1, physical.x, physical.y, 0);
        flush();
    }

    void press (Button button) { fakeButton (display, (unsigned int) button, 1, 0); flush(); }
    void release (Button button) { fakeButton (display, (unsigned int) button, 0, 0); flush(); }

    // Types plain characters (letters, digits, space) as key presses.
    void type (const juce::String& text)
    {
        for (auto character : text)
        {
            const auto name = character == ' ' ? juce::String ("space") : juce::String::charToString (character);
            const auto code = keysymToKeycode (display, stringToKeysym (name.toRawUTF8()));

            if (code == 0)
                continue;

            fakeKey (display, code, 1, 0);
            fakeKey (display, code, 0, 0);
        }

        flush();
    }

private:
    // The server has every event before we return.
    void flush() { sync (display, 0); }

    using Display = void;
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using Sync = int (*) (Display*, int);
    using StringToKeysym = unsigned long (*) (const char*);
    using KeysymToKeycode = unsigned char (*) (Display*, unsigned long);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (Display*, unsigned int, int, unsigned long);
    using FakeKey = int (*) (Display*, unsigned int, int, unsigned long);

    void* xlib = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;

    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XTestInput)
};
} // namespace guitest
