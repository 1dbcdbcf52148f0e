#include "ui/controls/EmbeddedFonts.h"

#include "platform/DisplayScale.h"

#include <CorvellFontData.h>

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
// Owns the process-wide cache. JUCE deletes it when it shuts down (in a
// plug-in: when the last instance goes), after every editor and its
// look-and-feel are gone, and while FreeType is still there.
class SharedFonts : private juce::DeletedAtShutdown
{
public:
    ~SharedFonts() override { instance = nullptr; }

    static SharedFonts& get()
    {
        if (instance == nullptr)
            instance = new SharedFonts();

        return *instance;
    }

    EmbeddedFonts fonts;

private:
    static inline SharedFonts* instance = nullptr;
};

} // namespace

EmbeddedFonts::EmbeddedFonts() = default;
EmbeddedFonts::~EmbeddedFonts() = default;

EmbeddedFonts& EmbeddedFonts::shared()
{
    return SharedFonts::get().fonts;
}

void EmbeddedFonts::loadEditorFonts()
{
    if (latoRegularFont == nullptr)
        latoRegularFont = createFont (CorvellFontData::LatoRegular_ttf, CorvellFontData::LatoRegular_ttfSize);

    if (latoBoldFont == nullptr)
        latoBoldFont = createFont (CorvellFontData::LatoBold_ttf, CorvellFontData::LatoBold_ttfSize);

    if (latoHairlineFont == nullptr)
        latoHairlineFont = createFont (CorvellFontData::LatoHairline_ttf, CorvellFontData::LatoHairline_ttfSize);

    if (quorralFont == nullptr)
    {
        const auto build = chooseQuorralBuild (DisplayScale::primaryScale());
        quorralFont = createQuorralFont (build);
        quorralBuild = build;
    }
}

void EmbeddedFonts::loadValueFont()
{
    if (valueFont == nullptr)
        valueFont = createQuorralFont (valueFontBuild);
}

EmbeddedFonts::QuorralBuild EmbeddedFonts::chooseQuorralBuild (std::optional<double> primaryScale)
{
    if (primaryScale.has_value() && std::trunc (*primaryScale) >= 2.0)
        return QuorralBuild::highDensity;

    return QuorralBuild::standard;
}

bool EmbeddedFonts::isQuorralName (const juce::String& typefaceName) const
{
    if (typefaceName == quorralName || typefaceName == quorralAlias)
        return true;

    for (const auto* font : { quorralFont.get(), valueFont.get() })
        if (font != nullptr && typefaceName == font->getTypefaceName())
            return true;

    return false;
}

std::unique_ptr<juce::Font> EmbeddedFonts::createFont (const void* data, int size)
{
    ++typefacesCreated;
    return std::make_unique<juce::Font> (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}

// Both Quorral builds are one display face here (DejaVu Sans Mono stands in
// for it); the build is still chosen and recorded, so the rule that picks it
// holds as it is when a second file arrives.
std::unique_ptr<juce::Font> EmbeddedFonts::createQuorralFont ([[maybe_unused]] QuorralBuild build)
{
    return createFont (CorvellFontData::DejaVuSansMono_ttf, CorvellFontData::DejaVuSansMono_ttfSize);
}
