/*
 * Computes folder paths by appending fixed names and a product's name to a few base folders,
 * without creating anything on disk. A base folder is its override when one is set, else the
 * system's, and paths are worked out afresh on each call, so a new override shows in later calls
 * but not in File values already handed out. One mutex guards the three overrides.
 */
#include "platform/ProductFolders.h"

#include <mutex>

namespace
{
constexpr const char* companyFolderName = "Corvell Audio";

std::mutex& overrideMutex()
{
    // Function-local statics are built on first use, so these accessors also work while other
    // files' globals are still being constructed.
    static std::mutex mutex;
    return mutex;
}

juce::File& musicFolderOverride()
{
    static juce::File folder;
    return folder;
}

juce::File& systemSupportFolderOverride()
{
    static juce::File folder;
    return folder;
}

juce::File& systemRootOverride()
{
    static juce::File folder;
    return folder;
}

// A folder of the system, under the replaced root when there is one.
juce::File systemFolder (const char* path)
{
    {
        const std::lock_guard<std::mutex> guard (overrideMutex());

        // An empty File stands for no override.
        if (systemRootOverride() != juce::File())
            return systemRootOverride().getChildFile (path);
    }

    // The path has to be relative: getChildFile returns an absolute path as it is, which would
    // step out of a replaced root.
    return juce::File ("/").getChildFile (path);
}
} // namespace

namespace ProductFolders
{
juce::File getMusicFolder()
{
    {
        const std::lock_guard<std::mutex> guard (overrideMutex());

        if (musicFolderOverride() != juce::File())
            return musicFolderOverride();
    }

    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File getSystemSupportFolder()
{
    {
        const std::lock_guard<std::mutex> guard (overrideMutex());

        if (systemSupportFolderOverride() != juce::File())
            return systemSupportFolderOverride();
    }

    // The guard above must be released by now, because systemFolder locks the same mutex and a
    // std::mutex cannot be locked twice by one thread. With the root replaced by /tmp/r this gives
    // /tmp/r/usr/local/share.
    return systemFolder ("usr/local/share");
}

juce::File getSystemLibraryFolder()
{
    return systemFolder ("usr/local/lib");
}

void setMusicFolderOverride (const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (overrideMutex());
    musicFolderOverride() = folder;
}

void setSystemSupportFolderOverride (const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (overrideMutex());
    systemSupportFolderOverride() = folder;
}

void setSystemRootOverride (const juce::File& root)
{
    const std::lock_guard<std::mutex> guard (overrideMutex());
    systemRootOverride() = root;
}

juce::File getProductFolder (const juce::String& productName)
{
    return getCompanyFolder().getChildFile (productName);
}

juce::File getSettingsFile (const juce::String& productName)
{
    return getProductFolder (productName).getChildFile (".properties");
}

juce::File getPresetRoot (const juce::String& productName)
{
    return getProductFolder (productName).getChildFile ("Presets");
}

juce::File getFactoryContentFolder (const juce::String& productName)
{
    return getSystemSupportFolder().getChildFile (companyFolderName).getChildFile (productName);
}
} // namespace ProductFolders

juce::File getCompanyFolder()
{
    return ProductFolders::getMusicFolder().getChildFile (companyFolderName);
}
