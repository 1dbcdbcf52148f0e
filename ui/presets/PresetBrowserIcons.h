#pragma once

#include <juce_graphics/juce_graphics.h>

// The preset browser's icon shapes, shared by the search bar, the library
// page and the save page. Path buttons fit them into their bounds, so only
// their proportions matter.

// Three bars one above the other.
juce::Path createBankIcon();

// A two-by-two grid of squares.
juce::Path createCategoryIcon();

// A head over rounded shoulders, in the box from -1 to 1.
juce::Path createPersonIcon();

// A price tag with a round hole, in the box from -1 to 1. Even-odd winding,
// so the hole stays open when the shape is filled.
juce::Path createTagIcon();

// Three slider rails with their knobs.
juce::Path createSlidersIcon();

// The magnifier of the search field.
juce::Path createSearchIcon();

// The favourite mark.
juce::Path createHeartIcon();
