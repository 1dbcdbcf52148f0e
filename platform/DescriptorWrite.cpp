/*
 * Calls write until no bytes remain; a size of zero succeeds without a call.
 */
#include "platform/DescriptorWrite.h"

#include <cerrno>
#include <unistd.h>

bool writeAllToDescriptor (int descriptor, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        // A zero return fails too, since retrying it could loop forever.
        if (written <= 0)
            return false;

        data += written;
        size -= (std::size_t) written;
    }

    return true;
}
