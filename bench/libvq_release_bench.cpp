// How long a host waits when it lets go of libvq: ReleaseAssistantServer
// and then ReleaseApi, on the built library loaded as the plug-in loads it,
// called from the benchmark's thread as a host calls them from its message
// thread. The library is signed in to the test service, and its assistant's
// start asks the service for three things (the user's record, the models,
// the first page of past conversations).
//
//   BM_ReleaseWithRequestsHeld/0  the service answers at once; the release
//                                 comes once the answers are in
//   BM_ReleaseWithRequestsHeld/3  the service takes all three requests and
//                                 answers none: they are on the wire when
//                                 the release comes
//
//   BM_ReleaseAfterShow/<ms>/<held>  the assistant's window is shown
//                                 (setVisible from the host's thread) and
//                                 released <ms> after: 0, while the window
//                                 is still being built, 100 while its first
//                                 paints run, 500 once it has settled; held
//                                 1 with the start's three requests on the
//                                 wire, 0 with their answers in
//
// Timed is the two calls together (ReleaseApi, the last release, shuts the
// request pool down); the counters give the longest release of the run,
// each call's mean share and each call's longest. Items are releases. VQ_BENCH_LIBRARY_FOLDER (a
// folder with libvq.so.4) points it at another build, such as an older one.
// The worst case is the one a host feels: read longest_ms, and run it with
// the machine busy (say eight `yes > /dev/null` alongside), as a user's
// machine is while a session plays.

#include "PrivateHome.h"
#include "SignedInLibvq.h"
#include "tests/support/FakeService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace
{
constexpr int requestsAtStart = 3;

// The start's answers, when they are not held, reach the library well
// within this after the service has logged the last request.
constexpr int answersSettleMs = 300;

constexpr int requestWaitMs = 20000;

// Held requests are cancelled by the release; the service notes when each
// client has gone.
constexpr int cancelWaitMs = 20000;

double millisecondsBetween (std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

struct Library
{
    bool isReady() const { return libvq.isLoaded() && service.isRunning(); }

    // Serves the whole run, however long it is asked to be (a test's
    // service ends after ten minutes).
    testsupport::FakeService service { false, 24 * 3600 };
    libvqbench::SignedInLibvq libvq;
    libvqbench::IdleClient client;
};

struct Round
{
    double totalMs = 0.0, serverMs = 0.0, apiMs = 0.0;
};

// One round: create, wait for the start's requests, then what comes before
// the release (answers settling, a show and a pause), then the timed
// release. Empty when the round could not be run; the reason is given.
std::optional<Round> releaseRound (benchmark::State& state, Library& library, bool held,
                                   const std::function<void (vq::AssistantServer&)>& beforeRelease)
{
    const auto base = library.service.baseUrl().toStdString();
    const vq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "client", "bench" };

    library.service.reset (held ? testsupport::FakeService::behaviour ({ { "stall", 60 } })
                                : testsupport::FakeService::behaviour ({ { "service", "assistant" } }));
    const auto requestsBefore = library.service.requests().size();
    const auto clientsGoneBefore = library.service.events ("client_closed").size();

    auto* api = library.libvq.createApi (&config, 4);
    auto* server = api != nullptr ? library.libvq.createServer (api, "zstl", "", R"({"type": "object"})", "system", R"({"gainDB": 6})",
                                                                nullptr, &library.client)
                                  : nullptr;

    if (server == nullptr || ! library.service.waitForEvents ("request", requestsBefore + requestsAtStart, requestWaitMs))
    {
        state.SkipWithError ("the assistant's start did not reach the service");
        return std::nullopt;
    }

    if (! held)
        std::this_thread::sleep_for (std::chrono::milliseconds (answersSettleMs));

    beforeRelease (*server);

    const auto start = std::chrono::steady_clock::now();
    library.libvq.releaseServer (server);
    const auto serverReleased = std::chrono::steady_clock::now();
    library.libvq.releaseApi (api);
    const auto end = std::chrono::steady_clock::now();

    // Not timed: the cancelled requests end on their own before the next
    // round starts.
    if (held && ! library.service.waitForEvents ("client_closed", clientsGoneBefore + requestsAtStart, cancelWaitMs))
    {
        state.SkipWithError ("the held requests were never cancelled");
        return std::nullopt;
    }

    return Round { millisecondsBetween (start, end), millisecondsBetween (start, serverReleased),
                   millisecondsBetween (serverReleased, end) };
}

Library* readyLibrary (benchmark::State& state)
{
    static PrivateHome home;
    static Library library;

    if (! library.isReady())
    {
        state.SkipWithError ("libvq or the test service could not be started");
        return nullptr;
    }

    return &library;
}

void runReleases (benchmark::State& state, bool held, const std::function<void (vq::AssistantServer&)>& beforeRelease)
{
    auto* library = readyLibrary (state);

    if (library == nullptr)
        return;

    double longestMs = 0.0, serverMs = 0.0, apiMs = 0.0, longestServerMs = 0.0, longestApiMs = 0.0;

    for (auto _ : state)
    {
        const auto round = releaseRound (state, *library, held, beforeRelease);

        if (! round.has_value())
            return;

        state.SetIterationTime (round->totalMs / 1000.0);
        longestMs = std::max (longestMs, round->totalMs);
        longestServerMs = std::max (longestServerMs, round->serverMs);
        longestApiMs = std::max (longestApiMs, round->apiMs);
        serverMs += round->serverMs;
        apiMs += round->apiMs;
    }

    const auto releases = (double) state.iterations();
    state.counters["longest_ms"] = longestMs;
    state.counters["server_ms"] = serverMs / releases;
    state.counters["api_ms"] = apiMs / releases;
    state.counters["longest_server_ms"] = longestServerMs;
    state.counters["longest_api_ms"] = longestApiMs;
    state.SetItemsProcessed (state.iterations());
}

void BM_ReleaseWithRequestsHeld (benchmark::State& state)
{
    runReleases (state, state.range (0) > 0, [] (vq::AssistantServer&) {});
}

void BM_ReleaseAfterShow (benchmark::State& state)
{
    const auto pauseMs = (int) state.range (0);

    runReleases (state, state.range (1) > 0, [pauseMs] (vq::AssistantServer& server)
    {
        server.setBounds (100, 100, 500, 500);
        server.setVisible (true);
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
    });
}
} // namespace

BENCHMARK (BM_ReleaseWithRequestsHeld)->Arg (0)->Arg (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReleaseAfterShow)
    ->ArgsProduct ({ { 0, 100, 500 }, { 0, 1 } })
    ->ArgNames ({ "ms", "held" })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
