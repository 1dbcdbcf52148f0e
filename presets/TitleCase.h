#pragma once

#include <juce_core/juce_core.h>

// Category, subcategory and tag texts are kept in title case so that the
// browser groups "rock", "ROCK" and "Rock" together. Every word (split at
// single spaces, a double-quoted stretch counting as one word) becomes its
// first character in upper case and the rest in lower case; every space of
// the input is kept, runs and ends included.
juce::String toTitleCase (const juce::String& text);
