// A stand-in for libvq with just enough of its C interface for the loader's
// tests. One source, built into several small libraries whose compile
// definitions choose the behaviour:
//   VQTEST_RANGE_MIN / VQTEST_RANGE_MAX  the reported ABI range (2..4)
//   VQTEST_NO_RANGE                      GetVqAbiVersionRange is not exported
//   VQTEST_RANGE_THROWS                  GetVqAbiVersionRange throws
//   VQTEST_CREATE_THROWS                 CreateApi throws
//   VQTEST_RELEASE_THROWS                ReleaseApi throws (after counting)
//
// When the environment names a file in VQTEST_LOAD_LOG, every load of the
// library appends the path it was loaded from, so a test can see which
// files the loader opened and in what order.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef VQTEST_RANGE_MIN
 #define VQTEST_RANGE_MIN 2
#endif

#ifndef VQTEST_RANGE_MAX
 #define VQTEST_RANGE_MAX 4
#endif

#define VQTEST_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
struct FakeApi
{
    int abiVersion;
};

int created = 0;
int released = 0;
int releasedNull = 0;
int lastAbiVersion = -1;
int lastConfigWasNull = -1;

__attribute__ ((constructor)) void logLoad()
{
    const char* logPath = std::getenv ("VQTEST_LOAD_LOG");

    if (logPath == nullptr || *logPath == 0)
        return;

    Dl_info info {};

    if (dladdr ((void*) &logLoad, &info) == 0 || info.dli_fname == nullptr)
        return;

    if (FILE* log = std::fopen (logPath, "a"))
    {
        std::fprintf (log, "%s\n", info.dli_fname);
        std::fclose (log);
    }
}
} // namespace

#ifndef VQTEST_NO_RANGE
VQTEST_EXPORT void GetVqAbiVersionRange (int* minOut, int* maxOut)
{
   #ifdef VQTEST_RANGE_THROWS
    throw std::runtime_error ("range unavailable");
   #endif

    if (minOut != nullptr)
        *minOut = VQTEST_RANGE_MIN;

    if (maxOut != nullptr)
        *maxOut = VQTEST_RANGE_MAX;
}
#endif

VQTEST_EXPORT void* CreateApi (const void* config, int abiVersion)
{
    lastAbiVersion = abiVersion;
    lastConfigWasNull = config == nullptr ? 1 : 0;

   #ifdef VQTEST_CREATE_THROWS
    throw std::runtime_error ("cannot create");
   #endif

    if (abiVersion < 2 || abiVersion > 4)
        return nullptr;

    ++created;
    return new FakeApi { abiVersion };
}

VQTEST_EXPORT void ReleaseApi (void* api)
{
    if (api == nullptr)
        ++releasedNull;
    else
        ++released;

    delete static_cast<FakeApi*> (api);

   #ifdef VQTEST_RELEASE_THROWS
    throw std::runtime_error ("cannot release");
   #endif
}

// Test-only: what the library has been asked to do so far.
VQTEST_EXPORT void VqTestGetCounters (int* createdOut, int* releasedOut, int* releasedNullOut,
                                      int* lastAbiVersionOut, int* lastConfigWasNullOut)
{
    *createdOut = created;
    *releasedOut = released;
    *releasedNullOut = releasedNull;
    *lastAbiVersionOut = lastAbiVersion;
    *lastConfigWasNullOut = lastConfigWasNull;
}
