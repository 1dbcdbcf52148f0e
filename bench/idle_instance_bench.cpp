// What an instance costs while nothing happens: the built VST3 and LV2, and
// LSP's compressor for comparison, loaded through JUCE's hosting in a
// process of their own, prepared, no editor, the host's message loop
// blocking as an application's does. Each case runs in a child process, so
// its figure is that process's CPU time (getrusage, every thread) over the
// measured span, as a percentage of one core; the machine's other load does
// not enter it. "Silence" adds an audio thread that processes silent blocks
// of 512 frames at 48 kHz at real-time pace.
//
// "Assistant" is libvq alone, loaded as the plug-in loads it, signed in to
// the test service, its assistant window shown once and hidden, nothing
// reported.
//
// What is measured is built with this tree; ZESTREL_BENCH_VST3 (the .vst3
// bundle), ZESTREL_BENCH_LV2 (the .lv2 bundle) and VQ_BENCH_LIBRARY_FOLDER
// (a folder with libvq.so.4) point it at others, such as an older build. IDLE_BENCH_SECONDS sets the span (10 s;
// a brief run, --benchmark_min_time below 1 s, measures 0.2 s).

#include "PrivateHome.h"
#include "RusageCpu.h"
#include "ScreenStrip.h"
#include "SignedInLibvq.h"
#include "tests/support/FakeService.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr const char* lspCompressorUri = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
constexpr const char* lspBundleFolder = "/usr/lib/lv2";

double measuredSeconds = 10.0;
std::string selfPath;

juce::String fromEnvironment (const char* name, const char* fallback)
{
    const auto* value = std::getenv (name);
    return juce::String (value != nullptr && *value != 0 ? value : fallback);
}

juce::String vst3Bundle()
{
    const auto built = juce::File (ZESTREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    return fromEnvironment ("ZESTREL_BENCH_VST3", built.getFullPathName().toRawUTF8());
}

juce::String lv2Bundle() { return fromEnvironment ("ZESTREL_BENCH_LV2", ZESTREL_LV2_BUNDLE_DIR); }

std::unique_ptr<juce::AudioPluginInstance> load (const std::string& kind)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> format;

    if (kind == "vst3")
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (found, vst3Bundle());
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        const bool zestrel = kind == "lv2";
        const auto folder = zestrel ? juce::File (lv2Bundle()).getParentDirectory().getFullPathName() : juce::String (lspBundleFolder);
        format->searchPathsForPlugins (juce::FileSearchPath (folder), false, false);
        format->findAllTypesForFile (found, zestrel ? "urn:corvell-audio:zestrel" : lspCompressorUri);
    }

    if (found.isEmpty())
        return nullptr;

    juce::String error;
    return format->createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// Blocks of silence at the pace a sound card asks for them.
class SilentAudioThread
{
public:
    explicit SilentAudioThread (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instancesToRun)
        : instances (instancesToRun), thread ([this] { run(); })
    {
    }

    ~SilentAudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();

        while (! stop)
        {
            for (auto& instance : instances)
            {
                buffer.clear();
                midi.clear();
                instance->processBlock (buffer, midi);
            }

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// libvq signed in, with its window hidden again, in this process.
class HiddenAssistant
{
public:
    HiddenAssistant()
    {
        if (! library.isLoaded() || ! service.isRunning())
            return;

        const auto base = service.baseUrl().toStdString();
        const vq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "client", "bench" };
        api = library.createApi (&config, 4);

        if (api == nullptr)
            return;

        server = library.createServer (api, "zstl", "", R"({"type": "object"})", "system", R"({"gainDB": 6})", nullptr, &client);
        server->setVisible (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        server->setVisible (false);
    }

    ~HiddenAssistant()
    {
        if (server != nullptr)
            library.releaseServer (server);

        if (api != nullptr)
            library.releaseApi (api);
    }

    bool isReady() const { return server != nullptr; }

private:
    testsupport::FakeService service;
    libvqbench::SignedInLibvq library;
    libvqbench::IdleClient client;
    vq::VqApi* api = nullptr;
    vq::AssistantServer* server = nullptr;
};

// What JUCE's VST3 hosting starts on the host's side for every plug-in it
// loads, whatever the plug-in does: a 60 Hz timer that hands parameter
// changes to the edit controller. "Host timer" is the host alone with one
// such timer, so the VST3 figures can be read against it.
class HostSideTimer final : private juce::Timer
{
public:
    HostSideTimer() { startTimerHz (60); }
    ~HostSideTimer() override { stopTimer(); }

private:
    void timerCallback() override {}
};

// The child: loads `count` instances of `kind` ("none" loads nothing),
// prepares them, lets start-up settle, then blocks in the message loop for
// the measured span and prints the process's CPU share over it.
int runChild (const std::string& kind, int count, bool silence)
{
    // The plug-in keeps its settings and presets under the user's home.
    const PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; kind != "none" && kind != "timer" && kind != "assistant" && i < count; ++i)
    {
        auto instance = load (kind);

        if (instance == nullptr)
        {
            std::fprintf (stderr, "could not load %s\n", kind.c_str());
            return 1;
        }

        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        instances.push_back (std::move (instance));
    }

    std::unique_ptr<HostSideTimer> hostTimer;

    if (kind == "timer")
        hostTimer = std::make_unique<HostSideTimer>();

    std::unique_ptr<HiddenAssistant> assistant;

    if (kind == "assistant")
    {
        // The window's X errors are not what is measured.
        ScreenStrip::ignoreXErrors();
        assistant = std::make_unique<HiddenAssistant>();

        if (! assistant->isReady())
        {
            std::fprintf (stderr, "could not make the assistant\n");
            return 1;
        }
    }

    std::unique_ptr<SilentAudioThread> audio;

    if (silence)
        audio = std::make_unique<SilentAudioThread> (instances);

    // Start-up work (preset scans, deferred refreshes) is not what is
    // measured.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    double before = 0.0, after = 0.0;
    std::thread measurer ([&]
                          {
                              before = cpuSeconds (RUSAGE_SELF);
                              std::this_thread::sleep_for (std::chrono::duration<double> (measuredSeconds));
                              after = cpuSeconds (RUSAGE_SELF);
                              juce::MessageManager::getInstance()->stopDispatchLoop();
                          });
    juce::MessageManager::getInstance()->runDispatchLoop();
    measurer.join();

    audio.reset();

    for (auto& instance : instances)
        instance->releaseResources();

    instances.clear();
    assistant.reset();
    std::printf ("%.6f\n", 100.0 * (after - before) / measuredSeconds);
    return 0;
}

// Runs a child and reads its figure; negative when it failed. The child is
// started from an argument vector, with no shell in between.
double cpuPercentOfChild (const std::string& kind, int count, bool silence)
{
    juce::ChildProcess child;
    const juce::StringArray arguments { selfPath.c_str(), "--child", kind.c_str(), juce::String (count),
                                        silence ? "silence" : "idle", juce::String (measuredSeconds) };

    if (! child.start (arguments, juce::ChildProcess::wantStdOut))
        return -1.0;

    const auto output = child.readAllProcessOutput().trim();
    child.waitForProcessToFinish (-1);

    if (child.getExitCode() != 0 || ! output.containsOnly ("0123456789.-e+"))
        return -1.0;

    return output.isNotEmpty() ? output.getDoubleValue() : -1.0;
}

void runCase (benchmark::State& state, const std::string& kind, bool silence)
{
    const int count = kind == "none" || kind == "timer" || kind == "assistant" ? 0 : (int) state.range (0);
    double percent = 0.0;

    for (auto _ : state)
    {
        percent = cpuPercentOfChild (kind, count, silence);

        if (percent < 0.0)
        {
            state.SkipWithError ("the child process failed");
            return;
        }
    }

    state.counters["cpu_percent_of_core"] = percent;
    state.SetLabel ("process CPU over " + std::to_string (measuredSeconds) + " s");
}

void BM_IdleHostAlone (benchmark::State& state) { runCase (state, "none", false); }
void BM_IdleHostTimer (benchmark::State& state) { runCase (state, "timer", false); }
void BM_IdleZestrelVst3 (benchmark::State& state) { runCase (state, "vst3", false); }
void BM_IdleZestrelLv2 (benchmark::State& state) { runCase (state, "lv2", false); }
void BM_IdleLspCompressorLv2 (benchmark::State& state) { runCase (state, "lsp", false); }
void BM_SilenceZestrelVst3 (benchmark::State& state) { runCase (state, "vst3", true); }
void BM_SilenceZestrelLv2 (benchmark::State& state) { runCase (state, "lv2", true); }
void BM_SilenceLspCompressorLv2 (benchmark::State& state) { runCase (state, "lsp", true); }
void BM_IdleHiddenAssistant (benchmark::State& state) { runCase (state, "assistant", false); }

// Each case is one child process; repeating it would only repeat the span.
BENCHMARK (BM_IdleHostAlone)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleHostTimer)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleZestrelVst3)->Arg (1)->Arg (10)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleZestrelLv2)->Arg (1)->Arg (10)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleLspCompressorLv2)->Arg (1)->Arg (10)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_SilenceZestrelVst3)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_SilenceZestrelLv2)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_SilenceLspCompressorLv2)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleHiddenAssistant)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace

int main (int argc, char** argv)
{
    selfPath = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    if (const auto* seconds = std::getenv ("IDLE_BENCH_SECONDS"))
        measuredSeconds = std::atof (seconds);

    if (argc >= 6 && std::strcmp (argv[1], "--child") == 0)
    {
        measuredSeconds = std::atof (argv[5]);
        return runChild (argv[2], std::atoi (argv[3]), std::strcmp (argv[4], "silence") == 0);
    }

    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--benchmark_min_time=", 21) == 0 && std::atof (argv[i] + 21) < 1.0)
            measuredSeconds = 0.2;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
