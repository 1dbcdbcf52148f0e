#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

// The typefaces the plug-in carries inside itself, each parsed once per
// process and shared by every editor and look-and-feel. The look-and-feels
// borrow the fonts (plain pointers); the process-wide instance outlives
// them and goes away with JUCE's own shutdown.
//
// The display face Quorral comes in two builds, a standard one and one drawn
// for high-density screens. Which one the editor uses is decided once, by
// the primary display's scale when the editor fonts are first loaded; value
// read-outs always use the high-density build.
class EmbeddedFonts
{
public:
    enum class QuorralBuild
    {
        standard,
        highDensity
    };

    // The names a font request may use for the display face. The embedded
    // substitute reports its own family name, which leads back here too, so
    // a label whose font came from this cache keeps the face.
    static constexpr const char* quorralName = "Quorral";
    static constexpr const char* quorralAlias = "Razazedu";

    EmbeddedFonts();
    ~EmbeddedFonts();

    // The instance every look-and-feel of the process uses.
    static EmbeddedFonts& shared();

    // Fills the Lato owners and the Quorral owner, each only when empty.
    void loadEditorFonts();

    // Fills the value font when empty.
    void loadValueFont();

    // The build a primary display of this scale calls for: the scale's whole
    // part at 2 or more gives the high-density build, anything else (or no
    // display at all) the standard one.
    static QuorralBuild chooseQuorralBuild (std::optional<double> primaryScale);

    // True for "Quorral", "Razazedu" and the family name the loaded display
    // face reports. Exact and case-sensitive.
    bool isQuorralName (const juce::String& typefaceName) const;

    std::unique_ptr<juce::Font> valueFont;
    std::unique_ptr<juce::Font> latoRegularFont;
    std::unique_ptr<juce::Font> latoBoldFont;
    std::unique_ptr<juce::Font> latoHairlineFont;
    std::unique_ptr<juce::Font> quorralFont;

    // Which build each Quorral owner was made from, once it is filled.
    std::optional<QuorralBuild> quorralBuild;
    static constexpr QuorralBuild valueFontBuild = QuorralBuild::highDensity;

    // How many typefaces this cache has parsed from the embedded data.
    int typefacesCreated = 0;

private:
    std::unique_ptr<juce::Font> createFont (const void* data, int size);
    std::unique_ptr<juce::Font> createQuorralFont (QuorralBuild build);

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFonts)
};
