// The assistant's window as a host opens it, through the built libvq loaded
// the way the plug-in loads it, from the host's thread, timed until the
// window's title bar is on the X screen as another program reads it:
//  - the first show of a new server's window (items: windows); the very
//    first of the process, with the library's fonts and images still to
//    load, is also reported alone ("first_process_ms");
//  - a show after a hide of the same window (items: windows).
// Where the time goes, with the library's code linked in and the
// benchmark's main thread as its message thread:
//  - the look-and-feel with its fonts, the title bar's three images, the
//    sign-in panel, the chat and dataset pages and the logo, the window
//    with its pages (made hidden), one paint of the window at 500 x 500;
//    the first time in the process (counters), and the look-and-feel, the
//    images, the window and its paint again (items: the part made or
//    painted).

#include "LibvqBenchSupport.h"
#include "libvq/ui/AssistantImages.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "ScreenStrip.h"
#include "processor/VqLibraryBinding.h"

#include <VqBinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace
{
using namespace libvqbench;

constexpr const char* schema = R"({"type": "object", "properties": {
    "gainDB": {"type": "number", "minimum": 0, "maximum": 36, "default": 6, "title": "Gain", "units": "dB"}}})";

// The window's place and its title bar's colour: the strip at y + 2 is
// title bar from edge to edge but for the close button and the icons.
constexpr int windowX = 100, windowY = 100, windowSize = 500;
constexpr unsigned int titleBarGrey = 0x2d2e30;

using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

PrivateHome& home()
{
    ScreenStrip::ignoreXErrors();
    static PrivateHome instance;
    return instance;
}

struct BuiltLibrary
{
    BuiltLibrary()
        : binding (juce::File (VQ_LIBRARY_FOLDER)),
          createApi (reinterpret_cast<CreateApiFunction> (binding.resolveSymbol ("CreateApi"))),
          releaseApi (reinterpret_cast<ReleaseApiFunction> (binding.resolveSymbol ("ReleaseApi"))),
          createServer (reinterpret_cast<CreateServerFunction> (binding.resolveSymbol ("CreateAssistantServer"))),
          releaseServer (reinterpret_cast<ReleaseServerFunction> (binding.resolveSymbol ("ReleaseAssistantServer")))
    {
        if (isLoaded())
            api = createApi (nullptr, 4);
    }

    bool isLoaded() const
    {
        return createApi != nullptr && releaseApi != nullptr && createServer != nullptr && releaseServer != nullptr;
    }

    vq::AssistantServer* makeServer()
    {
        auto* server = createServer (api, "zstl", "", schema, "system", nullptr, nullptr, &client);
        server->setBounds (windowX, windowY, windowSize, windowSize);
        return server;
    }

    VqLibraryBinding binding;
    CreateApiFunction createApi;
    ReleaseApiFunction releaseApi;
    CreateServerFunction createServer;
    ReleaseServerFunction releaseServer;
    vq::VqApi* api = nullptr;
    IdleClient client;
};

BuiltLibrary& library()
{
    home();
    static BuiltLibrary instance;
    return instance;
}

// Waits, reading the screen, until the title bar is there (painted) or
// gone; false after 10 s.
bool waitForTitleBar (const ScreenStrip& screen, bool shown)
{
    const auto start = Clock::now();

    while (msSince (start) < 10000.0)
    {
        const auto grey = screen.countPixels (windowX, windowY + 2, windowSize, titleBarGrey);

        if (shown ? grey >= windowSize / 2 : grey == 0)
            return true;
    }

    return false;
}

void BM_FirstShowThroughTheLibrary (benchmark::State& state)
{
    auto& lib = library();
    ScreenStrip screen;

    if (! lib.isLoaded() || ! screen.isConnected())
    {
        state.SkipWithError ("libvq or the X display could not be reached");
        return;
    }

    // Google Benchmark runs the function more than once; the process's
    // first window is the first iteration of the first run.
    static bool processFirst = true;
    static double first = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto* server = lib.makeServer();
        const auto start = Clock::now();
        state.ResumeTiming();

        server->setVisible (true);
        const auto painted = waitForTitleBar (screen, true);

        state.PauseTiming();
        if (processFirst)
        {
            first = msSince (start);
            processFirst = false;
        }
        lib.releaseServer (server);
        waitForTitleBar (screen, false);
        state.ResumeTiming();

        if (! painted)
        {
            state.SkipWithError ("the window did not appear");
            break;
        }
    }

    if (first > 0.0)
        state.counters["first_process_ms"] = first;

    state.SetItemsProcessed (state.iterations());
}

void BM_ShowAfterHideThroughTheLibrary (benchmark::State& state)
{
    auto& lib = library();
    ScreenStrip screen;

    if (! lib.isLoaded() || ! screen.isConnected())
    {
        state.SkipWithError ("libvq or the X display could not be reached");
        return;
    }

    auto* server = lib.makeServer();
    server->setVisible (true);
    waitForTitleBar (screen, true);

    for (auto _ : state)
    {
        state.PauseTiming();
        server->setVisible (false);
        waitForTitleBar (screen, false);
        state.ResumeTiming();

        server->setVisible (true);

        if (! waitForTitleBar (screen, true))
        {
            state.SkipWithError ("the window did not come back");
            break;
        }
    }

    lib.releaseServer (server);
    waitForTitleBar (screen, false);
    state.SetItemsProcessed (state.iterations());
}

//==============================================================================
// The library's code in this process.
SignedOutEngine& engine()
{
    ScreenStrip::ignoreXErrors();
    static SignedOutEngine instance { schema };
    return instance;
}

// The first time each part is made in this process, in the order a first
// show makes them (fonts, images, window, paint), in milliseconds.
void BM_FirstTimeParts (benchmark::State& state)
{
    auto& e = engine();

    for (auto _ : state)
    {
        auto start = Clock::now();
        auto lookAndFeel = std::make_unique<vq::VqLookAndFeel>();
        benchmark::DoNotOptimize (lookAndFeel->getFont().getHeight());
        state.counters["fonts_ms"] = msSince (start);

        start = Clock::now();
        benchmark::DoNotOptimize (vq::AssistantImages::plus().getWidth());
        benchmark::DoNotOptimize (vq::AssistantImages::history().getWidth());
        benchmark::DoNotOptimize (vq::AssistantImages::gear().getWidth());
        state.counters["images_ms"] = msSince (start);

        // The pages and the title bar's logo, each the first of its kind.
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        start = Clock::now();
        auto login = std::make_unique<vq::LoginComponent> (*e.api->auth);
        state.counters["signin_panel_ms"] = msSince (start);
        start = Clock::now();
        auto chat = std::make_unique<vq::ChatComponent> (*e.server);
        state.counters["chat_page_ms"] = msSince (start);
        start = Clock::now();
        auto dataset = std::make_unique<vq::DatasetComponent> (e.server->datasetBuilder);
        state.counters["dataset_page_ms"] = msSince (start);
        start = Clock::now();
        auto logo = std::make_unique<vq::AnimatedLogo>();
        state.counters["logo_ms"] = msSince (start);
        logo.reset();
        dataset.reset();
        chat.reset();
        login.reset();

        start = Clock::now();
        auto window = std::make_unique<vq::AssistantWindow> (*e.server, std::move (lookAndFeel), [] {});
        state.counters["window_ms"] = msSince (start);

        start = Clock::now();
        juce::Image image (juce::Image::ARGB, windowSize, windowSize, true);
        {
            juce::Graphics g (image);
            window->paintEntireComponent (g, true);
        }
        state.counters["paint_ms"] = msSince (start);

        window.reset();
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_LookAndFeelWithFonts (benchmark::State& state)
{
    for (auto _ : state)
    {
        vq::VqLookAndFeel lookAndFeel;
        benchmark::DoNotOptimize (lookAndFeel.getFont().getHeight());
    }

    state.SetItemsProcessed (state.iterations());
}

// What AssistantImages does once per process for the three title-bar
// images: parse each drawing and render it at its size.
void BM_TitleBarImagesRendered (benchmark::State& state)
{
    const std::tuple<const char*, int, int, int> drawings[] = {
        { VqBinaryData::plus_svg, VqBinaryData::plus_svgSize, 256, 256 },
        { VqBinaryData::history_svg, VqBinaryData::history_svgSize, 306, 256 },
        { VqBinaryData::gear_svg, VqBinaryData::gear_svgSize, 256, 256 },
    };

    for (auto _ : state)
    {
        for (const auto& [data, size, width, height] : drawings)
        {
            juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
            juce::Graphics g (image);
            drawable->drawWithin (g, juce::Rectangle<float> ((float) width, (float) height), juce::RectanglePlacement::stretchToFit, 1.0f);
        }
    }

    state.SetItemsProcessed (state.iterations() * 3);
}

void BM_WindowWithPagesMade (benchmark::State& state)
{
    auto& e = engine();

    for (auto _ : state)
    {
        auto lookAndFeel = std::make_unique<vq::VqLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        vq::AssistantWindow window (*e.server, std::move (lookAndFeel), [] {});
        benchmark::DoNotOptimize (window.getWidth());
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_WindowPainted (benchmark::State& state)
{
    auto& e = engine();
    auto lookAndFeel = std::make_unique<vq::VqLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    vq::AssistantWindow window (*e.server, std::move (lookAndFeel), [] {});
    juce::Image image (juce::Image::ARGB, windowSize, windowSize, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        window.paintEntireComponent (g, true);
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_FirstShowThroughTheLibrary)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ShowAfterHideThroughTheLibrary)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_FirstTimeParts)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LookAndFeelWithFonts)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TitleBarImagesRendered)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WindowWithPagesMade)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WindowPainted)->Unit (benchmark::kMillisecond);
