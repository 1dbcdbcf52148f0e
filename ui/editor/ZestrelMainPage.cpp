/*
 * Builds and runs the front page. The constructor fills one context record from the processor,
 * makes the header controls and the parameter set's control page with it, and prepares the
 * tutorial. resized then divides the area from the top down, cutting lengths to the space that is
 * left, and records where the control page lies so that the overlays and the tutorial can use the
 * place even when no page was built. After that a timer callback drives the bypass overlays, and
 * pageShown picks up a tutorial request left in the processor's transient properties.
 */
#include "ui/editor/ZestrelMainPage.h"

#include "ZestrelLogos.h"
#include "processor/MidiMappingHolder.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/ManagedOpenGLRenderer.h"
#include "ui/editor/ZestrelEditor.h"

#include <algorithm>

namespace
{
// The order matters: addTutorialSteps picks what a step points at by index. Entry 1 describes the
// header and goes with the Active button, entry 2 describes the Radar and goes with the control
// page. A text inserted before them means changing those indices too. Texts added at the end need
// nothing more, since the loop runs to std::size.
const char* const tutorialTexts[] = {
    "Zestrel is a unique buss compressor focused on adding energy and glue to your mix. The unique Radar control lets you add loudness while seamlessly morphing between compression, limiting, and distortion - all sources of energy and glue.",
    "The header has global controls. Active enables or bypasses all processing. Oversampling reduces aliasing from distortion harmonics; choose Low, High, or Max depending on your CPU budget. Hard Limit engages an output limiter to catch transient overs.",
    "The Radar is your main control. Distance from the bottom sets Gain, while the left/right angle Morphs between Compression (left), Limiting (center), and Distortion (right). Shift-drag or right-drag to adjust Mix. Command-drag locks Morph, Option-drag locks Gain.",
    "Below the Radar is the Mix section. The Mix knob blends wet and dry signals. Compensate Gain keeps loudness consistent so you hear tone changes, not level changes. Use Learn to set the Nominal Level so that Compensate Gain will operate correctly, and Mute Dry to solo the effect.",
    "The Level Detector shapes dynamics response. Attack controls how fast compression grabs transients; slower lets them through. Release sets recovery time. Anti Pump filters bass from the detector to prevent kick-drum pumping. Link locks stereo channels.",
    "The Curve section controls the saturation and compression shape. Shape sets the knee from soft to hard for more snap and harmonics. Squash adds downward pressure for an over-compressed sound. Gate zeros the center; like an gate with compression, or like a fuzz with distortion.",
    "Three Tone Controls shape the sound at different points. Sensitivity is a sidechain EQ that controls per-band processing intensity - it doesn't boost the band itself, it increases or decreases the amount of processing in that band. Input Exciter boosts bands into the dynamics processor, under or overdriving them. Output Tone shapes the final wet signal for simple tone control. Drag bands or crossovers.",
    "Use the preset browser at the top to explore sounds. Presets are organized by category and can be marked as favorites. Use A/B compare to audition changes. Try starting with a preset and tweaking the Radar to find the perfect energy for your mix."
};

// Lays pieces out from left to right in a row, each taking at most what is
// left of the row's width.
class RowCursor
{
public:
    // `left` is the width still free, not an edge; place moves it down as `x` moves right.
    RowCursor (int startX, int rowY, int rowHeight, int width)
        : x (startX), y (rowY), height (rowHeight), left (width)
    {
    }

    void place (juce::Component* component, int wanted)
    {
        // A negative wish counts as 0 and a large one is cut: with 30 left, a piece that wants 50
        // gets 30 and the ones after it get 0, so the row never grows past its width.
        const int width = std::min (left, std::max (wanted, 0));

        // A null component only moves the cursor on, which leaves a plain gap.
        if (component != nullptr)
            component->setBounds (x, y, width, height);

        x += width;
        left -= width;
    }

private:
    int x, y, height, left;
};
} // namespace

int ZestrelMainPage::NavComponent::getPreferredWidth()
{
    return 10;
}

void ZestrelMainPage::NavComponent::resized() {}

ZestrelMainPage::ZestrelMainPage (ZestrelProcessor& owningProcessor, ZestrelEditor& editor, bool openGL, Kind pageKind)
    : ModulationGUIComponent (owningProcessor),
      ManagedTimer (&editor),
      kind (pageKind),
      context ([&]
      {
          // Filled within the initialiser list because the controls declared after the context
          // already read its timer source and scale. The lock is declared before it and so exists
          // by now. The page pointer, however, refers to an object still under construction: the
          // control page built further down may store it, but must not use members that are
          // declared later.
          GUIContext filled;
          filled.processor = &owningProcessor;
          filled.timerSource = &editor;
          filled.lock = &lock;
          filled.showMeters = owningProcessor.showMetersParameter;
          filled.meterBrightness = owningProcessor.meterBrightnessParameter;
          filled.uiScale = owningProcessor.uiScaleParameter;
          filled.page = this;
          filled.midiLearn = owningProcessor.midiMappings.get();
          return filled;
      }()),
      activeButton (owningProcessor.activeParameter, context.timerSource, context.uiScale),
      oversamplingLabel ("Oversampling", "OVERSAMPLING:", context.uiScale),
      oversamplingBox (owningProcessor.oversamplingParameter, context.timerSource),
      hardLimitButton (owningProcessor.clipParameter, context.timerSource, context.uiScale),
      leftLogo (ZestrelLogos::zestrellogowide_svg, (size_t) ZestrelLogos::zestrellogowide_svgSize, juce::Colours::black),
      rightLogo (ZestrelLogos::corvelllogo_svg, (size_t) ZestrelLogos::corvelllogo_svgSize, juce::Colours::black),
      productPage (owningProcessor.parameterSet != nullptr
                       ? owningProcessor.parameterSet->createUIPage (owningProcessor.effect.getName(),
                                                                     &owningProcessor.effect.getMeters(), context)
                       : nullptr),
      usingOpenGL (openGL),
      bypassOverlayTop ("BYPASSED\n"),
      bypassOverlayBottom (juce::String()),
      tutorial (this)
{
    // The MIDI learn pointer is no constructor argument of the buttons, so it is set here; it
    // comes from the context, as for the control page.
    activeButton.midiLearn = context.midiLearn;
    leftDivider.fade = 0.25f;
    rightDivider.fade = 0.25f;
    hardLimitButton.midiLearn = context.midiLearn;
    headerRule.fade = 0.5f;

    addAndMakeVisible (activeButton);
    activeButton.setName ("Active");
    activeButton.setButtonText ("ACTIVE");
    activeButton.setTooltip ("Bypasses All Plug-in Processing");

    addAndMakeVisible (leftDivider);
    addAndMakeVisible (oversamplingLabel);

    addAndMakeVisible (oversamplingBox);
    oversamplingBox.backgroundAlpha = 0.0f;
    oversamplingBox.setTextWhenNothingSelected ("OVERSAMPLING");
    oversamplingBox.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (rightDivider);

    addAndMakeVisible (hardLimitButton);
    hardLimitButton.setButtonText ("HARD LIMIT");
    hardLimitButton.setTooltip ("Engages a hard limiter on the output to catch overs. Note that this may alias and you may consider reducing the output level instead.");

    addAndMakeVisible (leftLogo);
    addAndMakeVisible (rightLogo);
    addAndMakeVisible (headerRule);

    // Null when there is no parameter set, or when the set returned no page; the rest of the page
    // works without it.
    if (productPage != nullptr)
        addAndMakeVisible (*productPage);

    // Added after the control page, since later children lie in front and the overlays have to
    // cover it.
    addAndMakeVisible (bypassOverlayTop);
    addAndMakeVisible (bypassOverlayBottom);
    // Hidden from the start; the first timer callback shows them if the effect is bypassed.
    bypassOverlayTop.setVisible (false);
    bypassOverlayBottom.setVisible (false);

    // Comes after the control page is built, because one step points at that page.
    addTutorialSteps();

    // A missing key reads as false, so a user without the record gets the tutorial.
    tutorial.shouldStart = [this] { return ! processor.settings.getBoolValue (hasSeenTutorialKey, false); };
    tutorial.onFinish = [this] (bool runAgain)
    {
        // Asking to see it again leaves the record as it was: a first-time user stays unrecorded,
        // and the next live page finds the tutorial due once more.
        if (! runAgain)
            processor.settings.setValue (hasSeenTutorialKey, true);
    };

    // Last, so that the steps and both callbacks are in place before the tutorial can start.
    if (kind == Kind::live)
        tutorial.startIfDue();
}

ZestrelMainPage::~ZestrelMainPage()
{
    // The tutorial's overlay is one of our children; take it down first,
    // and the product page (which holds our context and lock) before the
    // rest.
    tutorial.stop (false);
    // A tutorial step was given a pointer to this page, so the stop above has to come before the
    // reset.
    productPage.reset();
}

void ZestrelMainPage::addTutorialSteps()
{
    for (int step = 0; step < (int) std::size (tutorialTexts); ++step)
    {
        // The texts are read as UTF-8, so characters beyond ASCII can be used in the table.
        const juce::String text (juce::CharPointer_UTF8 (tutorialTexts[step]));

        if (step == 1)
        {
            tutorial.addStep (text, &activeButton);
        }
        else if (step == 2)
        {
            // Without a control page the step gets a function instead of a component. It reads the
            // bounds when it is called, not now: this runs from the constructor, before resized
            // has set them, and a copy taken here would be an empty rectangle.
            if (productPage != nullptr)
                tutorial.addStep (text, productPage.get());
            else
                tutorial.steps.push_back ({ text, [this] { return productPageBounds; }, false });
        }
        else
        {
            tutorial.addStep (text);
        }
    }
}

//==============================================================================
void ZestrelMainPage::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // Read once, so that the whole layout uses one scale even if the parameter changes meanwhile.
    const float s = processor.uiScaleParameter->value.load (std::memory_order_relaxed);
    // Truncates: at scale 1.25 a length of 5 becomes 6 and 35 becomes 43.
    const auto scaled = [s] (float length) { return (int) (length * s); };

    const int m = scaled (5.0f);
    const int top = std::min (H, m);
    const int left = std::min (W, m);
    // Takes the right margin from what the left one leaves, so the width can't go negative. At
    // scale 1, W = 1000 gives 995 - 5 = 990, while W = 8 gives 3 - 3 = 0.
    const int innerWidth = (W - left) - std::min (W - left, m);
    const int headerHeight = std::min (H - top, scaled (35.0f));

    // The logos at both ends of the header.
    const int leftLogoWidth = std::min (innerWidth, scaled (208.0f));
    leftLogo.setBounds (left, top, leftLogoWidth, headerHeight);

    // The left logo is served first; in a narrow window the right one shrinks before it does.
    const int rightLogoWidth = std::min (innerWidth - leftLogoWidth, scaled (150.0f));
    const int rightLogoTop = std::min (headerHeight, m);
    const int rightLogoRest = headerHeight - rightLogoTop;
    // Inset by the margin above and below, unlike the left logo: a header of 35 gives it a height
    // of 25.
    rightLogo.setBounds (left + innerWidth - rightLogoWidth, top + rightLogoTop,
                         rightLogoWidth, rightLogoRest - std::min (rightLogoRest, m));

    // The controls between them, centred on a band of 19 at scale 1.
    const int free = innerWidth - leftLogoWidth - rightLogoWidth;
    // The gap after the left logo comes out of the free width before the row does. With 990
    // inside, 990 - 208 - 150 = 632 is free, and the row gets min (632 - 25, 350) = 350.
    const int gap = std::min (free, scaled (25.0f));
    const int unit = scaled (50.0f);
    const int rowWidth = std::min (free - gap, 7 * unit);
    // At scale 1 this is (35 - 19) / 2 = 8, so the row starts at 5 + 8 = 13 and is 35 - 8 - 8 = 19
    // high. A header lower than the band gives 0, and the row then fills the header.
    const int inset = std::max (0, (headerHeight - scaled (19.0f)) / 2);
    const int rowInset = std::min (headerHeight, inset);
    const int rowRest = headerHeight - rowInset;
    const int rowTop = top + rowInset;
    const int rowHeight = rowRest - std::min (rowRest, inset);

    // The label is as wide as its text in the font it gets at this height.
    oversamplingLabel.setSize (0, rowHeight);
    const int labelWidth = oversamplingLabel.getTextWidth();

    RowCursor row (left + leftLogoWidth + gap, rowTop, rowHeight, rowWidth);
    // At scale 1 the pieces take 50, 15, the label, 5, 65, 15 and 75, that is 225 plus the label.
    // In a row of 350 a label wider than 125 therefore cuts into the Hard Limit button, which
    // comes last.
    row.place (&activeButton, unit);
    row.place (&leftDivider, 3 * m);
    row.place (&oversamplingLabel, labelWidth);
    row.place (nullptr, m);
    row.place (&oversamplingBox, (int) (1.3f * (float) unit));
    row.place (&rightDivider, 3 * m);
    row.place (&hardLimitButton, (int) (1.5f * (float) unit));

    // The rule under the header, then the product page down to the bottom.
    int rest = H - top - headerHeight;
    // From here `y` and `rest` move together: what is added to one is taken from the other, so
    // their sum stays H and nothing below can pass the bottom edge.
    int y = top + headerHeight;

    const int ruleGap = std::min (rest, m);
    y += ruleGap;
    rest -= ruleGap;

    const int ruleInset = std::min (innerWidth, scaled (100.0f));
    const int ruleWidth = innerWidth - ruleInset - std::min (innerWidth - ruleInset, scaled (100.0f));
    // One pixel at any scale, or none when no height is left.
    const int ruleHeight = std::min (rest, 1);
    headerRule.setBounds (left + ruleInset, y, ruleWidth, ruleHeight);
    y += ruleHeight;
    rest -= ruleHeight;

    const int pageGap = std::min (rest, 2 * m);
    y += pageGap;
    rest -= pageGap;

    // Stored even when there is no page. For 1000 by 700 at scale 1 the header ends at 40, the
    // rule lies at 45 and the page starts at 56, which gives { 5, 56, 990, 644 }.
    productPageBounds = { left, y, innerWidth, rest };

    if (productPage != nullptr)
        productPage->setBounds (productPageBounds);

    // The two overlays meet without a gap or an overlap. In the same example the upper one is 350
    // high and the lower one gets the other 294.
    const int topHeight = std::min (productPageBounds.getHeight(), H / 2);
    bypassOverlayTop.setBounds (productPageBounds.withHeight (topHeight));
    bypassOverlayBottom.setBounds (productPageBounds.withTrimmedTop (topHeight));

    // A running tutorial covers the whole page, header included. It is brought to the front again
    // without taking the keyboard focus.
    if (tutorial.overlay != nullptr && ! tutorial.stopped)
    {
        tutorial.overlay->setBounds (getLocalBounds());
        tutorial.overlay->toFront (false);
    }
}

void ZestrelMainPage::managedTimerCallback()
{
    // Polls the button rather than the parameter, so the overlays change when the button does.
    // Setting the visibility a component already has does nothing, which makes it cheap to repeat.
    const bool bypassed = ! activeButton.getToggleState();
    bypassOverlayTop.setVisible (bypassed);
    bypassOverlayBottom.setVisible (bypassed);
}

void ZestrelMainPage::pageShown (CorvellPageHost* editorShowingThePage)
{
    ModulationGUIComponent::pageShown (editorShowingThePage);

    auto& requests = processor.transientProperties;

    if (requests.getBoolValue (shouldRunTutorialKey, false))
    {
        // Cleared before the start, so one request runs the tutorial once and not on every return
        // to this page.
        requests.setValue (shouldRunTutorialKey, false);
        tutorial.startIfIdle();
    }
}

void ZestrelMainPage::lookAndFeelChanged()
{
    // paint leaves the background alone under OpenGL, so a new colour has to be passed to the
    // renderer here or the old one would stay. There may be no renderer, hence the check.
    if (auto* renderer = processor.renderer)
        renderer->setClearColour (findColour (CorvellLookAndFeel::backgroundColourId));
}

void ZestrelMainPage::paint (juce::Graphics& g)
{
    if (! usingOpenGL)
        g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

bool ZestrelMainPage::shouldShowPresetBar()
{
    return true;
}

CorvellPage::NavigationComponent* ZestrelMainPage::getNavigationComponent()
{
    return &navComponent;
}
