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
// Timed is the two calls together (ReleaseApi, the last release, shuts the
// request pool down); the counters give the longest release of the run and
// each call's mean share. Items are releases. VQ_BENCH_LIBRARY_FOLDER (a
// folder with libvq.so.4) points it at another build, such as an older one.

#include "PrivateHome.h"
#include "SignedInLibvq.h"
#include "tests/support/FakeService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

    testsupport::FakeService service;
    libvqbench::SignedInLibvq libvq;
    libvqbench::IdleClient client;
};

void BM_ReleaseWithRequestsHeld (benchmark::State& state)
{
    static PrivateHome home;
    static Library library;

    if (! library.isReady())
    {
        state.SkipWithError ("libvq or the test service could not be started");
        return;
    }

    const bool held = state.range (0) > 0;
    const auto base = library.service.baseUrl().toStdString();
    const vq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "client", "bench" };
    double longestMs = 0.0, serverMs = 0.0, apiMs = 0.0;

    for (auto _ : state)
    {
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
            return;
        }

        if (! held)
            std::this_thread::sleep_for (std::chrono::milliseconds (answersSettleMs));

        const auto start = std::chrono::steady_clock::now();
        library.libvq.releaseServer (server);
        const auto serverReleased = std::chrono::steady_clock::now();
        library.libvq.releaseApi (api);
        const auto end = std::chrono::steady_clock::now();

        const auto totalMs = millisecondsBetween (start, end);
        state.SetIterationTime (totalMs / 1000.0);
        longestMs = std::max (longestMs, totalMs);
        serverMs += millisecondsBetween (start, serverReleased);
        apiMs += millisecondsBetween (serverReleased, end);

        // Not timed: the cancelled requests end on their own before the
        // next round starts.
        if (held && ! library.service.waitForEvents ("client_closed", clientsGoneBefore + requestsAtStart, cancelWaitMs))
        {
            state.SkipWithError ("the held requests were never cancelled");
            return;
        }
    }

    const auto releases = (double) state.iterations();
    state.counters["longest_ms"] = longestMs;
    state.counters["server_ms"] = serverMs / releases;
    state.counters["api_ms"] = apiMs / releases;
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_ReleaseWithRequestsHeld)->Arg (0)->Arg (3)->UseManualTime()->Unit (benchmark::kMillisecond);
