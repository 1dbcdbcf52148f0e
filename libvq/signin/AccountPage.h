#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// The user's account page on the maker's web site, a deployment setting
// fixed at build time; empty when the build names none.
juce::URL accountPageUrl();
} // namespace vq
