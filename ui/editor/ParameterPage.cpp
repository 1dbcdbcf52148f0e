/*
 * Builds and lays out one row of seven equal columns: six hold knobs and the two meters share the
 * seventh. The constructor binds the knobs to parameters and the meters to the level record;
 * afterwards the page only gives them bounds and colours. lookAndFeelChanged stores the colours on
 * the page, its shadow and its meters, and paint reads the page's own one back.
 */
#include "ui/editor/ParameterPage.h"

#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace crv::Zestrel
{
namespace
{
// The accent darkened by 1.15, channel by channel, truncated.
juce::Colour darkenedAccent (juce::Colour accent)
{
    // The factor is 1 / 1.15: a channel of 200 gives 173.9 and ends as 173.
    const auto scaled = [] (juce::uint8 channel) { return (juce::uint8) ((float) channel * 0.86956525f); };
    return juce::Colour (scaled (accent.getRed()), scaled (accent.getGreen()), scaled (accent.getBlue()),
                         accent.getAlpha());
}
} // namespace

ParameterPage::ParameterPage (CorvellParameterFloat* gainDB, CorvellParameterFloat* modeMorph,
                              CorvellParameterFloat* rmsAttack, CorvellParameterFloat* rmsRelease,
                              CorvellParameterFloat* shape, CorvellParameterFloat* scFilter, CorvellParameterFloat* mix,
                              DspMeters<2>* meters, const GUIContext& context)
    : title ("ZESTREL", "ZESTREL", context.uiScale),
      gainKnob (gainDB, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      morphKnob (modeMorph, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      attackKnob (rmsAttack, context, "ATTACK"),
      releaseKnob (rmsRelease, context, "RELEASE"),
      shapeKnob (shape, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      scFilterKnob (scFilter, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      mixKnob (mix, context.timerSource, context.uiScale, context.page, context.midiLearn, 0),
      inputMeter (context.timerSource, context.uiScale),
      outputMeter (context.timerSource, context.uiScale)
{
    gainKnob.setNames ("GAIN", "GAIN");
    morphKnob.setNames ("MODE\nMORPH", "MODE MORPH");
    shapeKnob.setNames ("SHAPE", "SHAPE");
    scFilterKnob.setNames ("SC FILTER", "SC FILTER");
    mixKnob.setNames ("MIX", "MIX");

    // Order is depth: the shadow goes in first, so it lies behind the other children although it
    // covers the whole page.
    for (auto* child : std::initializer_list<juce::Component*> { &shadow, &title, &gainKnob, &morphKnob, &attackKnob,
                                                                 &releaseKnob, &shapeKnob, &scFilterKnob, &mixKnob,
                                                                 &inputMeter, &outputMeter })
        addAndMakeVisible (child);

    // Always two channels a side: the meter record holds two.
    for (int i = 0; i < 2; ++i)
        inputMeter.addChannel (&meters->inputPeak[(size_t) i], i, 0, 0);

    // The reduction takes channel 0 here, which moves the two output peaks to channels 1 and 2.
    outputMeter.addChannel (&meters->reduction, 0, 1, 3);

    for (int i = 0; i < 2; ++i)
        outputMeter.addChannel (&meters->outputPeak[(size_t) i], i + 1, 0, 0);
}

ParameterPage::~ParameterPage() = default;

void ParameterPage::lookAndFeelChanged()
{
    auto& parentLookAndFeel = getParentComponent() != nullptr ? getParentComponent()->getLookAndFeel()
                                                              : juce::LookAndFeel::getDefaultLookAndFeel();

    const auto tint = darkenedAccent (parentLookAndFeel.findColour (CorvellLookAndFeel::accentColourId));

    setColour (CorvellLookAndFeel::backgroundColourId, tint.withMultipliedAlpha (0.035f));
    shadow.setColour (CorvellLookAndFeel::translucentForegroundColourId, tint);

    // Read from the look-and-feel, since the page's own background colour is now the translucent
    // tint. Mixing in the same 3.5 percent gives the meters about the colour that tint leaves over
    // an opaque background.
    const auto meterBackground = parentLookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId)
                                     .interpolatedWith (tint, 0.035f);
    inputMeter.setColour (CorvellLookAndFeel::backgroundColourId, meterBackground);
    outputMeter.setColour (CorvellLookAndFeel::backgroundColourId, meterBackground);
}

void ParameterPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

void ParameterPage::resized()
{
    using juce::jmax;
    using juce::jmin;

    // Plain pixels: the page is laid out at whatever size it is given.
    const int W = getWidth(), H = getHeight();
    shadow.setBounds (0, 0, W, H);
    title.setBounds (0, H - 25, W, 25);

    // The division leaves up to six pixels over, and half of them go to the left: W = 705 gives
    // col = 100 and x = 2.
    const int col = W / 7;
    int x = jmin (W, (int) std::floor ((double) (W - 7 * col) * 0.5));
    int r = W - x;
    const int y = jmin (H, (H - col) / 2);
    const int rh = jmin (H - y, col);

    // Cuts the next piece off the row. x and r move together, so successive calls sit side by side
    // and stop at the right edge.
    const auto take = [&] (int wanted)
    {
        const int width = jmin (r, wanted);
        const int left = x;
        x += width;
        r -= width;
        return std::pair { left, width };
    };

    const auto place = [&] (juce::Component& item, int wanted)
    {
        const auto [left, width] = take (wanted);
        item.setBounds (left, y, width, rh);
    };

    // The meters' 0.4 and 0.6 of a column make up the seventh: 40 and 60 pixels at col = 100.
    place (inputMeter, (int) (0.4f * (float) col));
    place (gainKnob, col);
    place (morphKnob, col);

    const auto [left, width] = take (col);
    // Two knobs share this column, 7 pixels apart. With rh = 100 each is 46 high, release starts
    // 53 below y, and the odd pixel stays free at the bottom.
    const int hh = jmax (0, (rh - 7) / 2);
    const int attackHeight = jmin (rh, hh);
    const int rest = rh - attackHeight;
    const int gap = jmin (rest, 7);
    attackKnob.setBounds (left, y, width, attackHeight);
    releaseKnob.setBounds (left, y + attackHeight + gap, width, jmin (rest - gap, hh));

    place (shapeKnob, col);
    place (scFilterKnob, col);
    place (mixKnob, col);
    place (outputMeter, (int) (0.6f * (float) col));
}
} // namespace crv::Zestrel
