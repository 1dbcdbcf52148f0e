#pragma once

#include <juce_graphics/juce_graphics.h>

// The picture a bank folder shows on its tile: its "artwork.png", else its
// "artwork.jpg". A bank folder may hold anything, so a missing, oversized or
// damaged picture gives a null image, never a crash or a huge allocation.
namespace BankArtwork
{
juce::Image load (const juce::File& bankFolder);
} // namespace BankArtwork
