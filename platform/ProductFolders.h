#pragma once

#include <juce_core/juce_core.h>

// Where the maker's products keep their files, computed in one place. The
// user's Music folder and the system's shared data folder can be replaced
// (tests point them at a temporary folder), so nothing else decides a path.
namespace ProductFolders
{
// The user's Music folder (the XDG music folder, else ~/Music), unless
// replaced.
juce::File getMusicFolder();

// The system's shared data folder for factory content (/usr/local/share on
// Linux), unless replaced.
juce::File getSystemSupportFolder();

// The system's folder of shared libraries that products load at run time
// (/usr/local/lib on Linux): where libvq is installed.
juce::File getSystemLibraryFolder();

// Replace the folders above; an empty File goes back to the system's folder.
// Meant for tests and set before anything computes a folder.
void setMusicFolderOverride (const juce::File& folder);
void setSystemSupportFolderOverride (const juce::File& folder);

// The root under which the system's folders above are found: "/", unless
// replaced. A test process puts a private root in its place, so that
// nothing installed on the machine is read, even by code that resets one
// of the overrides above.
void setSystemRootOverride (const juce::File& root);

// Music folder / "Corvell Audio" / productName.
juce::File getProductFolder (const juce::String& productName);

// The product folder's ".properties".
juce::File getSettingsFile (const juce::String& productName);

// The product folder's "Presets".
juce::File getPresetRoot (const juce::String& productName);

// System support folder / "Corvell Audio" / productName.
juce::File getFactoryContentFolder (const juce::String& productName);
} // namespace ProductFolders

// Music folder / "Corvell Audio". Not created here.
juce::File getCompanyFolder();
