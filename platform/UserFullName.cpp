#include "platform/UserFullName.h"

#include <mutex>
#include <new>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex fullNameSourceMutex;

// Never destroyed: a holder torn down at exit (a test fixture kept in a
// static) may still restore its source after this file's statics are gone.
// Made in this file's own storage, not on the heap: a host that unloads the
// plug-in takes the storage with the library, where a heap copy would be
// left behind at every unload.
UserFullName::Source& currentFullNameSource()
{
    alignas (UserFullName::Source) static unsigned char storage[sizeof (UserFullName::Source)];
    static auto* source = new (storage) UserFullName::Source();
    return *source;
}
} // namespace

juce::String UserFullName::get()
{
    Source source;

    {
        const std::lock_guard<std::mutex> lock (fullNameSourceMutex);
        source = currentFullNameSource();
    }

    return source ? source() : readFromAccount();
}

UserFullName::Source UserFullName::setSource (Source replacement)
{
    const std::lock_guard<std::mutex> lock (fullNameSourceMutex);
    auto previous = std::move (currentFullNameSource());
    currentFullNameSource() = std::move (replacement);
    return previous;
}

juce::String UserFullName::fromGecos (const char* gecos)
{
    if (gecos == nullptr)
        return {};

    const auto field = juce::String::fromUTF8 (gecos);
    return field.upToFirstOccurrenceOf (",", false, false).trim();
}

juce::String UserFullName::readFromAccount()
{
    long size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((size_t) (size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;

    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};

    return fromGecos (found->pw_gecos);
}
