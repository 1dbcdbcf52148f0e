#pragma once

#include "ui/controls/CorvellLabel.h"
#include "ui/controls/GestureStateParameterSlider.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/controls/YAxisLabelComponent.h"
#include "ui/displays/MeterDisplayBase.h"

#include <optional>
#include <vector>

class CorvellParameterFloat;
class GUIContext;

// The effect's central control: a circular sector (the wedge) with its apex
// at the bottom centre, on which one handle sets two parameters. Its
// distance from the apex is the output gain ("gainDB"), its angle the morph
// between compression (left edge), limiting (top) and overdrive (right
// edge) ("modemorph"). A vertical drag with Shift, Control or the right
// button sets the mix ("mix"), which the handle shows by its fill. Behind
// the grid the wedge glows around the handle with the compressor's gain
// reduction, read from the first meter source on every tick.
//
// The Radar edits through three hidden gesture-keeping sliders, one per
// parameter; they follow their parameters on their own ticks and pass every
// value set on them to the host. A press chooses what the drag edits, the
// mix or the position, and that holds until release whatever modifiers
// change meanwhile, so no parameter is written outside its gesture.
class RadarSlider : public MeterDisplayBase,
                    public ManagedTimer
{
public:
    RadarSlider (CorvellParameterFloat* gain, CorvellParameterFloat* morph, CorvellParameterFloat* mix,
                 const GUIContext& context);
    ~RadarSlider() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void managedTimerCallback() override;

    // The radius in pixels at which a gain in dB lies.
    float radiusForGain (float gainDb) const;

    // Turns the pointer position into gain and morph.
    void updateFromMouse (const juce::MouseEvent&);

    // What a press edits until its release.
    enum class DragKind
    {
        none,
        mix,
        position
    };

    // A press with one of these edits the mix. On Linux the framework
    // reports Command as Control, so Control here is also the angle lock
    // of a position drag that is already running.
    static bool isMixPress (const juce::ModifierKeys&);

    GestureStateParameterSlider gainSlider;
    GestureStateParameterSlider morphSlider;
    GestureStateParameterSlider mixSlider;

    float mixAtMouseDown = 0.0f;
    juce::Point<float> mouseDownPosition;
    DragKind dragKind = DragKind::none;

    const GUIContext* const context;

    int topMargin = 0, sideMargin = 0, bottomMargin = 0;
    int top = 0, bottom = 0, innerHeight = 0;
    int left = 0, right = 0, innerWidth = 0, centreX = 0;

    juce::Path wedge;
    juce::Point<float> centre;
    juce::Point<float> handlePosition;
    float handleDiameter = 15.0f;
    juce::Path deadZone;
    juce::Path hitZone;
    int radius = 2;
    float startAngle = -juce::MathConstants<float>::pi / 4.0f;
    float endAngle = juce::MathConstants<float>::pi / 4.0f;
    const float innerFraction = 0.1f;
    float dashLengths[2] = { 1.0f, 1.0f };
    const float gridStep = 6.0f;

    CorvellLabel compressLabel;
    CorvellLabel limitLabel;
    CorvellLabel overdriveLabel;

    juce::ColourGradient glow;
    int meterReadPosition = 0;

    YAxisLabelComponent leftAxis;
    YAxisLabelComponent rightAxis;

    // Rings and dashes that share no pixel are filled as one path each
    // kind, which gives the same pixels as a fill each; false fills them
    // one by one, for comparing the two.
    bool joinApartFills = true;

    float brightnessFactor = 1.0f;
    bool glowEnabled = true;
    bool metersShown = true;
    std::optional<float> lastBrightness;

private:
    float uiScaleValue() const;
    // True when the layout has an area to draw in and a wedge to edit.
    bool hasArea() const;
    void updateHandlePosition();
    juce::Point<float> pointAt (float distance, float angle) const;
    void layOutLabels (float scale);
    void layOutAxes (float scale);
    void updateGlow();
    // Repaints when what the tick refreshed differs from what was drawn.
    void repaintWhenMoved();

    struct Shown
    {
        juce::Point<float> handle;
        double morph = 0.0;
        double mix = 0.0;
        bool glow = false;
        juce::uint32 glowColour = 0;
        bool operator== (const Shown&) const = default;
    };

    std::optional<Shown> shown;

    // The glow fills the wedge with a radial gradient: on the software
    // renderer a square root per pixel and an edge table of the wedge on
    // every paint, three quarters of the Radar's cost, repeated on every
    // tick while audio plays because the glow's strength follows the gain
    // reduction. Its shape changes only when the handle or the layout
    // moves, so the wedge's pixels are kept with the coverage and the
    // gradient position the renderer gives each of them, and a paint only
    // looks up the current colours.
    struct GlowSpan
    {
        int y = 0, x = 0, width = 0;
        // The renderer's coverage of the span's pixels; 256 for whole.
        int level = 256;
    };

    struct GlowMap
    {
        juce::Point<float> from, to;
        int entries = 0;
        juce::Rectangle<int> area;
        std::vector<GlowSpan> spans;
        // Per pixel of the spans, in their order: its entry in the
        // gradient's lookup table.
        std::vector<juce::uint16> entriesOfPixels;
        // The spans' rows in bands, each as wide as its spans: the part
        // of the area a paint clears and draws.
        std::vector<juce::Rectangle<int>> bands;
        bool valid = false;
    };

    void paintGlow (juce::Graphics&);
    void buildGlowMap (int entries);

    GlowMap glowMap;
    juce::Image glowLayer;

    CorvellParameterFloat* const gainParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadarSlider)
};
