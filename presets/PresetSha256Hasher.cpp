#include "presets/PresetSha256Hasher.h"

#include "presets/HexText.h"
#include "platform/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String digestText (const juce::SHA256& sha)
{
    const auto raw = sha.getRawData();
    return HexText::ofBytes (raw.getData(), raw.getSize());
}

// The open file read front to back, as SHA256 reads a stream.
class RegularFileStream : public juce::InputStream
{
public:
    explicit RegularFileStream (RegularFile& fileToRead) : file (fileToRead) {}

    juce::int64 getTotalLength() override { return file.getSize(); }
    bool isExhausted() override { return exhausted; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    int read (void* destination, int maxBytes) override
    {
        const auto count = file.read (destination, (size_t) juce::jmax (0, maxBytes));

        if (count <= 0)
        {
            exhausted = true;
            return 0;
        }

        position += count;
        return (int) count;
    }

private:
    RegularFile& file;
    juce::int64 position = 0;
    bool exhausted = false;
};

juce::String hashOfNothing()
{
    const char none = 0;
    return digestText (juce::SHA256 (&none, 0));
}
} // namespace

juce::String Preset::Sha256Hasher::hashFile (const juce::File& file) const
{
    // A missing file, a folder or anything else that is no regular file (a
    // named pipe would block the reader) hashes as no bytes.
    RegularFile in (file);

    if (! in.isOpen())
        return hashOfNothing();

    RegularFileStream stream (in);
    return digestText (juce::SHA256 (stream));
}

juce::String Preset::Sha256Hasher::hashState (const juce::var& state) const
{
    const auto text = canonicalStateText (state);
    return digestText (juce::SHA256 (text.getData(), text.getSize()));
}
