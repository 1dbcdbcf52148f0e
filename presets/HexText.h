#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Lower-case hexadecimal, as the preset identities and the tree hash are
// written into preset caches and favourites files. Both spellings are part of
// those files, so neither may change.
namespace HexText
{
// A number without leading zeros ("0" for zero): the XXH3 hashes.
juce::String ofNumber (std::uint64_t value);

// Two digits per byte, in order: the SHA-256 digests.
juce::String ofBytes (const void* data, size_t size);
} // namespace HexText
