/*
 * Couples an eventfd to a flag so that a burst of rings costs one write and leads to one run of
 * the handler.
 */
#include "platform/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

WakeSignal::WakeSignal (std::function<void()> onWakeToUse)
    : onWake (std::move (onWakeToUse)),
      descriptor (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC),
                  [this] (int fd)
                  {
                      std::uint64_t count = 0;
                      // Drained before the flag is cleared: in the other order, a ring in between
                      // could lose its count here and leave pending set, silencing later rings.
                      [[maybe_unused]] auto readBytes = ::read (fd, &count, sizeof (count));

                      // An exchange, so that what a ring published before it
                      // is seen by the handler.
                      pending.exchange (false, std::memory_order_acq_rel);
                      onWake();
                  })
{
}

void WakeSignal::ring() noexcept
{
    const int fd = descriptor.get();

    if (fd < 0 || pending.exchange (true, std::memory_order_acq_rel))
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write (fd, &one, sizeof (one));
}
