// What the editor's tick repaints. The editor's window is stood in for by a
// framebuffer that, like a window system, keeps its pixels and has only the
// areas the editor invalidated painted again after each tick. After a long
// sequence of meter values that framebuffer must equal, pixel for pixel, a
// picture of the whole editor drawn afresh: a display that skipped a
// repaint it needed, or repainted too small an area, leaves stale pixels
// behind. And a page whose displays rest asks for no repaint at all, while
// one meter value that moves repaints only its column.

#include "EditorGuiSupport.h"

#include "tests/ui/displays/MeterTestSupport.h"

#include "ui/editor/LoneUIPage.h"
#include "ui/editor/ZestrelMainPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace editortest;

namespace
{
// Takes every area the editor invalidates, instead of its window.
class DirtyAreas : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { whole = true; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
    void releaseResources() override {}

    void clear()
    {
        areas.clear();
        whole = false;
    }

    bool isEmpty() const { return ! whole && areas.isEmpty(); }

    juce::RectangleList<int> areas;
    bool whole = false;
};

// A screen tall enough for the editor at UI scale 2 (1534 x 1904 within
// 85 % of the height), started before JUCE opens its display.
guitest::PrivateXServer& bigXServer()
{
    static guitest::PrivateXServer server ("3200x2400x24");
    return server;
}

class EditorRepaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bigXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
    }

    // The editor in software mode at `scale`, its timers stopped, its pages
    // built and laid out; it ticks only when the test says.
    void open (float scale)
    {
        processor = makeProcessor();
        setReal (*processor, "useOGL", 0.0f);
        setReal (*processor, "showmeters", 1.0f);
        setReal (*processor, "meterbrightness", 100.0f);
        setScale (*processor, scale);
        editor = openBuiltEditor (*processor);
        editor->setVisible (true);
        ASSERT_NE (editor->mainPage, nullptr);

        auto* main = dynamic_cast<ZestrelMainPage*> (editor->mainPage.get());
        ASSERT_NE (main, nullptr);
        page = dynamic_cast<crv::Zestrel::LoneUIPage*> (main->productPage.get());
        ASSERT_NE (page, nullptr);

        dirty = new DirtyAreas();
        editor->setCachedComponentImage (dirty);
        framebuffer = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paintAll (framebuffer);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->setCachedComponentImage (nullptr);

        editor.reset();
        processor.reset();
    }

    // The whole editor drawn afresh, every cached picture in it redrawn.
    void paintAll (juce::Image& image)
    {
        std::function<void (juce::Component&)> invalidate = [&] (juce::Component& c)
        {
            c.repaint();

            for (auto* child : c.getChildren())
                invalidate (*child);
        };

        invalidate (*editor);
        dirty->clear();
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        editor->paintEntireComponent (g, true);
    }

    // One tick of the editor's timer source, and then what a window system
    // does with the areas it asked to repaint.
    void tick()
    {
        editor->timerCallback();

        if (dirty->isEmpty())
            return;

        juce::Graphics g (framebuffer);

        if (! dirty->whole)
            g.reduceClipRegion (dirty->areas);

        g.fillAll (juce::Colours::black);
        editor->paintEntireComponent (g, true);
        dirty->clear();
    }

    crv::Zestrel::DspMeters<2>& meters() { return processor->effect.getMeters(); }

    // A linear channel's latest value, as the effect leaves it.
    static void writeLatest (DisplayChannel& channel, float value)
    {
        for (int i = 0; i < 2 * channel.samplesPerFrame + 1; ++i)
            channel.push (value);
    }

    // The first pixel where two pictures differ, or none.
    static juce::String firstDifference (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return "at " + juce::String (x) + ", " + juce::String (y) + ": " + a.getPixelAt (x, y).toString()
                           + " on the framebuffer, " + b.getPixelAt (x, y).toString() + " drawn afresh";

        return {};
    }

    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<ZestrelEditor> editor;
    crv::Zestrel::LoneUIPage* page = nullptr;
    DirtyAreas* dirty = nullptr; // owned by the editor
    juce::Image framebuffer;
};
} // namespace

TEST_F (EditorRepaint, TheRepaintedWindowEqualsTheEditorDrawnAfresh)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        open (scale);
        juce::Random random (40);

        for (int step = 0; step < 90; ++step)
        {
            auto& m = meters();
            const int phase = step % 10;

            // Levels that move on some ticks and rest on others, over the
            // whole scale: silence, ordinary levels, and clips above 0 dB.
            if (phase < 6)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const float level = step > 70 ? -144.0f : random.nextFloat() * 66.0f - 63.0f;
                    metertest::writeLevelDb (m.inputPeak[(size_t) c], level);
                    metertest::writeLevelDb (m.inputRms[(size_t) c], level - 6.0f);
                    metertest::writeLevelDb (m.outputPeak[(size_t) c], level + 1.0f);
                    metertest::writeLevelDb (m.outputRms[(size_t) c], level - 5.0f);
                }

                metertest::writeLevelDb (m.reduction, -random.nextFloat() * 20.0f);
                metertest::writeLevelDb (m.outputReduction, -random.nextFloat() * 12.0f);
            }

            // The waveform gets a few frames on most ticks, none on some,
            // and silence at the end.
            if (phase != 3 && phase != 7)
            {
                for (int f = 0; f < 1 + random.nextInt (12); ++f)
                {
                    const float v = step > 60 ? -144.0f : random.nextFloat() * 80.0f - 78.0f;
                    metertest::writeFrame (m.waveform, v, v + random.nextFloat() * 4.0f);
                }
            }

            // The curve's settings move now and then.
            if (step % 15 == 5)
            {
                writeLatest (m.curveDrive, random.nextFloat() * 24.0f);
                writeLatest (m.curveShape, random.nextFloat() * 100.0f);
                writeLatest (m.curveOrder, (float) random.nextInt (3));
            }

            // The Radar's handle, and the meters hidden and shown again.
            if (step == 20)
                setReal (*processor, "gainDB", 12.0f);

            if (step == 30)
                setReal (*processor, "showmeters", 0.0f);

            if (step == 34)
                setReal (*processor, "showmeters", 1.0f);

            if (step == 45)
                setReal (*processor, "meterbrightness", 40.0f);

            tick();
        }

        // Resting ticks leave the picture as it is.
        for (int i = 0; i < 5; ++i)
            tick();

        juce::Image fresh (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        paintAll (fresh);
        EXPECT_EQ (firstDifference (framebuffer, fresh), juce::String());

        EXPECT_EQ (editor->getWidth(), (int) (767.0f * scale));
        const auto stem = juce::String ("editor-repainted-x") + juce::String ((int) scale);
        guitest::savePng (framebuffer, editorgui::screenshotFolder().getChildFile (stem + ".png"));
        TearDown();
    }
}

TEST_F (EditorRepaint, RestingDisplaysAskForNothingAndOneMeterValueRepaintsItsColumn)
{
    open (1.0f);
    auto& m = meters();

    // Some life first, then rest: every value stays where it is.
    for (int c = 0; c < 2; ++c)
    {
        metertest::writeLevelDb (m.inputPeak[(size_t) c], -12.0f);
        metertest::writeLevelDb (m.inputRms[(size_t) c], -18.0f);
        metertest::writeLevelDb (m.outputPeak[(size_t) c], -10.0f);
        metertest::writeLevelDb (m.outputRms[(size_t) c], -16.0f);
    }

    metertest::writeLevelDb (m.reduction, -4.0f);

    for (int f = 0; f < 40; ++f)
        metertest::writeFrame (m.waveform, -30.0f, -20.0f);

    for (int i = 0; i < 3; ++i)
        tick();

    dirty->clear();

    for (int i = 0; i < 20; ++i)
    {
        editor->timerCallback();
        EXPECT_TRUE (dirty->isEmpty()) << "tick " << i << " asked to repaint " << dirty->areas.getBounds().toString();
        dirty->clear();
    }

    // Silence scrolling through the waveform changes nothing drawn once
    // the ring holds nothing else.
    for (int f = 0; f < crv::Zestrel::DspMeters<2>::waveformFrames; ++f)
        metertest::writeFrame (m.waveform, -144.0f, -144.0f);

    tick();

    for (int i = 0; i < 20; ++i)
    {
        metertest::writeFrame (m.waveform, -144.0f, -144.0f);
        editor->timerCallback();
        EXPECT_TRUE (dirty->isEmpty()) << "silent tick " << i << " asked to repaint " << dirty->areas.getBounds().toString();
        dirty->clear();
    }

    // The left input's peak moves: its column of the input meter, and
    // nothing else, is repainted.
    metertest::writeLevelDb (m.inputPeak[0], -3.0f);
    editor->timerCallback();

    ASSERT_FALSE (dirty->isEmpty());
    EXPECT_FALSE (dirty->whole);
    const auto meter = editor->getLocalArea (&page->inputMeter, page->inputMeter.getLocalBounds());
    const int columnLeft = meter.getX() + (int) page->inputMeter.columnLeft (0);
    const auto column = juce::Rectangle<int> (columnLeft, meter.getY(), page->inputMeter.columnWidth + 2, meter.getHeight());
    const auto repainted = dirty->areas.getBounds();
    EXPECT_TRUE (column.contains (repainted)) << repainted.toString() << " outside the column " << column.toString();
    EXPECT_GT (repainted.getWidth(), page->inputMeter.columnWidth / 2);
}
