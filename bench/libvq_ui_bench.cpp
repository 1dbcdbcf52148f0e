// The library's look in use:
//  - a 4 KB answer as a message block gets it: converted from Markdown,
//    rendered in two faces and laid out in a 460 px text box (a block 504
//    wide); items are blocks;
//  - one tick of the animated logo with its paint at 100 x 24, the size of
//    the window's title logo; the argument holds the sweep (1) or the flat
//    colour (0); items are frames;
//  - the process's CPU while a window shows the sign-in panel for 10 s
//    (its background logo ticks every 33 ms), on a private Xvfb: from the
//    moment it shows (the first 5 s hold the logo's sweep; argument 0), and
//    within the 25 s between sweeps (argument 1).

#include "bench/MessageLoopFor.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

#include "libvq/api/RequestScheduler.h"
#include "libvq/signin/Auth.h"
#include "libvq/signin/LoginComponent.h"
#include "libvq/ui/AnimatedLogo.h"
#include "libvq/ui/LogoClock.h"
#include "libvq/ui/MessageComponent.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

struct Host
{
    Host()
    {
        guitest::privateXServer();

        // A private HOME: the sign-in state looks for its session file there.
        std::string pattern = "/tmp/libvq-ui-bench-home-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        home = juce::File (pattern);
        ::setenv ("HOME", pattern.c_str(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        juce::initialiseJuce_GUI();
        guitest::ignoreXErrors();
    }

    ~Host() { home.deleteRecursively(); }

    juce::File home;
};

Host& host()
{
    static Host instance;
    return instance;
}

// About 4 KB of an answer as the service writes them: headings, bold runs,
// items, a link and a table.
juce::String fourKilobyteAnswer()
{
    juce::String text;
    int section = 1;

    while (text.getNumBytesAsUTF8() < 4096)
    {
        text << "## Section " << section << ": **" << (section % 2 == 0 ? "Compression" : "Saturation") << "**\n"
             << "The *attack* sets how fast the compressor reacts; with **10 ms** the transients pass, "
                "with 1 ms they are caught. See [the guide](https://example.com/guide) for more.\n"
             << "- mix_level: 0.65, keeps some of the dry signal\n"
             << "* release: 120 ms, **slow enough** for a bus\n"
             << section << ". Turn the gate down until it opens on every hit.\n"
             << "| parameter | value |\n|---|---|\n| ratio | 4:1 |\n| knee | 6 dB |\n\n";
        ++section;
    }

    return text.substring (0, 4096);
}

void BM_MessageBlockAnswer (benchmark::State& state)
{
    host();
    const auto answer = fourKilobyteAnswer();

    vq::VqLookAndFeel lookAndFeel;
    vq::MessageComponent block ({}, false);
    block.setLookAndFeel (&lookAndFeel);
    block.setBounds (0, 0, (int) state.range (0) + vq::MessageComponent::horizontalMargin, 0);

    for (auto _ : state)
    {
        block.setMarkdownString (answer);
        benchmark::DoNotOptimize (block.getIntrinsicHeight());
    }

    block.setLookAndFeel (nullptr);
    state.SetItemsProcessed (state.iterations());
    state.SetBytesProcessed (state.iterations() * (int64_t) answer.getNumBytesAsUTF8());
}

void BM_AnimatedLogoFrame (benchmark::State& state)
{
    host();
    const bool sweep = state.range (0) != 0;

    juce::uint32 now = 1000;
    const auto previous = vq::LogoClock::setSource ([&now] { return now; });

    vq::VqLookAndFeel lookAndFeel;
    vq::AnimatedLogo logo;
    logo.stopTimer();
    logo.setLookAndFeel (&lookAndFeel);
    logo.setBounds (0, 0, 100, 24);

    // The first tick starts the cycle; then to the middle of the sweep or
    // of the flat part, and whole cycles from there keep the phase.
    logo.timerCallback();
    now += sweep ? 2500 : 15000;
    logo.timerCallback();

    juce::Image frame (juce::Image::ARGB, 100, 24, true);

    for (auto _ : state)
    {
        now += 30000;
        logo.timerCallback();

        juce::Graphics g (frame);
        g.fillAll (vq::VqLookAndFeel::MiddleGrey);
        logo.paintEntireComponent (g, true);
    }

    logo.setLookAndFeel (nullptr);
    vq::LogoClock::setSource (previous);
    state.SetItemsProcessed (state.iterations());
}

// Counts its paints, to show how often the panel is drawn.
struct CountingPanel : public vq::LoginComponent
{
    using vq::LoginComponent::LoginComponent;
    void paint (juce::Graphics& g) override { ++paints; vq::LoginComponent::paint (g); }
    int paints = 0;
};

class PanelWindow : public juce::DocumentWindow
{
public:
    explicit PanelWindow (vq::Auth& auth)
        : juce::DocumentWindow ("V.Q. Assistant", vq::VqLookAndFeel::MiddleGrey, juce::DocumentWindow::closeButton),
          panel (auth)
    {
        setLookAndFeel (&lookAndFeel);
        setUsingNativeTitleBar (false);
        panel.setSize (500, 600);
        setContentNonOwned (&panel, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    ~PanelWindow() override
    {
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    vq::VqLookAndFeel lookAndFeel;
    CountingPanel panel;
};

void BM_SignInPanelIdleCpu (benchmark::State& state)
{
    host();
    auto auth = std::make_shared<vq::Auth> (std::make_shared<vq::RequestScheduler>(), juce::URL(), "client", "production");
    PanelWindow window (*auth);

    const auto start = juce::Time::getMillisecondCounter();

    while (! window.isShowing() && juce::Time::getMillisecondCounter() - start < 10000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    if (! window.isShowing())
    {
        state.SkipWithError ("the window never showed");
        return;
    }

    // Past the first sweep.
    if (state.range (0) != 0)
        runMessageLoopFor (5500);

    for (auto _ : state)
    {
        const double startCpu = cpuSeconds();
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        const auto startPaints = window.panel.paints;

        runMessageLoopFor (10000);

        const double wall = (juce::Time::getMillisecondCounterHiRes() - startMs) * 1.0e-3;
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - startCpu) / wall;
        state.counters["panel_paints_per_s"] = (double) (window.panel.paints - startPaints) / wall;
        state.SetIterationTime (wall);
    }
}
} // namespace

BENCHMARK (BM_MessageBlockAnswer)->Arg (460)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnimatedLogoFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SignInPanelIdleCpu)->Arg (0)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
