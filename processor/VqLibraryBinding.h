#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vq
{
class Api;
}

// libvq is never linked: the plug-in looks for it at run time, accepts the
// newest file whose ABI range holds ours, and binds its C entry points by
// name. Without a compatible library the plug-in simply runs without it.
//
// The search and the acceptance rule below work on any folder; the process
// keeps one binding of the installed library (VqLibraryBinding::getInstalled
// and the free functions at the end), which the processors share.

// One versioned library file found in a folder.
struct VqLibraryCandidate
{
    std::uint32_t version = 0;
    juce::String path;
};

// The ABI version this plug-in speaks.
inline constexpr std::uint32_t vqAbiVersion = 4;

// Where the installed library lives.
juce::File getInstalledVqLibraryFolder();

// The number N of a versioned library file name ("libvq.so.<N>" here,
// "libvq.<N>.dylib" on macOS): only decimal digits, and the number must fit
// in 32 bits. Anything else is not a candidate.
std::optional<std::uint32_t> parseVqLibraryFileVersion (const juce::String& fileName);

// The versioned files of a folder, in the order the file search returns
// them. An error of the search gives an empty list.
std::vector<VqLibraryCandidate> findVersionedVqLibraries (const juce::File& folder);

// The files tried, in order: versioned ones no newer than our ABI version,
// newest first, then the unversioned file.
juce::StringArray getVqLibraryTrialOrder (const juce::File& folder);

// A library is compatible when its range holds our ABI version, both ends
// read as unsigned 32-bit numbers.
bool isVqAbiRangeCompatible (int minVersion, int maxVersion);

// Opens the first compatible library of the folder (RTLD_NOW | RTLD_LOCAL)
// and returns its handle, or null; every file tried and not accepted is
// closed again.
void* openCompatibleVqLibrary (const juce::File& folder);

// The library of one folder, opened on first use and kept open for good.
class VqLibraryBinding
{
public:
    enum Status
    {
        loaded       = 0,
        notInstalled = 1,
        notUsable    = 2
    };

    explicit VqLibraryBinding (const juce::File& folder);

    // Leaves an accepted library open: objects and code of it may still be
    // in use anywhere in the process.
    ~VqLibraryBinding() = default;

    // Looks the name up in the library, searching for one first while none
    // has been accepted. Null when no library is accepted or the name is not
    // exported.
    void* resolveSymbol (const char* name);

    // One of Status.
    int getLoadStatus();

    // Creates the library's API object (null when there is no usable library
    // or it declines) in an owner whose deleter hands it back through
    // releaseApi exactly once, null or not.
    std::shared_ptr<vq::Api> createApi();

    // The raw creation step of createApi.
    vq::Api* createApiObject();

    // Hands an object back to the library; exceptions from it are dropped.
    void releaseApi (vq::Api* api);

    // The process-wide binding of the installed library.
    static VqLibraryBinding& getInstalled();

private:
    const juce::File folder;
    std::mutex handleLock;
    void* handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VqLibraryBinding)
};

// The installed library, through the process-wide binding.
std::vector<VqLibraryCandidate> findVersionedVqLibraries();
void* resolveVqSymbol (const char* name);
int getVqLibraryStatus();
void releaseVqApi (vq::Api* api);

// The processor's API object: createApi of the process-wide binding, so it
// is created with a null configuration and our ABI version and handed back
// as releaseVqApi would.
std::shared_ptr<vq::Api> createVqApi();
