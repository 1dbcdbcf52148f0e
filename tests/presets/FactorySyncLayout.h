#pragma once

#include "presets/FactorySync.h"

#include <juce_core/juce_core.h>

namespace syncfixture
{
inline constexpr const char* productName = "Zestrel";

// The folders one sync scenario uses, all below one base folder, so that
// the test and its helper process see the same places.
struct Layout
{
    explicit Layout (const juce::File& baseFolder) : base (baseFolder) {}

    juce::File base;
    juce::File staging = base.getChildFile ("share/Corvell Audio/Zestrel");
    juce::File docs = base.getChildFile ("Music/Corvell Audio/Zestrel");
    juce::File root = docs.getChildFile ("Presets");
    juce::File locks = base.getChildFile ("locks");
    juce::File fallback = base.getChildFile ("fallback");

    FactorySyncContext makeContext (int lockTimeoutMs = 10000) const
    {
        FactorySyncContext context;
        context.presetRoot = root;
        context.docsFolder = docs;
        context.productName = productName;
        context.stagingFolder = staging;
        context.lockFolder = locks;
        context.reportFallbackFolder = fallback;
        context.lockTimeoutMs = lockTimeoutMs;
        return context;
    }
};
} // namespace syncfixture
