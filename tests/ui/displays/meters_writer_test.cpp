// The level displays painting on the message thread while a writer feeds
// their meter record at audio rate, as the audio thread does: the rings are
// shared without a lock, so this is the test to run under ThreadSanitizer
// (the README's build-tsan) to show the reads and writes do not race.

#include "tests/ui/displays/DisplayTestSupport.h"
#include "tests/ui/displays/MeterHarness.h"
#include "tests/ui/displays/MeterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (MetersWithAWriter, PaintWhileTheAudioThreadWrites)
{
    metertest::TwoScreens screens;
    crv::Zestrel::DspMeters<2> meters;
    displaytest::PageContext page;
    CorvellLookAndFeel lnf (page.uiScale.get());
    metertest::MeterHarness harness (meters, page.context);
    harness.setLookAndFeel (&lnf);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // 480 samples every 10 ms: 48 kHz.
    std::thread writer ([&]
    {
        metertest::SweepWriter sweep (meters);
        auto next = std::chrono::steady_clock::now();

        while (! stop.load())
        {
            sweep.write (480);
            blocks.fetch_add (1);
            next += std::chrono::milliseconds (10);
            std::this_thread::sleep_until (next);
        }
    });

    juce::Image image (juce::Image::ARGB, harness.getWidth(), harness.getHeight(), true);
    int paints = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // A second and a half of audio, through the sweep's first loud passage,
    // and at least 50 paints of every display.
    while ((blocks.load() < 150 || paints < 50) && juce::Time::getMillisecondCounter() < deadline)
    {
        page.timers.tick();
        juce::Graphics g (image);
        harness.paintEntireComponent (g, true);
        ++paints;
    }

    stop = true;
    writer.join();
    harness.setLookAndFeel (nullptr);

    EXPECT_GE (blocks.load(), 150);
    EXPECT_GE (paints, 50);

    // The meters followed the sweep: levels well above silence were held,
    // and the compressor's reduction showed.
    EXPECT_GT (harness.input.channels[0]->held, -30.0f);
    EXPECT_LT (harness.output.channels[4]->held, -0.5f);
    EXPECT_TRUE (harness.input.channels[0]->valueLabel->getText().isNotEmpty());
}
