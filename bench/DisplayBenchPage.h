#pragma once

// What the display benchmarks share: a parameter maker and the page's
// context without a timer source (each benchmark drives its displays
// itself) and without a window, on a primary display of scale 1.

#include "platform/DisplayScale.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "tests/presets/PresetStoreFixture.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"

#include <memory>

namespace benchpage
{
inline std::unique_ptr<CorvellParameterFloat> floatParameter (const char* id, float minimum, float maximum, float value,
                                                              float skew = 1.0f)
{
    return std::make_unique<CorvellParameterFloat> (juce::ParameterID (id, 1), id, minimum, maximum, value, "", skew);
}

struct Page
{
    explicit Page (float scale = 1.0f)
    {
        presettest::initialiseJuceOnce();
        DisplayScale::setPrimaryScaleSource ([] { return std::optional<double> (1.0); });

        uiScale->value = scale;
        context.showMeters = showMeters.get();
        context.meterBrightness = brightness.get();
        context.uiScale = uiScale.get();
        lnf = std::make_unique<CorvellLookAndFeel> (uiScale.get());
    }

    std::unique_ptr<CorvellParameterBool> showMeters = std::make_unique<CorvellParameterBool> (juce::ParameterID ("showmeters", 1), "showmeters", true);
    std::unique_ptr<CorvellParameterFloat> brightness = floatParameter ("meterbrightness", 0, 100, 100);
    std::unique_ptr<CorvellParameterFloat> uiScale = floatParameter ("uiscale", 0.5f, 4, 1);
    GUIContext context;
    std::unique_ptr<CorvellLookAndFeel> lnf;
};
} // namespace benchpage
