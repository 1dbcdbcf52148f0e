#pragma once

#include "ui/controls/ManagedTimer.h"
#include "ui/controls/TextOverlayComponent.h"
#include "ui/controls/VerticalCorvellSlider.h"
#include "ui/displays/FrequencyWidget.h"
#include "ui/displays/MeterDisplayBase.h"
#include "ui/displays/PathSource.h"

#include <array>
#include <memory>
#include <vector>

class CorvellParameter;
class GUIContext;

template <int NumBands, bool Variant>
class LRFilterBankSlider;

// One three-band section of the effect (sensitivity, exciter or output
// tone) as a picture to edit: the magnitude of each band of a second-order
// Linkwitz-Riley split over 20 Hz to 20 kHz, scaled by the band's level,
// their sum, a level marker per band and the two crossover markers. Dragging
// a marker moves its crossover; pressing or dragging inside a band sets that
// band's level, as does the band's own vertical slider. It also hands its
// summed curve to a thumbnail elsewhere on the page.
//
// Every write the host hears lies inside one gesture on that parameter: a
// marker drag opens one from press to release, a band level set from the
// display's own area opens one for the press (when it first writes), and a
// press on a band slider writes only inside that slider's own gesture.
//
// The curves are rebuilt only when a parameter moved by more than
// `changeThreshold` or the size changed, never on a plain repaint.
template <>
class LRFilterBankSlider<3, false> : public MeterDisplayBase,
                                     public ManagedTimer,
                                     public PathSource
{
public:
    static constexpr int numBands = 3;

    // The band levels' parameters in the order low, mid, high.
    LRFilterBankSlider (CorvellParameter* lowCrossover, CorvellParameter* highCrossover, const GUIContext& context,
                        CorvellParameter* lowLevel, CorvellParameter* midLevel, CorvellParameter* highLevel);
    ~LRFilterBankSlider() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes the parameters' values; when one moved (or a rebuild is due),
    // lays out, rebuilds the curves and repaints.
    void managedTimerCallback() override;

    // 0 the total, 1 to 3 the low, mid and high band; anything else empty.
    juce::Path getPath (int index) override;
    juce::Rectangle<int> getPathBounds (int index) override;
    // The secondary accent, at a quarter of its alpha while the section is off.
    juce::Colour getPathColour (int index) override;

    // Places the crossover markers at their parameters' frequencies and the
    // band sliders in the room between them.
    void layOut();
    // The band and total responses and their paths, from the values last
    // taken; nothing before the first resize.
    void updateResponses();

    // The frequency axis: pitch in cents above 8.1758 Hz, even in pixels.
    float frequencyAt (float x) const;
    float xOfFrequency (float frequency) const;
    // The level axis: a gain factor to a pixel row, and a row to the 0..1
    // value of a level parameter.
    float yOfGain (float gain) const;
    float levelProportionAt (float y) const;

    std::array<std::unique_ptr<VerticalCorvellSlider>, numBands> bandSliders;
    std::array<std::unique_ptr<FrequencyWidget>, 2> crossoverMarkers;

    // Real values last taken: low and high crossover (Hz), then the three
    // band levels (dB).
    std::array<float, 5> cachedValues {};
    const float changeThreshold = 1.0e-5f;
    bool needsUpdate = true;
    const GUIContext* const context;
    // Written by the page from the section's on/off switch.
    bool sectionOn = false;

    const float lowestPitch = 1548.68212890625f;
    const float highestPitch = 13507.623046875f;

    int crossoverUnderMouse = -1;
    int bandUnderMouse = -1;

    float topMargin = 0.0f;
    float levelAreaHeight = 0.0f;
    float levelScale = 0.0f;

    // A first-order crossover at a sampling rate high enough that the
    // bilinear warping stays small up to 20 kHz.
    struct CrossoverFilter
    {
        double sampleRate = 96000.0;
        double cutoff = 1000.0;
        double G = 0.0;  // g / (1 + g), g = tan(pi cutoff / rate)

        void setCutoff (double frequency);
    };

    std::array<CrossoverFilter, 2> filters;

    std::array<std::vector<float>, numBands> bandResponses;  // width + 1 values each
    std::vector<float> totalResponse;                        // width values
    std::array<juce::Path, numBands> bandOutlines;
    std::array<juce::Path, numBands> bandAreas;
    juce::Path totalOutline;

    bool hover = false;
    juce::ColourGradient bandFill;
    TextOverlayComponent bypassOverlay { {} };

    // How often the curves were rebuilt.
    int responseRebuilds = 0;

private:
    // Who gets a press: the crossover under it, or else the band.
    void hitTest (const juce::MouseEvent&);
    void showHighlight();

    // Sets a band's level from a pointer row inside a gesture: the band
    // slider's own when the event comes from it, else one this display
    // opens for the press.
    void setBandLevelFrom (const juce::MouseEvent&, int band);

    // Closes whatever gesture this display opened.
    void closeGestures();

    static bool hasEditModifiers (const juce::MouseEvent&);
    int bandOfSlider (const juce::Component*) const;
    CorvellParameter* levelParameter (int band) const;
    CorvellParameter* crossoverParameter (int crossover) const;

    // The marker whose gesture a press opened, and the band whose gesture
    // this display opened; -1 none.
    int draggedCrossover = -1;
    int bandWithGesture = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LRFilterBankSlider)
};
