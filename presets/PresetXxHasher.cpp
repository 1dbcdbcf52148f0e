#include "presets/PresetXxHasher.h"

#include "presets/HexText.h"
#include "platform/RegularFile.h"

#include <xxhash.h>

#include <memory>

namespace
{
struct StateDeleter
{
    void operator() (XXH3_state_t* state) const noexcept { XXH3_freeState (state); }
};
} // namespace

juce::String Preset::XxHasher::hashFile (const juce::File& file) const
{
    // A missing file, a folder or anything else that is no regular file (a
    // named pipe would block the reader) hashes as no bytes.
    RegularFile in (file);
    std::unique_ptr<XXH3_state_t, StateDeleter> state (XXH3_createState());

    if (! in.isOpen() || state == nullptr || XXH3_64bits_reset (state.get()) == XXH_ERROR)
        return HexText::ofNumber (XXH3_64bits (nullptr, 0));

    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto numRead = in.read (buffer.get(), 65536);

        if (numRead <= 0)
            break;

        XXH3_64bits_update (state.get(), buffer.get(), (size_t) numRead);
    }

    return HexText::ofNumber (XXH3_64bits_digest (state.get()));
}

juce::String Preset::XxHasher::hashState (const juce::var& state) const
{
    const auto text = canonicalStateText (state);
    return HexText::ofNumber (XXH3_64bits (text.getData(), text.getSize()));
}
