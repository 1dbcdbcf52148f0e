/*
 * Shows three bands split by two crossovers as response curves over a pitch axis, and lets the
 * mouse drag the crossovers and band levels. The timer compares the five parameters with
 * cachedValues; on a change layOut places markers and sliders, and updateResponses rebuilds the
 * gains and paths that paint draws. The curves follow cachedValues, while layOut reads the
 * crossover parameters directly. A press goes through hitTest, which picks a marker or a band; the
 * edit runs inside a gesture on that part's slider, and closeGestures ends the gestures the
 * display opened.
 */
#include "ui/displays/LRFilterBankSlider.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/displays/ParameterRealValue.h"

#include "processor/parameters/CorvellParameter.h"

#include <cmath>
#include <complex>

namespace
{
using Display = LRFilterBankSlider<3, false>;

// The band sliders reach above and below the level area by these shares of
// the height, so that their handle travel lines up with the level scale.
constexpr double sliderLeadShare = 0.10309278350515463;
constexpr double sliderTailShare = 0.20618556701030927;

int truncated (double value)
{
    return (int) std::trunc (value);
}

const juce::PathStrokeType& thinStroke()
{
    static const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    return stroke;
}

const juce::PathStrokeType& wideStroke()
{
    static const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    return stroke;
}
} // namespace

void Display::CrossoverFilter::setCutoff (double frequency)
{
    cutoff = frequency;
    // The tangent offsets the frequency warping of the bilinear transform, so the squared
    // responses are both one half exactly at the cutoff. At a quarter of the sample rate g is 1
    // and G is 0.5. The cutoff must stay below half the sample rate, where the tangent runs off to
    // infinity.
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    G = g / (1.0 + g);
}

Display::LRFilterBankSlider (CorvellParameter* lowCrossover, CorvellParameter* highCrossover, const GUIContext& guiContext,
                             CorvellParameter* lowLevel, CorvellParameter* midLevel, CorvellParameter* highLevel)
    : ManagedTimer (guiContext.timerSource),
      context (&guiContext)
{
    // This order, low to high, is the band index used by the sliders, responses, outlines and
    // areas.
    CorvellParameter* levels[numBands] = { lowLevel, midLevel, highLevel };

    for (int b = 0; b < numBands; ++b)
    {
        auto slider = std::make_unique<VerticalCorvellSlider> (levels[b], guiContext.timerSource, guiContext.uiScale);

        // Only the value box shows: the display draws the band's level itself.
        // The slider's glow goes too: the schemes that fill it visibly (TANDEM
        // GLOW) would leave a grey blob under each band's value.
        for (int id : { (int) juce::Slider::backgroundColourId, (int) juce::Slider::trackColourId,
                        (int) juce::Slider::rotarySliderFillColourId, (int) juce::Slider::rotarySliderOutlineColourId,
                        (int) juce::Slider::textBoxTextColourId, (int) CorvellLookAndFeel::buttonFillColourId })
            slider->setColour (id, juce::Colours::transparentBlack);

        slider->decimals = 1;
        slider->boxHeight = 24.0f;
        addAndMakeVisible (*slider);

        // The slider's own presses reach the display too: they select and
        // highlight the band.
        slider->addMouseListener (this, false);
        bandSliders[(size_t) b] = std::move (slider);
    }

    for (int c = 0; c < 2; ++c)
    {
        auto marker = std::make_unique<FrequencyWidget> (c == 0 ? lowCrossover : highCrossover, guiContext);
        addAndMakeVisible (*marker);

        // Presses on a marker reach the display, which owns the drag.
        marker->setInterceptsMouseClicks (false, false);
        crossoverMarkers[(size_t) c] = std::move (marker);
    }

    for (int c = 0; c < 2; ++c)
    {
        // The parameter is reached through the marker made above, so this loop has to come after
        // that one. It is dereferenced without a check and must not be null.
        cachedValues[(size_t) c] = crossoverParameter (c)->value.load (std::memory_order_relaxed);
        filters[(size_t) c].setCutoff (cachedValues[(size_t) c]);
    }

    // cachedValues holds the crossovers at 0 and 1 and the band levels at 2 to 4, the same order
    // as watched in managedTimerCallback.
    for (int b = 0; b < numBands; ++b)
        cachedValues[(size_t) (2 + b)] = levelParameter (b)->value.load (std::memory_order_relaxed);

    bandFill = juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                     juce::Colours::transparentBlack, 0.0f, 0.0f, false);
    addChildComponent (bypassOverlay);
    needsUpdate = true;
}

Display::~LRFilterBankSlider()
{
    // A drag cut short by the display going still owes the host its end.
    closeGestures();

    // The gestures had to be closed before this point, since closeGestures calls into the sliders
    // and markers deleted below.
    for (auto& slider : bandSliders)
        slider->removeMouseListener (this);

    for (auto& slider : bandSliders)
        slider.reset();

    for (auto& marker : crossoverMarkers)
        marker.reset();
}

CorvellParameter* Display::levelParameter (int band) const
{
    return bandSliders[(size_t) band]->parameter;
}

CorvellParameter* Display::crossoverParameter (int crossover) const
{
    return crossoverMarkers[(size_t) crossover]->slider.parameter;
}

//==============================================================================
float Display::frequencyAt (float x) const
{
    const double width = (double) getWidth();
    // Pitch in cents, with 6900 at 440 Hz: 8100 gives 6.75 - 5.75 = 1, one octave up, 880 Hz. The
    // width divides here and must not be 0.
    const double cents = (double) lowestPitch + ((double) highestPitch - (double) lowestPitch) * (double) x / width;
    return (float) (440.0 * std::exp2 (cents / 1200.0 - 5.75));
}

float Display::xOfFrequency (float frequency) const
{
    // The inverse of frequencyAt: 880 Hz gives 1200 + 6900 = 8100 cents. The frequency must be
    // above 0 for the logarithm.
    const double cents = 1200.0 * std::log2 ((double) frequency / 440.0) + 6900.0;
    return (float) ((double) getWidth() * (cents - (double) lowestPitch) / ((double) highestPitch - (double) lowestPitch));
}

float Display::yOfGain (float gain) const
{
    // One scale for every band and the total: the low band's range.
    const auto& range = levelParameter (0)->getNormalisableRange();
    // A gain of 0 gives minus infinity, which the limit turns into the bottom of the range, so a
    // silent column still gets a row to draw.
    const float db = juce::jlimit (range.start, range.end, 20.0f * std::log10 (gain));
    const float p = range.convertTo0to1 (db);
    // At height 200 the level area ends at row 180 and levelScale is 144, so the bottom of the
    // range sits on row 180 and its top on row 36.
    return topMargin + levelAreaHeight - p * levelScale;
}

float Display::levelProportionAt (float y) const
{
    // Undoes the last step of yOfGain: at height 200, row 36 gives 1 and row 180 gives 0. Rows
    // beyond those two give results outside 0 to 1.
    return (topMargin + levelAreaHeight - y) / levelScale;
}

//==============================================================================
void Display::managedTimerCallback()
{
    bool changed = needsUpdate;
    needsUpdate = false;

    const CorvellParameter* watched[5] = { crossoverParameter (0), crossoverParameter (1),
                                           levelParameter (0), levelParameter (1), levelParameter (2) };

    for (size_t i = 0; i < 5; ++i)
    {
        const float now = watched[i]->value.load (std::memory_order_relaxed);

        // The comparison is with the value last accepted, not the last tick's, so a slow drift
        // adds up until it passes the threshold.
        if (std::abs (now - cachedValues[i]) > changeThreshold)
        {
            cachedValues[i] = now;
            changed = true;
        }
    }

    if (changed)
    {
        layOut();
        updateResponses();
        repaint();
    }
}

void Display::layOut()
{
    const double width = (double) getWidth();
    const double height = (double) getHeight();
    const double markerWidth = width * 0.03;

    for (int c = 0; c < 2; ++c)
    {
        const double centre = xOfFrequency (crossoverParameter (c)->value.load (std::memory_order_relaxed));
        crossoverMarkers[(size_t) c]->setBounds (truncated (centre - 0.5 * markerWidth), 0, truncated (markerWidth),
                                                 truncated ((double) topMargin + (double) levelAreaHeight));
    }

    const auto& low = *crossoverMarkers[0];
    const auto& high = *crossoverMarkers[1];
    const double spaces[numBands][2] = { { 0.0, (double) low.getX() },
                                         { (double) low.getRight(), (double) high.getX() },
                                         { (double) high.getRight(), width } };

    // At height 200 this truncates -0.6 to 0 and the height below to 221, so the slider runs on
    // past the display's bottom edge.
    const int y = truncated ((double) topMargin - height * sliderLeadShare);
    const int h = truncated (height * sliderLeadShare + (double) levelAreaHeight + height * sliderTailShare);

    for (int b = 0; b < numBands; ++b)
    {
        const double start = spaces[b][0];
        const double length = spaces[b][1] - start;
        // A tenth of the width, centred in the band's room: at width 600 with the low marker
        // starting at 150, the low band's slider is 60 wide and starts at 45.
        double s = width * 0.1;

        // A band with no more room than a slider's width gets none.
        if (length <= s)
            s = 0.0;

        bandSliders[(size_t) b]->setBounds (truncated (start + (length - s) * 0.5), y, truncated (s), h);
    }
}

void Display::updateResponses()
{
    const int width = getWidth();

    if (width < 1 || getHeight() < 1)
        return;

    // The buffers get their size in resized. While they are too short for the present width the
    // rebuild is skipped, since the loops below would write past their ends.
    for (const auto& response : bandResponses)
        if ((int) response.size() < width + 1)
            return;

    if ((int) totalResponse.size() < width)
        return;

    ++responseRebuilds;

    for (int c = 0; c < 2; ++c)
        filters[(size_t) c].setCutoff (cachedValues[(size_t) c]);

    double bandGain[numBands];

    // Squaring a first-order magnitude gives the amplitude of two equal stages in series, so it is
    // scaled by an amplitude gain, dB / 20: -20 dB gives 0.1.
    for (int b = 0; b < numBands; ++b)
        bandGain[b] = std::pow (10.0, (double) cachedValues[(size_t) (2 + b)] / 20.0);

    using Complex = std::complex<double>;

    // |H|^2 of a crossover's first-order low-pass and high-pass at z; both
    // share the pole 1 - 2G, and their squares add up to 1.
    const auto squaredMagnitudes = [] (const CrossoverFilter& filter, Complex zInverse, double& lowPass, double& highPass)
    {
        const Complex denominator = 1.0 + (2.0 * filter.G - 1.0) * zInverse;
        lowPass = std::norm (filter.G * (1.0 + zInverse) / denominator);
        highPass = std::norm ((1.0 - filter.G) * (1.0 - zInverse) / denominator);
    };

    for (int x = 0; x <= width; ++x)
    {
        // The angle uses the first filter's sample rate for both filters, so the two must run at
        // the same rate.
        const double omega = juce::MathConstants<double>::twoPi * (double) frequencyAt ((float) x) / filters[0].sampleRate;
        const Complex zInverse = std::polar (1.0, -omega);

        double lowOfLow = 0.0, highOfLow = 0.0, lowOfHigh = 0.0, highOfHigh = 0.0;
        squaredMagnitudes (filters[0], zInverse, lowOfLow, highOfLow);
        squaredMagnitudes (filters[1], zInverse, lowOfHigh, highOfHigh);

        // With the three levels at 0 dB the bands add up to 1 in each column, as low + high is 1
        // for both crossovers, so the total is a flat line. Where the low crossover sits, lowOfLow
        // is 0.5, about -6 dB.
        const double magnitudes[numBands] = { lowOfLow, highOfLow * lowOfHigh, highOfLow * highOfHigh };
        double sum = 0.0;

        for (int b = 0; b < numBands; ++b)
        {
            const double value = magnitudes[b] * bandGain[b];
            bandResponses[(size_t) b][(size_t) x] = (float) value;
            sum += value;
        }

        // The column at x == width serves just the right edge of the band areas, so totalResponse
        // is one entry shorter.
        if (x < width)
            totalResponse[(size_t) x] = (float) sum;
    }

    const float bottom = topMargin + levelAreaHeight;

    for (int b = 0; b < numBands; ++b)
    {
        const auto& response = bandResponses[(size_t) b];
        auto& outline = bandOutlines[(size_t) b];

        outline.clear();
        // Starts a pixel outside the left edge: a 2-pixel stroke centred on -1 covers -2 to 0, so
        // the rise from the bottom stays out of sight.
        outline.startNewSubPath (-1.0f, bottom + 1.0f);
        outline.lineTo (-1.0f, yOfGain (response[0]));

        for (int x = 0; x < width; ++x)
            outline.lineTo ((float) x, yOfGain (response[(size_t) x]));

        // The area reaches a pixel past both edges and closes along the
        // bottom of the level area.
        auto& area = bandAreas[(size_t) b];
        // The copy is extended and closed for filling, while the outline stays open; stroking it
        // therefore draws no line along the bottom or down the right side.
        area = outline;
        area.lineTo ((float) width + 1.0f, yOfGain (response[(size_t) width]));
        area.lineTo ((float) width + 1.0f, bottom);
        area.closeSubPath();
    }

    totalOutline.clear();
    totalOutline.startNewSubPath (0.0f, yOfGain (totalResponse[0]));

    for (int x = 1; x < width; ++x)
        totalOutline.lineTo ((float) x, yOfGain (totalResponse[(size_t) x]));
}

//==============================================================================
void Display::resized()
{
    const int width = getWidth();
    const float height = (float) getHeight();

    bypassOverlay.setBounds (getLocalBounds());

    topMargin = 0.1f * height;
    levelAreaHeight = 0.8f * height;
    // Nine tenths of the level area, so the top of the range stays a little below the area's upper
    // edge.
    levelScale = height * 0.8f * 0.9f;

    const float middle = (float) (width / 2);
    bandFill.point1 = { middle, 0.0f };
    bandFill.point2 = { middle, levelAreaHeight };

    const size_t columns = (size_t) juce::jmax (width, 0);

    // The buffers must grow before updateResponses runs, which returns early when they are too
    // short. Band buffers take one column more than the total.
    for (auto& response : bandResponses)
        response.resize (columns + 1);

    totalResponse.resize (columns);

    updateResponses();
    layOut();
    repaint();
}

void Display::lookAndFeelChanged()
{
    const auto secondary = getLookAndFeel().findColour (CorvellLookAndFeel::secondaryAccentColourId);

    // The old stops go first, as addColour adds to those already there. The fill fades from about
    // 30 percent (0x4c of 255) at the top to nothing.
    bandFill.clearColours();
    bandFill.addColour (0.0, secondary.withAlpha ((juce::uint8) 0x4c));
    bandFill.addColour (1.0, secondary.withAlpha ((juce::uint8) 0));
    repaint();
}

void Display::paint (juce::Graphics& g)
{
    const int width = getWidth();

    if (width < 1 || ! (levelAreaHeight > 0.0f))
        return;

    auto& lookAndFeel = getLookAndFeel();
    const auto foreground = lookAndFeel.findColour (CorvellLookAndFeel::foregroundColourId);
    const auto accent = lookAndFeel.findColour (CorvellLookAndFeel::accentColourId);
    const auto secondary = lookAndFeel.findColour (CorvellLookAndFeel::secondaryAccentColourId);
    const auto markerBase = lookAndFeel.findColour (juce::Slider::backgroundColourId);

    // The separate band curves appear just while the pointer is over the display; the total is
    // stroked afterwards and so lies on top of them.
    if (hover)
    {
        for (int b = 0; b < numBands; ++b)
        {
            if (b == bandUnderMouse)
            {
                g.setGradientFill (bandFill);
                g.fillPath (bandAreas[(size_t) b]);
                g.setColour (accent);
                g.strokePath (bandOutlines[(size_t) b], wideStroke());
            }
            else
            {
                g.setColour (foreground);
                g.strokePath (bandOutlines[(size_t) b], thinStroke());
            }
        }
    }

    g.setColour (secondary);
    g.strokePath (totalOutline, wideStroke());

    // Each band's level as a dashed rule on either side of its slider,
    // within the band's room between the markers.
    const auto& low = *crossoverMarkers[0];
    const auto& high = *crossoverMarkers[1];
    const float bounds[numBands][2] = { { 0.0f, (float) low.getX() },
                                        { (float) low.getRight(), (float) high.getX() },
                                        { (float) high.getRight(), (float) width } };
    const float dash = (float) width * 0.01f;
    const float dashes[2] = { dash, dash };

    for (int b = 0; b < numBands; ++b)
    {
        const auto& slider = *bandSliders[(size_t) b];
        // The level passes through a linear gain because yOfGain expects one, and it comes from
        // cachedValues, so the rule agrees with the curves built from the same numbers.
        const float y = yOfGain (std::pow (10.0f, cachedValues[(size_t) (2 + b)] / 20.0f));
        // When layOut has given the slider no width, its left and right edges coincide and the two
        // segments meet in one unbroken rule.
        const juce::Line<float> segments[2] = { { bounds[b][0], y, (float) slider.getX(), y },
                                                { (float) slider.getRight(), y, bounds[b][1], y } };

        for (const auto& segment : segments)
        {
            g.setColour (markerBase);
            g.drawLine (segment, 2.0f);
            g.setColour (accent);
            g.drawDashedLine (segment, dashes, 2, 2.0f);
        }
    }
}

//==============================================================================
juce::Path Display::getPath (int index)
{
    // Index 0 is the total and 1 to 3 are the bands, low to high; other indices give an empty
    // path.
    if (index == 0)
        return totalOutline;

    if (index >= 1 && index <= numBands)
        return bandOutlines[(size_t) (index - 1)];

    return {};
}

juce::Rectangle<int> Display::getPathBounds (int)
{
    return { 0, 0, getWidth(), getHeight() };
}

juce::Colour Display::getPathColour (int)
{
    return findColour (CorvellLookAndFeel::secondaryAccentColourId).withMultipliedAlpha (sectionOn ? 1.0f : 0.25f);
}

//==============================================================================
bool Display::hasEditModifiers (const juce::MouseEvent& e)
{
    // These keys hold back level edits in mouseDown and mouseDrag; dragging a crossover goes on
    // regardless of them.
    return e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown();
}

int Display::bandOfSlider (const juce::Component* component) const
{
    // Compares the exact component, so an event from the display itself gives -1.
    for (int b = 0; b < numBands; ++b)
        if (component == bandSliders[(size_t) b].get())
            return b;

    return -1;
}

void Display::hitTest (const juce::MouseEvent& e)
{
    // A marker wins over the band around it: returning from the loop leaves bandUnderMouse at -1,
    // so a press edits a crossover or a band level, not both.
    bandUnderMouse = -1;

    // Events from a band slider come in the slider's coordinates.
    const auto position = e.getEventRelativeTo (this).position;

    for (int c = 0; c < 2; ++c)
    {
        if (crossoverMarkers[(size_t) c]->getBounds().toFloat().contains (position))
        {
            crossoverUnderMouse = c;
            return;
        }
    }

    crossoverUnderMouse = -1;

    const int fromSlider = bandOfSlider (e.eventComponent);

    // An event from a band slider counts for that band wherever the pointer is; other events are
    // sorted by their position relative to the markers.
    if (fromSlider >= 0)
        bandUnderMouse = fromSlider;
    else if (position.x < (float) crossoverMarkers[0]->getX())
        bandUnderMouse = 0;
    else if (position.x < (float) crossoverMarkers[1]->getX())
        bandUnderMouse = 1;
    else if (position.x > (float) crossoverMarkers[1]->getRight())
        bandUnderMouse = 2;
}

void Display::showHighlight()
{
    for (int c = 0; c < 2; ++c)
    {
        crossoverMarkers[(size_t) c]->setHighlighted (crossoverUnderMouse == c);
        crossoverMarkers[(size_t) c]->repaint();
    }
}

void Display::mouseEnter (const juce::MouseEvent& e)
{
    hover = true;
    hitTest (e);
    showHighlight();
    repaint();
}

void Display::mouseMove (const juce::MouseEvent& e)
{
    hitTest (e);
    showHighlight();
    repaint();
}

void Display::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    crossoverUnderMouse = -1;
    bandUnderMouse = -1;
    showHighlight();
    repaint();
}

void Display::closeGestures()
{
    // Resetting the index makes a second call do nothing, so a gesture opened by the display gets
    // one stoppedDragging even though a press, a release and the destructor all come through here.
    if (draggedCrossover >= 0)
    {
        crossoverMarkers[(size_t) draggedCrossover]->slider.stoppedDragging();
        draggedCrossover = -1;
    }

    if (bandWithGesture >= 0)
    {
        bandSliders[(size_t) bandWithGesture]->stoppedDragging();
        bandWithGesture = -1;
    }
}

void Display::setBandLevelFrom (const juce::MouseEvent& e, int band)
{
    auto& slider = *bandSliders[(size_t) band];

    if (bandOfSlider (e.eventComponent) == band)
    {
        // The slider's own press opened its gesture (it handles the event
        // before its listeners); without one it is not editing, so neither
        // is the display.
        if (slider.getThumbBeingDragged() < 0)
            return;
    }
    else if (bandWithGesture != band)
    {
        // This press began outside the band's slider, so the display opens the gesture, once:
        // later drag events find bandWithGesture equal to band and go straight to setValue.
        closeGestures();
        slider.startedDragging();
        bandWithGesture = band;
    }

    // The slider keeps it within 0..1 and passes it to its parameter at once.
    const float y = e.getEventRelativeTo (this).position.y;
    slider.setValue (levelProportionAt (y), juce::sendNotificationAsync);
}

void Display::mouseDown (const juce::MouseEvent& e)
{
    // A press never inherits a gesture from one whose release was lost.
    closeGestures();
    hitTest (e);

    if (crossoverUnderMouse >= 0)
    {
        // The gesture opens before the first value change in mouseDrag. The press itself moves
        // nothing, so a click on a marker leaves the frequency alone.
        crossoverMarkers[(size_t) crossoverUnderMouse]->slider.startedDragging();
        draggedCrossover = crossoverUnderMouse;
    }

    if (! hasEditModifiers (e) && bandUnderMouse >= 0)
        setBandLevelFrom (e, bandUnderMouse);

    repaint();
}

void Display::mouseDrag (const juce::MouseEvent& e)
{
    // Follows the crossover taken at the press, not the one under the pointer, so the drag goes on
    // when the pointer leaves the narrow marker.
    if (draggedCrossover >= 0)
        setParameterRealValue (crossoverParameter (draggedCrossover), true,
                               frequencyAt (e.getEventRelativeTo (this).position.x));

    if (! hasEditModifiers (e) && bandUnderMouse >= 0)
        setBandLevelFrom (e, bandUnderMouse);

    // Moves the marker at once, as layOut reads the live parameter. The curves wait for the next
    // timer tick, which sees the change against cachedValues.
    layOut();
    repaint();
}

void Display::mouseUp (const juce::MouseEvent&)
{
    closeGestures();
}
