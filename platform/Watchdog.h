#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Calls its action once the time is up unless it is destroyed first. A
// request that trickles its headers or its body keeps libcurl's own
// low-speed limit happy for ever, and JUCE offers no overall time-out, so
// the only way to bound an exchange is to cancel it from outside.
//
// The action runs on the watchdog's own thread; the destructor waits for it
// to finish, so whatever the action touches must outlive the watchdog.
class Watchdog
{
public:
    Watchdog (int milliseconds, std::function<void()> onExpiry);
    ~Watchdog();

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread worker;
};
