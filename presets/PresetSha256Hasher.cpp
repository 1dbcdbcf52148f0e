#include "presets/PresetSha256Hasher.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String toHex (const juce::SHA256& sha)
{
    static constexpr char digits[] = "0123456789abcdef";
    const auto raw = sha.getRawData();
    const auto* bytes = static_cast<const juce::uint8*> (raw.getData());

    juce::String result;
    result.preallocateBytes (raw.getSize() * 2);

    for (size_t i = 0; i < raw.getSize(); ++i)
    {
        result << digits[bytes[i] >> 4];
        result << digits[bytes[i] & 0x0f];
    }

    return result;
}
juce::String hashOfNothing()
{
    const char none = 0;
    return toHex (juce::SHA256 (&none, 0));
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

    return toHex (juce::SHA256 (in));
}

juce::String Preset::Sha256Hasher::hashState (const juce::var& state) const
{
    const auto text = canonicalStateText (state);
    return toHex (juce::SHA256 (text.getData(), text.getSize()));
}
