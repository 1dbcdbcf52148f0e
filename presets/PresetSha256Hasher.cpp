#include "presets/PresetSha256Hasher.h"

#include "presets/HexText.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String digestText (const juce::SHA256& sha)
{
    const auto raw = sha.getRawData();
    return HexText::ofBytes (raw.getData(), raw.getSize());
}

juce::String hashOfNothing()
{
    const char none = 0;
    return digestText (juce::SHA256 (&none, 0));
}
} // namespace

juce::String Preset::Sha256Hasher::hashFile (const juce::File& file) const
{
    // A missing file or a folder hashes as no bytes.
    if (! file.existsAsFile())
        return hashOfNothing();

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return hashOfNothing();

    return digestText (juce::SHA256 (in));
}

juce::String Preset::Sha256Hasher::hashState (const juce::var& state) const
{
    const auto text = canonicalStateText (state);
    return digestText (juce::SHA256 (text.getData(), text.getSize()));
}
