// The control page's drawing cost, with every display live ("showmeters"
// on, a tone feeding the meters from a thread of its own):
//  - one full frame of the page (a tick of the editor's timer source, then
//    the whole page painted), into an image in software and through an
//    OpenGL context (Mesa's llvmpipe on a private Xvfb); items are frames,
//    the argument is the page's width (757 at UI scale 1, 1514 at 2);
//  - the process's CPU while a window shows the page for 10 s, in software
//    and with OpenGL, silent and playing (the tone's own processing is
//    measured on its thread and left out of the figure).
// A software frame at scale 1 should stay well under 20 ms, so the 50 ms
// tick keeps its rate.

#include "tests/presets/PresetStoreFixture.h"
#include "tests/presets/TemporaryHome.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameter.h"
#include "processor/ZestrelProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/editor/LoneUIPage.h"
#include "ui/editor/ModulationGUIComponent.h"
#include "ui/editor/ZestrelPageBuilders.h"

#include <juce_opengl/juce_opengl.h>

#include "bench/RusageCpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// Mesa's software renderer: one render thread per context is enough here.
const bool fewRenderThreads = (::setenv ("LP_NUM_THREADS", "1", 0) == 0);

// A tone whose level swells twice a second, at about a real device's pace.
class ToneFeeder : public juce::Thread
{
public:
    explicit ToneFeeder (ZestrelProcessor& target) : juce::Thread ("tone feeder"), processor (target) {}
    // The thread is joined here, while ownCpu and the processor reference still exist, because
    // run() uses both until its last line.
    ~ToneFeeder() override { stopThread (5000); }

    void run() override
    {
        // 512 samples at 48 kHz match what Host passes to prepareToPlay.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0, time = 0.0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The sine runs through two periods a second, so the envelope moves between 0.05
                // and 0.95 and the sample never exceeds 0.95 in magnitude.
                const double envelope = 0.5 + 0.45 * std::sin (4.0 * juce::MathConstants<double>::pi * time);
                const float sample = (float) (envelope * std::sin (phase));
                // The buffer is refilled in full before every block, because processBlock works in
                // place and leaves its output there.
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                time += 1.0 / 48000.0;
            }

            processor.processBlock (buffer, midi);
            // A block lasts 512 / 48000 s, about 10.7 ms, so a 10 ms wait plus the processing
            // comes close to real time. stopThread wakes the wait early.
            wait (10);
        }

        // RUSAGE_THREAD counts the calling thread alone, so the figure has to be taken here, on
        // the feeder's own thread, once its last block is done.
        ownCpu.store (cpuSeconds (RUSAGE_THREAD));
    }

    ZestrelProcessor& processor;
    // Stays 0 until run() ends, so a reader must stop the thread first.
    std::atomic<double> ownCpu { 0.0 };
};

// The process-wide setup and the one processor that the benchmarks here share. The processor is
// built last, after the display, home folder and JUCE steps have run.
struct Host
{
    Host()
    {
        guitest::privateXServer();
        presettest::processHome ("/tmp/zestrel-control-page-bench-XXXXXX");
        presettest::initialiseJuceOnce();
        guitest::ignoreXErrors();
        installZestrelPageBuilders();

        processor = std::make_unique<ZestrelProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    std::unique_ptr<ZestrelProcessor> processor;
};

// Built on the first call, so a run that filters these benchmarks out never pays for the setup.
// Parameter values carry over from one benchmark to the next, which is why PageWindow sets the
// ones it depends on each time.
Host& host()
{
    static Host instance;
    return instance;
}

// Fills the context's page slot with fixed answers: a preset bar is reported as shown, and there
// is no navigation component.
struct StandInMainPage : public ModulationGUIComponent
{
    using ModulationGUIComponent::ModulationGUIComponent;
    bool shouldShowPresetBar() override { return true; }
    NavigationComponent* getNavigationComponent() override { return nullptr; }
};

// The page in a window of the editor's look-and-feel, with the context a
// main page would give it.
class PageWindow : public juce::Component
{
public:
    PageWindow (ZestrelProcessor& processor, float scale, bool openGL)
        : lookAndFeel (processor.uiScaleParameter),
          modulationPage (processor)
    {
        // From here on ticks come only from an explicit tick(), or from the timer that the idle
        // benchmark starts itself, so none lands in a measured frame by chance.
        timers.stopTimer();
        setReal (processor, "uiscale", scale);
        setReal (processor, "showmeters", 1.0f);

        context.processor = &processor;
        context.timerSource = &timers;
        context.lock = &lock;
        context.showMeters = processor.showMetersParameter;
        context.meterBrightness = processor.meterBrightnessParameter;
        context.uiScale = processor.uiScaleParameter;
        context.page = &modulationPage;
        context.midiLearn = processor.midiMappings.get();

        lookAndFeel.setColourScheme (1);
        setLookAndFeel (&lookAndFeel);
        // The context holds pointers to this window's members, so it is filled in before the page
        // is created from it. The window owns the returned page.
        page.reset (processor.parameterSet->createUIPage ("main", &processor.effect.getMeters(), context));
        addAndMakeVisible (*page);
        // Must follow the creation of the page, since resized() dereferences it. Scale 2 gives
        // 1514 x 1728.
        setSize ((int) (757.0f * scale), (int) (864.0f * scale));
        // Being opaque obliges paint() to cover the whole area, which its fillAll does.
        setOpaque (true);

        if (openGL)
        {
            glContext = std::make_unique<juce::OpenGLContext>();
            // JUCE wants the renderer and the painting mode set before the context is attached, as
            // attaching starts the rendering.
            glContext->setRenderer (&frames);
            glContext->setComponentPaintingEnabled (true);
            glContext->attachTo (*this);
        }
    }

    ~PageWindow() override
    {
        // Detaching comes first, so that no frame is rendered while the page is being taken apart.
        // The page then goes before the look-and-feel is cleared and before the timers, lock and
        // context it was given.
        if (glContext != nullptr)
            glContext->detach();

        removeFromDesktop();
        page.reset();
        setLookAndFeel (nullptr);
    }

    // Takes the value in the parameter's own units and maps it to the 0 to 1 that setValue
    // expects. The id must name an existing parameter, as the lookup's result is used directly.
    static void setReal (ZestrelProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = ZestrelProcessor::findCorvellParameter (processor.getParameters(), id);
        parameter->setValue (parameter->getNormalisableRange().convertTo0to1 (value));
    }

    // Returns false if the window is not up within 10 s. With OpenGL, one rendered frame is also
    // required, so that context start-up stays out of the measurements.
    bool show()
    {
        addToDesktop (0);
        setVisible (true);
        return pumpUntil ([this] { return isShowing() && (glContext == nullptr || frames.count.load() > 0); }, 10000);
    }

    // Runs the message loop in slices of 1 ms until the condition holds or the time is up; call it
    // on the message thread. A condition that is already true returns without pumping, and one
    // that is never true makes this a plain timed run of the loop.
    template <typename Condition>
    static bool pumpUntil (Condition&& condition, int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // Asked again, so that a condition met during the last slice still counts.
        return condition();
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }
    void resized() override { page->setBounds (getLocalBounds()); }

    // Counts rendered frames. JUCE calls renderOpenGL on the context's render thread while the
    // message thread reads the count, hence the atomic.
    struct FrameCounter : public juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override {}
        void renderOpenGL() override { count.fetch_add (1); }
        void openGLContextClosing() override {}
        std::atomic<int> count { 0 };
    };

    // Lets a benchmark run the timer's callback by hand, on its own thread and inside the timed
    // loop.
    struct Timers : public ManagedTimerSource
    {
        void tick() { timerCallback(); }
    };

    // Declaration order matters: the page is declared after everything its context points to, and
    // the OpenGL context after the frame counter it renders through, so each is destroyed before
    // what it uses.
    CorvellLookAndFeel lookAndFeel;
    Timers timers;
    juce::CriticalSection lock;
    StandInMainPage modulationPage;
    GUIContext context;
    std::unique_ptr<juce::Component> page;
    FrameCounter frames;
    std::unique_ptr<juce::OpenGLContext> glContext;
};

// The argument is a width in pixels: 1514 / 757 gives scale 2.
float scaleOf (const benchmark::State& state)
{
    return (float) state.range (0) / 757.0f;
}

void BM_ControlPageFrameSoftware (benchmark::State& state)
{
    auto& h = host();
    PageWindow window (*h.processor, scaleOf (state), false);
    // Declared after the window, so the thread stops before the window is destroyed.
    ToneFeeder feeder (*h.processor);
    feeder.startThread();
    // Gives the feeder time for a run of blocks, so the first measured frame already has a signal
    // to show.
    juce::Thread::sleep (200);

    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);

    for (auto _ : state)
    {
        window.timers.tick();
        juce::Graphics g (image);
        // Paints straight into the image; the window is never put on the desktop here.
        window.paintEntireComponent (g, true);
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_ControlPageFrameOpenGL (benchmark::State& state)
{
    auto& h = host();
    PageWindow window (*h.processor, scaleOf (state), true);

    if (! window.show())
    {
        state.SkipWithError ("no OpenGL frame on the private X server");
        return;
    }

    ToneFeeder feeder (*h.processor);
    feeder.startThread();

    for (auto _ : state)
    {
        // Read before the repaint is requested, so the wait below ends only on a frame counted
        // after this point.
        const int before = window.frames.count.load();
        window.timers.tick();
        // Marks the whole page dirty; otherwise only the areas the tick invalidated would be
        // redrawn.
        window.page->repaint();
        window.glContext->triggerRepaint();
        PageWindow::pumpUntil ([&] { return window.frames.count.load() > before; }, 5000);
    }

    state.SetItemsProcessed (state.iterations());
}

// Where a software frame's time goes: the same frame, each part of the
// page painted on its own, its mean milliseconds a frame as a counter.
void BM_ControlPageFrameBreakdown (benchmark::State& state)
{
    auto& h = host();
    PageWindow window (*h.processor, scaleOf (state), false);
    // The reference cast throws if the builder returned another kind of page, rather than
    // measuring the wrong one.
    auto& page = dynamic_cast<crv::Zestrel::LoneUIPage&> (*window.page);
    ToneFeeder feeder (*h.processor);
    feeder.startThread();
    juce::Thread::sleep (200);

    const std::vector<std::pair<const char*, std::vector<juce::Component*>>> parts {
        { "radar", { &page.radar } },
        { "meters", { &page.inputMeter, &page.outputMeter } },
        { "waveform", { &page.waveformDisplay } },
        { "curve", { &page.curveDisplay } },
        { "bands", { &page.sensitivityBands, &page.exciterBands, &page.toneBands } },
        { "knobs", { &page.attackKnob, &page.releaseKnob, &page.antiPumpKnob, &page.linkKnob, &page.shapeKnob,
                     &page.gateKnob, &page.squashKnob, &page.mixKnob, &page.nominalLevelKnob, &page.inputGainKnob,
                     &page.outputGainKnob } },
    };

    // These sums are in milliseconds, as is the frame total, since both come from the millisecond
    // counter.
    std::vector<double> seconds (parts.size(), 0.0);
    double all = 0.0;
    juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);

    for (auto _ : state)
    {
        window.timers.tick();
        juce::Graphics g (image);

        const auto frameStart = juce::Time::getMillisecondCounterHiRes();
        window.paintEntireComponent (g, true);
        // Only the painting is summed, so frame_ms leaves the tick out, while the benchmark's own
        // time covers both ticks and both rounds of painting.
        all += juce::Time::getMillisecondCounterHiRes() - frameStart;

        // The parts again, alone; their caches were refreshed by the frame,
        // so the tick's invalidation is repeated for each.
        window.timers.tick();

        for (size_t i = 0; i < parts.size(); ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (auto* part : parts[i].second)
            {
                // Painting a component directly does not check its own visibility, so a hidden one
                // would be charged for drawing the page never does.
                if (! part->isVisible())
                    continue;

                // A component paints from its own origin, so the origin is moved to its place. The
                // saved state puts it back, or the offsets would add up from part to part.
                juce::Graphics::ScopedSaveState saved (g);
                g.setOrigin (part->getPosition());
                part->paintEntireComponent (g, true);
            }

            seconds[i] += juce::Time::getMillisecondCounterHiRes() - start;
        }
    }

    const auto frames = (double) state.iterations();
    state.counters["frame_ms"] = all / frames;

    for (size_t i = 0; i < parts.size(); ++i)
        state.counters[juce::String (parts[i].first).toStdString() + "_ms"] = seconds[i] / frames;

    state.SetItemsProcessed (state.iterations());
}

// Arguments: OpenGL (0 or 1), playing (0 or 1).
void BM_ControlPageIdleCpu (benchmark::State& state)
{
    auto& h = host();
    const bool openGL = state.range (0) != 0;
    const bool playing = state.range (1) != 0;
    constexpr int seconds = 10;

    PageWindow window (*h.processor, 1.0f, openGL);

    if (! window.show())
    {
        state.SkipWithError ("the window never showed");
        return;
    }

    // The editor's real rate, 20 ticks a second, driven by the message loop pumped below.
    window.timers.startTimer (50);

    for (auto _ : state)
    {
        std::unique_ptr<ToneFeeder> feeder;

        if (playing)
        {
            feeder = std::make_unique<ToneFeeder> (*h.processor);
            feeder->startThread();
        }

        const double startCpu = cpuSeconds (RUSAGE_SELF);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const int startFrames = window.frames.count.load();

        // The condition is never met, so this simply keeps the window running for the full 10 s.
        PageWindow::pumpUntil ([] { return false; }, seconds * 1000);

        double audioCpu = 0.0;

        if (feeder != nullptr)
        {
            // The thread must have ended before its CPU is read, as it stores the figure on its
            // way out. When silent, audioCpu stays 0.
            feeder->stopThread (5000);
            audioCpu = feeder->ownCpu.load();
        }

        const double wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
        // RUSAGE_SELF covers all threads of the process, the feeder's included, so its share is
        // subtracted. With 1.5 s used in all and 0.5 s of it audio, 10 s of wall time gives 10
        // percent. Several busy threads can push the figure past 100.
        const double used = cpuSeconds (RUSAGE_SELF) - startCpu - audioCpu;
        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["audio_cpu_percent"] = 100.0 * audioCpu / wall;
        // Stays 0 in software, where no context is attached to call the counter.
        state.counters["gl_frames_per_s"] = (double) (window.frames.count.load() - startFrames) / wall;
        state.SetIterationTime (wall);
    }

    window.timers.stopTimer();
}
} // namespace

BENCHMARK (BM_ControlPageFrameSoftware)->Arg (757)->Arg (1514)->Unit (benchmark::kMillisecond);
// Real time, because the rendering happens on the context's own thread, which the main thread's
// CPU time would miss.
BENCHMARK (BM_ControlPageFrameOpenGL)->Arg (757)->Arg (1514)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ControlPageFrameBreakdown)->Arg (757)->Unit (benchmark::kMillisecond);
// One iteration is enough, as it already spans 10 s; the time reported is the wall time handed to
// SetIterationTime.
BENCHMARK (BM_ControlPageIdleCpu)->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 1, 1 })
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
