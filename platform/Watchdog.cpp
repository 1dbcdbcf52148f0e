/*
 * Runs a thread that sleeps until the time is up or the destructor sets a flag under the mutex and
 * wakes it.
 */
#include "platform/Watchdog.h"

#include <chrono>
#include <system_error>

Watchdog::Watchdog (int milliseconds, std::function<void()> onExpiry)
{
    try
    {
        worker = std::thread ([this, milliseconds, action = std::move (onExpiry)]
        {
            std::unique_lock<std::mutex> lock (mutex);

            // The predicate also covers a destructor that got in before the wait began; false
            // means time ran out.
            if (! wake.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return finished; }))
                action();
        });
    }
    catch (const std::system_error&)
    {
        // Without a thread the request only has libcurl's own limits.
    }
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
    }

    wake.notify_all();

    if (worker.joinable())
        worker.join();
}
