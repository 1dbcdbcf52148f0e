/*
 * Drives a RadarSlider without a window or a running timer and checks the parameters it writes,
 * the geometry it lays out and the pixels it paints. Mouse events go straight to the slider's
 * handlers and end in parameter values; in the other direction, values set on the parameters and
 * samples pushed into a channel reach the slider when the fixture ticks the shared timer source.
 * The fixture owns the parameters and the timer source, and the slider sees them through a context
 * of plain pointers, so they have to outlive it. The closing tests paint the same state by two
 * routes and demand identical images.
 */
#include "dsp/DisplayChannelDB.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/displays/RadarSlider.h"

#include "tests/ui/controls/SliderTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"

#include <cmath>
#include <tuple>

using slidertest::makeFloat;
using slidertest::mouseEvent;
using slidertest::ParameterRecorder;
using Mods = juce::ModifierKeys;
using P = juce::Point<float>;

namespace
{
const Mods left (Mods::leftButtonModifier);

// A Radar at its control-page size at scale 1, ticked by hand.
struct RadarFixture : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    ManagedTimerSource timers;
    std::unique_ptr<CorvellParameterFloat> gain = makeFloat ("gainDB", "Gain", 0, 36, 6, " dB", 0.6f);
    std::unique_ptr<CorvellParameterFloat> morph = makeFloat ("modemorph", "Morph", 0, 2, 1, "");
    std::unique_ptr<CorvellParameterFloat> mix = makeFloat ("mix", "Mix", 0, 100, 100, "%");
    std::unique_ptr<CorvellParameterBool> showMeters = std::make_unique<CorvellParameterBool> (juce::ParameterID ("showmeters", 1),
                                                                                              "Show Meters", true);
    std::unique_ptr<CorvellParameterFloat> brightness = makeFloat ("meterbrightness", "Meter Brightness", 0, 100, 100, "%");
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
    // Has to stay below the timer source and the parameters: members are initialised in the order
    // of declaration, and makeContext takes pointers to those.
    GUIContext context = makeContext();
    std::unique_ptr<RadarSlider> radar;

    GUIContext makeContext()
    {
        // From here on the source calls its listeners only when tick() does, so a test knows
        // exactly how many ticks the slider has seen.
        timers.stopTimer();
        GUIContext c;
        c.timerSource = &timers;
        c.showMeters = showMeters.get();
        c.meterBrightness = brightness.get();
        c.uiScale = uiScale.get();
        return c;
    }

    void SetUp() override { build(); }

    void TearDown() override
    {
        // The look and feel belongs to the fixture, so the slider lets go of it before either is
        // destroyed.
        radar->setLookAndFeel (nullptr);
        radar.reset();
    }

    // Replaces the slider by a new one on the same parameters. Sources added to the old slider are
    // not carried over, so a test that needs the glow calls addSource again after each build.
    void build (int width = 569, int height = 414)
    {
        if (radar != nullptr)
            radar->setLookAndFeel (nullptr);

        // The new slider is constructed before the assignment destroys the old one, so for a
        // moment both exist on the same context.
        radar = std::make_unique<RadarSlider> (gain.get(), morph.get(), mix.get(), context);
        radar->setLookAndFeel (&lnf);
        radar->setSize (width, height);
    }

    // Runs the callback at once on the calling thread; whatever the slider updates is ready to
    // check when this returns.
    void tick() { timers.timerCallback(); }

    P apex() const { return radar->centre; }
    float r() const { return (float) radar->radius; }

    // The point at a distance and angle (clockwise from straight up) from
    // the apex.
    P at (float distance, float angle) const
    {
        // y grows downwards, hence the minus: angle 0 gives (0, -1), straight up, and a quarter
        // turn gives (1, 0), to the right.
        return apex() + P (std::sin (angle), -std::cos (angle)) * distance;
    }

    void press (P p, Mods mods = left) { radar->mouseDown (mouseEvent (*radar, p, mods)); }
    // down is the point where the drag began and must be the one given to press, because a mix
    // drag is measured from it.
    void drag (P p, P down, Mods mods = left) { radar->mouseDrag (mouseEvent (*radar, p, mods, down)); }
    void release (P p, P down) { radar->mouseUp (mouseEvent (*radar, p, left, down)); }
    void click (P p, Mods mods = left)
    {
        press (p, mods);
        release (p, p);
    }
};
} // namespace

// The expected numbers follow from 569 x 414. The height less the margins is 414 - 18 - 15 = 381,
// the radius; the apex lies at 18 + 381 = 399. The width less both side margins is 569 - 52 = 517,
// whose middle, 26 + 258.5, is cut to 284. The end angle is where the arc meets the side of that
// area: asin (258.5 / 381), about 0.75 radians.
TEST_F (RadarFixture, LayoutAtScaleOne)
{
    EXPECT_EQ (radar->topMargin, 18);
    EXPECT_EQ (radar->sideMargin, 26);
    EXPECT_EQ (radar->bottomMargin, 15);
    EXPECT_EQ (radar->radius, 381);
    EXPECT_EQ (radar->centre, P (284.0f, 399.0f));
    EXPECT_FLOAT_EQ (radar->endAngle, std::asin (517.0f * 0.5f / 381.0f));
    EXPECT_FLOAT_EQ (radar->startAngle, -radar->endAngle);
    EXPECT_EQ (radar->handleDiameter, 15.0f);

    // A gain of 0 lies on the dead zone's edge, the top of the range on the arc.
    EXPECT_FLOAT_EQ (radar->radiusForGain (0.0f), 38.1f);
    EXPECT_FLOAT_EQ (radar->radiusForGain (36.0f), 381.0f);
    EXPECT_FLOAT_EQ (radar->radiusForGain (99.0f), 381.0f);

    // Each axis: 37 ticks, the 7 at multiples of 6 dB long and labelled.
    for (auto* axis : { &radar->leftAxis, &radar->rightAxis })
    {
        // One tick for each dB from 0 to 36, both ends included.
        ASSERT_EQ (axis->ticks.size(), 37);
        juce::StringArray texts;

        for (auto* tick : axis->ticks)
        {
            EXPECT_EQ (tick->length, tick->text.isEmpty() ? 4 : 8);

            if (tick->text.isNotEmpty())
                texts.add (tick->text);
        }

        EXPECT_EQ (texts, juce::StringArray ({ "0dB", "+6dB", "+12dB", "+18dB", "+24dB", "+30dB", "+36dB" }));
        EXPECT_EQ (axis->getHeight(), 381);
    }
}

TEST_F (RadarFixture, ModeLabelsFitTheTopMarginAtEveryScale)
{
    for (float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        uiScale->value = scale;
        radar->setSize ((int) (569 * scale), (int) (414 * scale));
        radar->resized();

        EXPECT_EQ (radar->limitLabel.getY(), 0);
        EXPECT_EQ (radar->limitLabel.getHeight(), radar->topMargin);
        EXPECT_EQ (radar->compressLabel.getHeight(), radar->topMargin);
        // A label narrower than its text would cut the mode's name short.
        EXPECT_GE (radar->limitLabel.getWidth(), radar->limitLabel.getTextWidth());
    }
}

TEST_F (RadarFixture, PressesPlaceTheHandle)
{
    struct Case
    {
        const char* what;
        P point;
        float gain, morph;
    };

    const float half = radar->endAngle;
    // A press at distance d gives the gain (d / r - 0.1) / 0.9, so 0.55 gives 0.5 and 0.775 gives
    // 0.75. The morph is the angle's share of the whole opening: 0.3 radians gives about 0.70. In
    // the dead zone the gain is 0 but the angle still counts. At or below the apex the morph goes
    // to the middle; the last case shows this is written and not merely kept, as the case before
    // it leaves about 0.63.
    const Case cases[] = {
        { "apex", apex(), 0.0f, 0.5f },
        { "straight up at 55 %", at (0.55f * r(), 0.0f), 0.5f, 0.5f },
        { "inside the dead zone", at (0.05f * r(), 0.3f), 0.0f, (0.3f + half) / (2.0f * half) },
        { "on the right edge", at (0.775f * r(), half), 0.75f, 1.0f },
        { "beyond the arc, in the hit zone", at (r() + 15.0f, 0.2f), 1.0f, (0.2f + half) / (2.0f * half) },
        { "just below the apex", apex().translated (0.0f, 10.0f), 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        click (c.point);
        EXPECT_NEAR (gain->getValue(), c.gain, 2.0e-3f);
        EXPECT_NEAR (morph->getValue(), c.morph, 2.0e-3f);

        // The way back from gain to distance. For the press at 0.05 of the radius this is 0.1, so
        // the handle rests on the dead zone's edge and not under the pointer.
        const float handleRadius = r() * (0.9f * c.gain + 0.1f);
        EXPECT_LT (radar->handlePosition.getDistanceFrom (at (handleRadius, radar->startAngle + 2.0f * half * c.morph)), 0.5f);
    }
}

TEST_F (RadarFixture, PressOutsideTheHitZoneChangesNothingButStillOpensAndClosesItsGestures)
{
    ParameterRecorder gainRecorder (*gain), morphRecorder (*morph);
    const float gainBefore = gain->getValue(), morphBefore = morph->getValue();
    // About 486 pixels from the apex, well beyond the radius of 381.
    const P corner (3.0f, 3.0f);

    press (corner);
    drag (corner.translated (10.0f, 0.0f), corner);
    release (corner.translated (10.0f, 0.0f), corner);

    EXPECT_EQ (gain->getValue(), gainBefore);
    EXPECT_EQ (morph->getValue(), morphBefore);

    for (auto* recorder : { &gainRecorder, &morphRecorder })
    {
        // The gestures open on the press, before it is known whether the drag will ever enter the
        // zone, so a host sees a begin and an end with no write between them.
        EXPECT_TRUE (recorder->writes.empty());
        EXPECT_EQ (recorder->begins, 1);
        EXPECT_EQ (recorder->ends, 1);
    }
}

TEST_F (RadarFixture, DragsFromAndIntoTheHitZone)
{
    // Starting inside and leaving: the handle follows the outline.
    const auto inside = at (0.5f * r(), 0.0f);
    press (inside);
    // Level with the apex the pointer is a quarter turn to the left, far past the start angle of
    // about -0.75 radians, so the angle is held at that edge.
    const P farLeft (3.0f, apex().y);
    drag (farLeft, inside);
    EXPECT_NEAR (morph->getValue(), 0.0f, 2.0e-3f) << "pinned to the left edge";
    release (farLeft, inside);

    // Starting outside: nothing until the pointer enters the zone.
    const P outside (3.0f, 3.0f);
    // The first drag left the morph at 0, so the 0.5 expected below can only come from entering
    // the zone.
    const float morphBefore = morph->getValue();
    press (outside);
    drag (outside.translated (5.0f, 0.0f), outside);
    EXPECT_EQ (morph->getValue(), morphBefore);
    drag (at (0.55f * r(), 0.0f), outside);
    EXPECT_NEAR (morph->getValue(), 0.5f, 2.0e-3f);
    EXPECT_NEAR (gain->getValue(), 0.5f, 2.0e-3f);
    release (at (0.55f * r(), 0.0f), outside);
}

TEST_F (RadarFixture, CommandLocksTheAngleAndOptionTheDistance)
{
    // On Linux the framework reports Command as Control; pressed during a
    // position drag it locks the angle.
    struct Case
    {
        const char* what;
        Mods mods;
        bool gainMoves, morphMoves;
    };

    const Case cases[] = {
        { "plain", left, true, true },
        { "command", left.withFlags (Mods::commandModifier), true, false },
        { "option", left.withFlags (Mods::altModifier), false, true },
        { "option and command", left.withFlags (Mods::altModifier | Mods::commandModifier), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = at (0.55f * r(), 0.0f);
        // Pressed without modifiers, since Control held at the press would start a mix drag
        // instead. The press also puts gain and morph back to 0.5, so each case starts from the
        // same place.
        press (start);
        const float gainBefore = gain->getValue(), morphBefore = morph->getValue();

        const auto target = at (0.8f * r(), 0.4f);
        drag (target, start, c.mods);
        // Unlocked, the target would give a gain of (0.8 - 0.1) / 0.9, about 0.78, and a morph of
        // about 0.77. A locked value must stay exactly as it was, so the comparison has no
        // tolerance.
        EXPECT_EQ (gain->getValue() != gainBefore, c.gainMoves);
        EXPECT_EQ (morph->getValue() != morphBefore, c.morphMoves);
        release (target, start);
    }
}

TEST_F (RadarFixture, MixPressesDragTheMixAcrossHalfTheHeight)
{
    const Mods mixPresses[] = { left.withFlags (Mods::shiftModifier), left.withFlags (Mods::ctrlModifier),
                                Mods (Mods::rightButtonModifier) };

    for (const auto& mods : mixPresses)
    {
        SCOPED_TRACE (mods.getRawFlags());
        // Done before the recorders exist, so this write is not counted among those of the drag.
        mix->setValueNotifyingHost (0.0f);
        tick();

        ParameterRecorder gainRecorder (*gain), morphRecorder (*morph), mixRecorder (*mix);
        const auto start = at (0.3f * r(), 0.0f);
        // Half of 414 is 207 pixels, the travel for the whole mix range. From 0, moving up by
        // 103.5 gives 0.5, by 207 gives 1, and by 414 is held at 1.
        const float halfHeight = (float) (radar->getHeight() / 2);

        press (start, mods);
        // The modifiers may change during the drag; it stays a mix drag.
        drag (start.translated (0.0f, -0.5f * halfHeight), start, left);
        EXPECT_NEAR (mix->getValue(), 0.5f, 1.0e-3f);
        drag (start.translated (0.0f, -halfHeight), start, left.withFlags (Mods::altModifier));
        EXPECT_FLOAT_EQ (mix->getValue(), 1.0f);
        drag (start.translated (0.0f, -2.0f * halfHeight), start, left);
        EXPECT_FLOAT_EQ (mix->getValue(), 1.0f);
        release (start, start);

        // The three drags share one gesture, opened by the press and closed by the release.
        EXPECT_EQ (mixRecorder.begins, 1);
        EXPECT_EQ (mixRecorder.ends, 1);
        EXPECT_EQ (mixRecorder.writesOutsideGestures(), 0);

        for (auto* recorder : { &gainRecorder, &morphRecorder })
        {
            EXPECT_TRUE (recorder->writes.empty());
            // Unlike a press outside the hit zone, a mix press does not even open the gestures of
            // gain and morph.
            EXPECT_EQ (recorder->begins, 0);
        }
    }

    // A position drag that gains Shift midway stays a position drag.
    ParameterRecorder mixRecorder (*mix), gainRecorder (*gain);
    const auto start = at (0.3f * r(), 0.0f);
    press (start);
    drag (at (0.6f * r(), 0.0f), start, left.withFlags (Mods::shiftModifier));
    release (at (0.6f * r(), 0.0f), start);
    EXPECT_TRUE (mixRecorder.writes.empty());
    EXPECT_EQ (mixRecorder.begins, 0);
    // The gain's one gesture shows that the kind of drag was settled at the press.
    EXPECT_EQ (gainRecorder.begins, 1);
    EXPECT_EQ (gainRecorder.ends, 1);
    EXPECT_EQ (gainRecorder.writesOutsideGestures(), 0);
}

TEST_F (RadarFixture, FollowsAutomationOnTheTick)
{
    ParameterRecorder recorder (*gain);
    // setValue changes the value without telling the host, as automation does; the slider has to
    // find the change itself on its next tick.
    gain->setValue (1.0f);
    morph->setValue (0.0f);
    tick();

    EXPECT_LT (radar->handlePosition.getDistanceFrom (at (r(), radar->startAngle)), 0.5f);
    // Following a value must not write it back, or the slider would compete with the automation it
    // displays.
    EXPECT_TRUE (recorder.writes.empty());
}

TEST_F (RadarFixture, GlowFollowsTheGainReduction)
{
    DisplayChannelDB channel (8, 1.0f);
    radar->addSource (&channel);

    // Brings the slider to a reduction of db and returns the alpha of the glow at the handle,
    // where the gradient starts.
    const auto reduce = [&] (float db)
    {
        // Two frames: the first still holds the value that opened it.
        for (int i = 0; i < 2 * channel.samplesPerFrame; ++i)
            channel.push (juce::Decibels::decibelsToGain (db));

        // A read folds in the frame read last, so the second tick shows the
        // newest frame alone.
        tick();
        tick();
        return radar->glow.getColour (0).getAlpha();
    };

    EXPECT_EQ (reduce (-18.0f), 255);
    // The glow reaches full strength at 18 dB of reduction and stays there, as -30 dB shows. It
    // does not grow in a straight line: 4.5 dB, a quarter of 18, already gives half the alpha.
    EXPECT_EQ (reduce (-4.5f), 128);
    EXPECT_EQ (reduce (-30.0f), 255);
    EXPECT_EQ (reduce (0.0f), 0);

    brightness->value = 50.0f;
    // Half the brightness halves the alpha: 127.5 becomes 63.75, rounded to 64.
    EXPECT_EQ (reduce (-4.5f), 64);

    EXPECT_EQ (radar->glow.point1, radar->handlePosition);
    // In a radial gradient the distance between the two points is the radius, here the slider's
    // height of 414 pixels, measured from the handle.
    EXPECT_EQ (radar->glow.point2, radar->handlePosition.translated (0.0f, 414.0f));
    // The alpha carries the glow's strength, so both colours are made opaque to compare the hue
    // alone.
    EXPECT_TRUE (uitest::sameColour (radar->glow.getColour (0).withAlpha ((juce::uint8) 255),
                                     lnf.findColour (CorvellLookAndFeel::accentColourId).withAlpha ((juce::uint8) 255)));
}

TEST_F (RadarFixture, NoGlowWithMetersOffOrTooDim)
{
    DisplayChannelDB channel (1, 1.0f);
    radar->addSource (&channel);

    for (int i = 0; i < 2 * (channel.samplesPerFrame + 1); ++i)
        channel.push (juce::Decibels::decibelsToGain (-20.0f));

    tick();
    const auto glowing = uitest::paintComponent (*radar);

    showMeters->value = 0.0f;
    tick();
    const auto metersOff = uitest::paintComponent (*radar);
    // Shows that the first image did hold a glow; without this the comparisons with metersOff
    // below would prove nothing.
    EXPECT_FALSE (uitest::sameImage (glowing, metersOff));

    showMeters->value = 1.0f;
    brightness->value = 0.5f;
    tick();
    EXPECT_FALSE (radar->glowEnabled);
    EXPECT_TRUE (uitest::sameImage (uitest::paintComponent (*radar), metersOff));

    // Dark from the start: never a glow.
    build();
    // The new slider starts with no source. Given the same channel, it must come out like the
    // picture with the meters off although it never had a glow to remove.
    radar->addSource (&channel);
    brightness->value = 0.0f;
    tick();
    tick();
    EXPECT_TRUE (uitest::sameImage (uitest::paintComponent (*radar), metersOff));
}

TEST_F (RadarFixture, LookAndFeelChangeRecoloursTheGlow)
{
    lnf.setColourScheme (2);
    // A new scheme does not reach the slider by itself; this notice does. No tick follows, so the
    // colours have to change in the handler.
    radar->sendLookAndFeelChange();

    const auto mark = lnf.findColour (CorvellLookAndFeel::meterMarkColour3Id);
    EXPECT_TRUE (uitest::sameColour (radar->glow.getColour (0), mark));
    // The outer end is the same colour at alpha 0, so the glow fades out without shifting towards
    // another hue.
    EXPECT_TRUE (uitest::sameColour (radar->glow.getColour (1), mark.withAlpha ((juce::uint8) 0)));
}

TEST_F (RadarFixture, NoAreaDrawsNothingAndStaysFinite)
{
    // Sizes whose inner area is empty, and one barely big enough.
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 52, 33 }, { 40, 100 }, { 300, 20 }, { 60, 40 } };

    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        build (w, h);
        tick();

        press ({ (float) w / 2.0f, (float) h / 2.0f });
        drag ({ 1.0f, 1.0f }, { (float) w / 2.0f, (float) h / 2.0f });
        release ({ 1.0f, 1.0f }, { (float) w / 2.0f, (float) h / 2.0f });

        EXPECT_TRUE (std::isfinite (radar->startAngle) && std::isfinite (radar->endAngle));
        EXPECT_TRUE (std::isfinite (radar->handlePosition.x) && std::isfinite (radar->handlePosition.y));

        for (auto* child : radar->getChildren())
        {
            const auto bounds = child->getBoundsInParent();
            // A child placed from a broken angle or radius would land at a wild integer position,
            // which isfinite cannot detect; the limit does.
            EXPECT_TRUE (std::abs (bounds.getX()) < 100000 && std::abs (bounds.getY()) < 100000);
        }

        if (radar->radius <= 0)
        {
            // paint is called directly on an image of at least 1 x 1, because an image without any
            // area could not be drawn into.
            EXPECT_FALSE (uitest::anyInk (uitest::paintImage (juce::jmax (1, w), juce::jmax (1, h),
                                                              [&] (juce::Graphics& g) { radar->paint (g); }),
                                          { 0, 0, juce::jmax (1, w), juce::jmax (1, h) }));
        }
    }
}

namespace
{
// Hands every call to the software renderer of an image while not being
// one itself, so a paint that keeps pixels of its own for that renderer
// draws through the renderer's own fills instead.
class PassThroughContext : public juce::LowLevelGraphicsContext
{
public:
    explicit PassThroughContext (juce::Image& image) : inner (image) {}

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void beginTransparencyLayer (float a) override { inner.beginTransparencyLayer (a); }
    void endTransparencyLayer() override { inner.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& l) override { inner.fillRectList (l); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { inner.drawGlyph (glyph, t); }

private:
    // Draws into the caller's pixels, as a juce::Image shares its data when copied, and holds the
    // clip, transform and fill that the calls above set.
    juce::LowLevelGraphicsSoftwareRenderer inner;
};
} // namespace

// The glow keeps the wedge's pixels for the software renderer; the picture
// must be the renderer's own radial fill of the wedge, pixel for pixel,
// whatever the glow's strength and wherever the handle stands, at the
// control page's size and at twice it.
TEST_F (RadarFixture, KeptGlowPixelsAreTheRenderersOwn)
{
    DisplayChannelDB channel (1, 1.0f);

    for (const auto size : { juce::Point<int> (569, 414), juce::Point<int> (1138, 828) })
    {
        build (size.x, size.y);
        radar->addSource (&channel);

        // Full and half strength with the handle in the same place, then a weaker glow with the
        // handle near the apex on the right, and a faint one with it at the left end of the arc.
        for (const auto& [reductionDb, gainValue, morphValue] : { std::tuple { -18.0f, 0.6f, 0.5f }, std::tuple { -4.5f, 0.6f, 0.5f },
                                                                  std::tuple { -9.0f, 0.05f, 0.9f }, std::tuple { -1.0f, 1.0f, 0.0f } })
        {
            SCOPED_TRACE (juce::String (size.x) + " wide, " + juce::String (reductionDb) + " dB at gain " + juce::String (gainValue));
            gain->setValue (gainValue);
            morph->setValue (morphValue);

            for (int i = 0; i < 2 * (channel.samplesPerFrame + 1); ++i)
                channel.push (juce::Decibels::decibelsToGain (reductionDb));

            tick();
            // The second tick drops what the first read folded in, so the reduction of the
            // previous case does not leak into this one.
            tick();

            const auto background = juce::Colour (0xff202830);
            juce::Image kept (juce::Image::RGB, radar->getWidth(), radar->getHeight(), true);
            juce::Image renderers (juce::Image::RGB, radar->getWidth(), radar->getHeight(), true);

            {
                juce::Graphics g (kept);
                g.fillAll (background);
                radar->paint (g);
            }

            {
                juce::Graphics g (renderers);
                g.fillAll (background);
                // The background above went through a plain Graphics in both images. Only the
                // Radar's paint passes through the wrapper, so a difference can come from nothing
                // else.
                PassThroughContext context (renderers);
                juce::Graphics through (context);
                radar->paint (through);
            }

            // Stops at the first difference, as later cases would mostly repeat it.
            ASSERT_TRUE (uitest::sameImage (kept, renderers));
        }
    }
}

// Rings, dashes and the scales' ticks that share no pixel are filled as one
// path per kind; the whole Radar with its scales and labels must come out
// as with a fill for each, at the page's sizes for UI scales 0.5 to 2 and
// with the handle and the morph pointer at either end and between.
TEST_F (RadarFixture, JoinedFillsDrawTheSamePixelsAsAFillEach)
{
    for (const auto& [scale, size] : { std::pair { 0.5f, juce::Point<int> (284, 207) }, std::pair { 1.0f, juce::Point<int> (569, 414) },
                                       std::pair { 1.5f, juce::Point<int> (853, 621) }, std::pair { 2.0f, juce::Point<int> (1138, 828) } })
    {
        // Set before build, because the layout made there depends on the scale as well as on the
        // size.
        uiScale->value = scale;
        build (size.x, size.y);

        for (const auto& [gainValue, morphValue] : { std::pair { 0.6f, 0.5f }, std::pair { 0.05f, 0.0f }, std::pair { 1.0f, 1.0f } })
        {
            SCOPED_TRACE (juce::String (size.x) + " wide, gain " + juce::String (gainValue) + ", morph " + juce::String (morphValue));
            gain->setValue (gainValue);
            morph->setValue (morphValue);
            tick();

            // Paints the slider's present state with joined or separate fills. No tick happens
            // between the two calls below, so the flags are all that differs.
            const auto paintWith = [&] (bool joined)
            {
                // The slider and its two axes each have a flag, and all three are set together so
                // that an image is wholly of one kind.
                radar->joinApartFills = joined;
                radar->leftAxis.joinApartTicks = joined;
                radar->rightAxis.joinApartTicks = joined;

                juce::Image image (juce::Image::RGB, radar->getWidth(), radar->getHeight(), true);
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xff202830));
                // Unlike paint, this also draws the children, which the axes' ticks and the labels
                // need.
                radar->paintEntireComponent (g, false);
                return image;
            };

            const auto joined = paintWith (true);
            const auto separate = paintWith (false);
            // Joining is exact only for shapes that share no pixel: where two edges touch the same
            // pixel, two fills blend into it twice and a joined path once, and the images would
            // part there.
            EXPECT_TRUE (uitest::sameImage (joined, separate));
        }
    }
}
