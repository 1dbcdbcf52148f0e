// What an open editor costs while the user only looks at it: the product's
// whole editor in a window of its own on a private Xvfb (big enough for UI
// scale 2), its own 50 ms timer running, for 10 s, in three cases:
//   0: the main page with no audio (nothing moves);
//   1: the main page with pink noise at -18 dBFS going through
//      processBlock on a thread of its own, blocks of 512 at 48 kHz paced
//      as a device would;
//   2: the preset library page with no audio;
//   3: no editor at all, no audio: the processor's own timers, the floor
//      under the other figures.
// Arguments: case, OpenGL (0 software, 1 OpenGL through Mesa), UI scale.
// Counters:
//   cpu_percent: CPU seconds per wall second of the whole process, every
//       thread (the audio thread and the OpenGL renderer's included);
//   audio_cpu_percent: the audio thread's own share of that;
//   xserver_cpu_percent: the X server's, which blits what was painted;
//   repaints_per_s: paint passes over the editor (each ends in its
//       paintOverChildren), software and OpenGL alike;
//   painted_kpx_per_s: thousands of pixels those passes covered (their clip
//       bounds), a measure of how much of the window each pass redrew;
//   load1: the machine's one-minute load average when the case ended.
// Run alone on a quiet machine for figures worth comparing;
// EDITOR_IDLE_SECONDS=1 makes a quick check that it still runs.

#include "tests/presets/PresetStoreFixture.h"
#include "tests/presets/TemporaryHome.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameter.h"
#include "ui/editor/ZestrelEditor.h"
#include "ui/editor/ZestrelMainPage.h"

#include "bench/MessageLoopFor.h"
#include "bench/RusageCpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Mesa's software renderer: one render thread per context, as in the gui
// tests.
const bool fewRenderThreads = (::setenv ("LP_NUM_THREADS", "1", 0) == 0);

// User and system seconds of another process, from /proc.
double processCpuSeconds (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String ((int) pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

    // After the name: state is field 3, utime 14 and stime 15 (1-based).
    if (fields.size() < 13)
        return 0.0;

    const auto ticks = (double) sysconf (_SC_CLK_TCK);
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks;
}

// Each thread's name and CPU seconds, for a look at where the time goes.
std::map<int, std::pair<juce::String, double>> threadCpu()
{
    std::map<int, std::pair<juce::String, double>> result;
    const auto ticks = (double) sysconf (_SC_CLK_TCK);

    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

        if (fields.size() >= 13)
            result[entry.getFileName().getIntValue()] = { stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
                                                          (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticks };
    }

    return result;
}

double loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

// Large enough for the editor at UI scale 2 (1534 x 1904 within 85 % of
// the height), started before JUCE opens its display.
guitest::PrivateXServer& bigXServer()
{
    static guitest::PrivateXServer server ("3200x2400x24");
    return server;
}

// Pink noise (Paul Kellet's economy filter over white noise) at -18 dBFS
// RMS, through the processor in blocks of 512 at the pace of a 48 kHz
// device.
class PinkNoisePlayer : public juce::Thread
{
public:
    explicit PinkNoisePlayer (ZestrelProcessor& target) : juce::Thread ("pink noise"), processor (target)
    {
        juce::Random random (44);
        noise.resize (48000 * 4);
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumSquares = 0.0;

        for (auto& sample : noise)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            sample = (float) (b0 + b1 + b2 + white * 0.1848);
            sumSquares += (double) sample * sample;
        }

        const double rms = std::sqrt (sumSquares / (double) noise.size());
        const auto gain = (float) (std::pow (10.0, -18.0 / 20.0) / rms);

        for (auto& sample : noise)
            sample *= gain;
    }

    ~PinkNoisePlayer() override { stopThread (5000); }

    void run() override
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t position = 0;
        const auto blockTime = std::chrono::nanoseconds (1000000000LL * blockSize / 48000);
        auto due = std::chrono::steady_clock::now();

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // The right channel half the table away, so the two differ.
                buffer.setSample (0, i, noise[position]);
                buffer.setSample (1, i, noise[(position + noise.size() / 2) % noise.size()]);
                position = (position + 1) % noise.size();
            }

            processor.processBlock (buffer, midi);
            due += blockTime;
            std::this_thread::sleep_until (due);
        }

        ownCpu.store (cpuSeconds (RUSAGE_THREAD));
    }

    ZestrelProcessor& processor;
    std::vector<float> noise;
    std::atomic<double> ownCpu { 0.0 };
};

// The product's editor, counting its paint passes.
class CountingEditor : public ZestrelEditor
{
public:
    using ZestrelEditor::ZestrelEditor;

    void paintOverChildren (juce::Graphics& g) override
    {
        ZestrelEditor::paintOverChildren (g);
        ++passes;
        pixels += (double) g.getClipBounds().getWidth() * (double) g.getClipBounds().getHeight();
    }

    int passes = 0;
    double pixels = 0.0;
};

struct Host
{
    Host()
    {
        bigXServer();
        presettest::processHome ("/tmp/zestrel-editor-idle-bench-XXXXXX");
        presettest::initialiseJuceOnce();
        guitest::ignoreXErrors();

        processor = std::make_unique<ZestrelProcessor>();
        guitest::waitFor ([this] { return ! processor->presetManager->isScanning(); });
        processor->settings.setValue (ZestrelMainPage::hasSeenTutorialKey, true);
        processor->prepareToPlay (48000.0, 512);
    }

    void setReal (const juce::String& id, float value)
    {
        auto* parameter = ZestrelProcessor::findCorvellParameter (processor->getParameters(), id);
        parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (value));
    }

    std::unique_ptr<ZestrelProcessor> processor;
};

Host& host()
{
    static Host instance;
    return instance;
}

void BM_EditorIdle (benchmark::State& state)
{
    auto& h = host();
    const int kind = (int) state.range (0);
    const bool openGL = state.range (1) != 0;
    const auto scale = (float) state.range (2);
    // EDITOR_IDLE_SECONDS shortens the span for a run that only checks the
    // benchmark still works.
    const int seconds = juce::jlimit (1, 600, juce::SystemStats::getEnvironmentVariable ("EDITOR_IDLE_SECONDS", "10").getIntValue());
    const int settleMs = juce::jmin (3, seconds) * 1000;

    if (! bigXServer().isRunning())
    {
        state.SkipWithError ("Xvfb did not start");
        return;
    }

    h.setReal ("useOGL", openGL ? 1.0f : 0.0f);
    h.setReal ("uiscale", scale);
    h.setReal ("showmeters", 1.0f);
    runMessageLoopFor (200);

    for (auto _ : state)
    {
        // Case 3, the processor with no editor, is the floor the editor's
        // figures stand on.
        auto editor = std::make_unique<CountingEditor> (*h.processor);

        if (kind == 3)
            editor.reset();

        if (editor != nullptr)
        {
            editor->setTopLeftPosition ({ 0, 0 });
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        if (editor != nullptr && ! guitest::waitFor ([&] { return editor->isShowing() && editor->mainPage != nullptr; }))
        {
            state.SkipWithError ("the editor never showed its pages");
            return;
        }

        if (kind == 2)
        {
            auto& bar = editor->navBar->presetBar;
            bar.buttonClicked (&bar.libraryButton);
        }

        std::unique_ptr<PinkNoisePlayer> player;

        if (kind == 1)
        {
            player = std::make_unique<PinkNoisePlayer> (*h.processor);
            player->startThread (juce::Thread::Priority::high);
        }

        // Past the first paints, and past any decay left by an earlier case.
        runMessageLoopFor (settleMs);

        const pid_t server = bigXServer().processId();
        const double startCpu = cpuSeconds (RUSAGE_SELF);
        const double startServerCpu = processCpuSeconds (server);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto startThreads = threadCpu();
        const int startPasses = editor != nullptr ? editor->passes : 0;
        const double startPixels = editor != nullptr ? editor->pixels : 0.0;

        runMessageLoopFor (seconds * 1000);

        const double wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
        const double used = cpuSeconds (RUSAGE_SELF) - startCpu;
        const double serverUsed = processCpuSeconds (server) - startServerCpu;
        const int passes = editor != nullptr ? editor->passes - startPasses : 0;

        // EDITOR_IDLE_THREADS=1 prints each thread's share of the span.
        if (std::getenv ("EDITOR_IDLE_THREADS") != nullptr)
        {
            std::cerr << "  threads at start " << startThreads.size() << ", highest id " << startThreads.rbegin()->first
                      << "; at end " << threadCpu().size() << ", highest id " << threadCpu().rbegin()->first << "\n";

            for (const auto& [id, thread] : threadCpu())
            {
                const auto before = startThreads.find (id);
                const double spent = thread.second - (before != startThreads.end() ? before->second.second : 0.0);

                if (spent > 0.0)
                    std::cerr << "  thread " << thread.first << ": " << 100.0 * spent / wall << " %\n";
            }
        }
        const double pixels = editor != nullptr ? editor->pixels - startPixels : 0.0;
        double audioCpu = 0.0;

        if (player != nullptr)
        {
            // The thread's whole life, of which the measured span is most.
            player->stopThread (5000);
            audioCpu = player->ownCpu.load() * (double) seconds * 1000.0 / (double) (seconds * 1000 + settleMs);
        }

        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["audio_cpu_percent"] = 100.0 * audioCpu / wall;
        state.counters["xserver_cpu_percent"] = 100.0 * serverUsed / wall;
        state.counters["repaints_per_s"] = (double) passes / wall;
        state.counters["painted_kpx_per_s"] = pixels / wall * 1.0e-3;
        state.counters["opengl_used"] = editor != nullptr && editor->context != nullptr ? 1.0 : 0.0;
        state.counters["ui_scale"] = editor != nullptr ? (double) editor->getWidth() / 767.0 : 0.0;
        state.counters["load1"] = loadAverage();
        state.SetIterationTime (wall);

        editor.reset();
        runMessageLoopFor (200);
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_EditorIdle)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 1, 2 } })
    ->Args ({ 3, 0, 1 })
    ->ArgNames ({ "case", "gl", "scale" })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
