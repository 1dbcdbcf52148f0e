#include "platform/ProductFolders.h"

#include <mutex>

namespace
{
constexpr const char* companyFolderName = "Corvell Audio";

std::mutex& overrideMutex()
{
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

    return juce::File ("/usr/local/share");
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
