#pragma once

#include <juce_core/juce_core.h>

// A file of the preset browser's own in a folder that may hold one of that
// name already: "Name.ext", then "Name-1.ext", "Name-2.ext" and so on, the
// first free one created empty on the way, in one step each, so another
// instance doing the same at the same time gets the next number rather
// than the same file. An invalid file when no name could be claimed (the
// folder cannot be written).
juce::File claimNumberedFile (const juce::File& folder, const juce::File& source);
