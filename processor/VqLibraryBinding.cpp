/*
 * Finds the vq shared library in a folder at run time, opens it with dlopen and hands out API
 * objects made by it. File names give the candidates and their order, but a library is accepted
 * only if the ABI range it reports covers vqAbiVersion. The first accepted handle is kept in the
 * binding under handleLock, and later symbol lookups go through it. An object from createApi
 * returns to the library's release function when its last shared_ptr goes. The free functions at
 * the end work on the installed folder, mostly through one binding shared by the process.
 */
#include "processor/VqLibraryBinding.h"

#include "platform/ProductFolders.h"

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

#include <cxxabi.h>
#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace
{
#if defined(__APPLE__)
// Here the version sits between prefix and suffix; in the other branch the suffix is empty and the
// version ends the name.
constexpr const char* versionedPrefix = "libvq.";
constexpr const char* versionedSuffix = ".dylib";
constexpr const char* unversionedName = "libvq.dylib";
#else
constexpr const char* versionedPrefix = "libvq.so.";
constexpr const char* versionedSuffix = "";
constexpr const char* unversionedName = "libvq.so";
#endif

constexpr const char* rangeFunctionName  = "GetVqAbiVersionRange";
constexpr const char* createFunctionName = "CreateApi";
constexpr const char* releaseFunctionName = "ReleaseApi";

using RangeFunction   = void (*) (int*, int*);
using CreateFunction  = vq::Api* (*) (const void*, int);
using ReleaseFunction = void (*) (vq::Api*);

// Nothing checks the cast: Function must match the signature the library really exports under that
// name.
template <typename Function>
Function asFunction (void* address)
{
    return reinterpret_cast<Function> (address);
}

// Calls the library's range function. An exception from it (the library is
// foreign code) means the range is unknown; thread cancellation is passed on.
bool queryAbiRange (void* rangeFunction, int& minVersion, int& maxVersion)
{
    // A library that writes neither value thus reports 0 to 0 rather than leftovers of the caller.
    minVersion = 0;
    maxVersion = 0;

    try
    {
        asFunction<RangeFunction> (rangeFunction) (&minVersion, &maxVersion);
        return true;
    }
    catch (abi::__forced_unwind&)
    {
        // Has to stand before the catch-all: glibc ends the process when a cancellation unwind is
        // caught and not rethrown.
        throw;
    }
    catch (...)
    {
        return false;
    }
}

// The folder goes into a glob pattern: its own characters must match
// literally, whatever they are.
juce::String escapeForGlob (const juce::String& text)
{
    juce::String escaped;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // A lone ']' is literal to glob, so "/opt/a[1]" needs just one escape and becomes
        // "/opt/a\[1]".
        if (c == '\\' || c == '*' || c == '?' || c == '[')
            escaped << '\\';

        escaped << juce::String::charToString (c);
    }

    return escaped;
}

juce::String childPath (const juce::File& folder, const char* name)
{
    return folder.getFullPathName() + "/" + name;
}
} // namespace

juce::File getInstalledVqLibraryFolder()
{
    return ProductFolders::getSystemLibraryFolder();
}

std::optional<std::uint32_t> parseVqLibraryFileVersion (const juce::String& fileName)
{
    const juce::String prefix (versionedPrefix), suffix (versionedSuffix);

    // At least one character must remain for the version. The length test also stops prefix and
    // suffix from sharing characters: "libvq.dylib" has 11, fewer than the 12 of "libvq." plus
    // ".dylib", though it starts and ends with them.
    if (fileName.length() <= prefix.length() + suffix.length()
        || ! fileName.startsWith (prefix)
        || ! fileName.endsWith (suffix))
        return std::nullopt;

    const auto digits = fileName.substring (prefix.length(), fileName.length() - suffix.length());
    // Wider than the result, and checked after each digit, so the multiplication by ten cannot
    // overflow before the limit is noticed.
    std::uint64_t value = 0;

    for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p < '0' || *p > '9')
            return std::nullopt;

        value = value * 10 + (std::uint64_t) (*p - '0');

        // "libvq.so.4294967300" must not wrap round to 4.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }

    return (std::uint32_t) value;
}

std::vector<VqLibraryCandidate> findVersionedVqLibraries (const juce::File& folder)
{
    std::vector<VqLibraryCandidate> found;

    const auto pattern = escapeForGlob (folder.getFullPathName()) + "/" + versionedPrefix + "*" + versionedSuffix;
    glob_t matches {};

    // Flags of 0 keep the backslash an escape character, which escapeForGlob relies on. No match
    // is a non-zero result and leaves the list empty.
    if (::glob (pattern.toRawUTF8(), 0, nullptr, &matches) == 0)
    {
        for (size_t i = 0; i < matches.gl_pathc; ++i)
        {
            const auto path = juce::String::fromUTF8 (matches.gl_pathv[i]);

            // The pattern's '*' also lets through names such as "libvq.so.5.1"; the parser drops
            // them because of the dot.
            if (const auto version = parseVqLibraryFileVersion (path.fromLastOccurrenceOf ("/", false, false)))
                found.push_back ({ *version, path });
        }
    }

    ::globfree (&matches);
    return found;
}

juce::StringArray getVqLibraryTrialOrder (const juce::File& folder)
{
    auto candidates = findVersionedVqLibraries (folder);

    // A file numbered above our ABI version is not even opened, whatever range it might report.
    candidates.erase (std::remove_if (candidates.begin(), candidates.end(),
                                      [] (const VqLibraryCandidate& c) { return c.version > vqAbiVersion; }),
                      candidates.end());

    // Newest first, by number: glob's order is textual and may put 10 before 9. If vqAbiVersion
    // were 5, files 3, 7 and 5 would be tried as 5, 3 and then the unversioned name.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const VqLibraryCandidate& a, const VqLibraryCandidate& b) { return a.version > b.version; });

    juce::StringArray paths;

    for (const auto& candidate : candidates)
        paths.add (candidate.path);

    // Added without looking whether it exists; if it does not, dlopen fails and the search ends
    // there.
    paths.add (childPath (folder, unversionedName));
    return paths;
}

bool isVqAbiRangeCompatible (int minVersion, int maxVersion)
{
    // Both ends are inclusive: for an ABI version of 5, the ranges 3 to 5 and 5 to 8 pass, while 1
    // to 4 and 6 to 8 fail.
    return (std::uint32_t) minVersion <= vqAbiVersion && (std::uint32_t) maxVersion >= vqAbiVersion;
}

void* openCompatibleVqLibrary (const juce::File& folder)
{
    for (const auto& path : getVqLibraryTrialOrder (folder))
    {
        // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call;
        // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
        auto* library = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            continue;

        int minVersion = 0, maxVersion = 0;

        // A match returns with the library still open, so the handle passes to the caller; a
        // missing function, an exception or a wrong range falls through to dlclose and the next
        // path.
        if (auto* rangeFunction = ::dlsym (library, rangeFunctionName))
            if (queryAbiRange (rangeFunction, minVersion, maxVersion) && isVqAbiRangeCompatible (minVersion, maxVersion))
                return library;

        ::dlclose (library);
    }

    return nullptr;
}

//==============================================================================
VqLibraryBinding::VqLibraryBinding (const juce::File& folderToSearch)
    : folder (folderToSearch)
{
}

void* VqLibraryBinding::resolveSymbol (const char* name)
{
    void* library = nullptr;

    {
        // Hosts may construct instances on several threads at once; only one
        // of them searches. A failed search leaves nothing behind, so a
        // library installed while the host runs is found by the next one.
        const std::lock_guard<std::mutex> lock (handleLock);

        if (handle == nullptr)
            handle = openCompatibleVqLibrary (folder);

        library = handle;
    }

    // Null means either that no library was accepted or that the accepted one lacks the symbol.
    return library != nullptr ? ::dlsym (library, name) : nullptr;
}

int VqLibraryBinding::getLoadStatus()
{
    // Any versioned file counts as installed, even one too new to be tried, so a folder holding
    // just such a file gives notUsable rather than notInstalled.
    if (findVersionedVqLibraries (folder).empty()
        && ::access (childPath (folder, unversionedName).toRawUTF8(), F_OK) != 0)
        return notInstalled;

    auto* rangeFunction = resolveSymbol (rangeFunctionName);

    if (rangeFunction == nullptr)
        return notUsable;

    int minVersion = 0, maxVersion = 0;

    if (! queryAbiRange (rangeFunction, minVersion, maxVersion))
        return notUsable;

    return isVqAbiRangeCompatible (minVersion, maxVersion) ? loaded : notUsable;
}

vq::Api* VqLibraryBinding::createApiObject()
{
    // Callers get null for every failure short of a cancellation: no usable library, no create
    // function, or an exception from it.
    if (getLoadStatus() != loaded)
        return nullptr;

    auto* createFunction = resolveSymbol (createFunctionName);

    if (createFunction == nullptr)
        return nullptr;

    try
    {
        // No configuration: the library's own endpoints and settings.
        return asFunction<CreateFunction> (createFunction) (nullptr, (int) vqAbiVersion);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        return nullptr;
    }
}

void VqLibraryBinding::releaseApi (vq::Api* api)
{
    // Also called with null: the library ignores it, and every owner made
    // by createApi ends here exactly once.
    auto* releaseFunction = resolveSymbol (releaseFunctionName);

    if (releaseFunction == nullptr)
        return;

    // This runs as a shared_ptr deleter, where an ordinary exception from the library must not
    // reach whoever drops the last owner.
    try
    {
        asFunction<ReleaseFunction> (releaseFunction) (api);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
    }
}

std::shared_ptr<vq::Api> VqLibraryBinding::createApi()
{
    // A shared_ptr built from null with a deleter still calls it, hence the null releases. The
    // deleter captures this, so the binding must outlive every pointer it hands out.
    return std::shared_ptr<vq::Api> (createApiObject(), [this] (vq::Api* api) { releaseApi (api); });
}

VqLibraryBinding& VqLibraryBinding::getInstalled()
{
    // Never destroyed: a processor that outlives static destruction still
    // hands its object back.
    static auto* installed = []
    {
        // Built on the first call; the language makes other threads wait for a function-local
        // static's initialisation, so one binding results.
        auto* binding = new VqLibraryBinding (getInstalledVqLibraryFolder());
       #if defined (__SANITIZE_ADDRESS__)
        // Kept for the process on purpose; once a host unloads the plug-in
        // nothing the leak checker can see points at it any more.
        __lsan_ignore_object (binding);
       #endif
        return binding;
    }();

    return *installed;
}

//==============================================================================
std::vector<VqLibraryCandidate> findVersionedVqLibraries()
{
    // Reads the folder alone: no library is opened and the shared binding is not touched.
    return findVersionedVqLibraries (getInstalledVqLibraryFolder());
}

void* resolveVqSymbol (const char* name)
{
    return VqLibraryBinding::getInstalled().resolveSymbol (name);
}

int getVqLibraryStatus()
{
    return VqLibraryBinding::getInstalled().getLoadStatus();
}

void releaseVqApi (vq::Api* api)
{
    // The object goes to the installed library's release function, so it must have been created by
    // that library.
    VqLibraryBinding::getInstalled().releaseApi (api);
}

std::shared_ptr<vq::Api> createVqApi()
{
    return VqLibraryBinding::getInstalled().createApi();
}
