// A host of the assistant as a host developer writes one: no JUCE of its
// own, only the exported C functions of the built libvq.so.4, looked up with
// dlsym. Each round opens the library, creates the API object and the
// assistant with a client of its own, shows the window, releases both and
// closes the library at once, and prints how long dlclose took.
//
//   libvq_unload_host <library> <service base url> <rounds> <held round> <go file>
//
// The held round talks to the service's "/held" account path, which the
// test makes answer only much later; that round waits for the go file (the
// test creates it once the service has the request) before it releases, so
// that the request is still in flight when the library is closed. Odd rounds
// release and close on a thread of their own.
//
// Prints "round <n> dlclose_ms <ms>" per round and "done" at the end; any
// failure prints a line starting with "error" and exits with 1.
//
//   libvq_unload_host exit <library> <service base url> <go file>
//
// One round that quits instead of closing: it shows the window, prints
// "shown", waits for the go file, releases both objects and calls exit at
// once, as a host that is being quit does. Before exit it prints
// "exit_at <ms>", the monotonic clock's reading (CLOCK_MONOTONIC, the same
// in every process), so that the test can tell how long the exit took.

#include "libvq/api/ApiConfig.h"
#include "libvq/assistant/AssistantServer.h"
#include "tests/libvq/assistant/MonotonicClock.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
using CreateApiFunction = vq::VqApi* (*) (const vq::ApiConfig*, int);
using ReleaseApiFunction = void (*) (vq::VqApi*);
using CreateServerFunction = decltype (&CreateAssistantServer);
using ReleaseServerFunction = decltype (&ReleaseAssistantServer);

[[noreturn]] void fail (const std::string& what)
{
    std::printf ("error %s\n", what.c_str());
    std::fflush (stdout);
    std::exit (1);
}

char* copyText (const char* text)
{
    auto* copy = static_cast<char*> (std::malloc (std::strlen (text) + 1));

    if (copy == nullptr)
        fail ("out of memory");

    std::strcpy (copy, text);
    return copy;
}

void freeText (void* text)
{
    std::free (text);
}

class Client final : public vq::AssistantClient
{
public:
    const char* getSettings() override { return copyText (R"({"gainDB": 0.0})"); }
    void applySettings (const char*, bool) override {}
    const char* getPresetList() override { return copyText ("[]"); }
    void loadPreset (const char*) override {}
    void visibilityChanged() override { ++visibilityChanges; }

    std::atomic<int> visibilityChanges { 0 };
};

template <typename Predicate>
bool waitFor (Predicate&& predicate, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

template <typename Function>
Function lookUp (void* library, const char* name)
{
    auto* address = ::dlsym (library, name);

    if (address == nullptr)
        fail (std::string ("no ") + name);

    return reinterpret_cast<Function> (address);
}

bool fileExists (const char* path)
{
    if (auto* file = std::fopen (path, "rb"))
    {
        std::fclose (file);
        return true;
    }

    return false;
}

// Like most hosts with windows of their own, this one keeps X errors from
// ending the process; what the library does on a bare X server is another
// test's business. Xlib is looked up at run time, so that the host links
// nothing but the loader.
void keepXErrorsQuiet()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<SetHandler> (::dlsym (xlib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

// Generous: the window of a sanitizer build on a loaded machine.
constexpr int showWaitMs = 60000;
constexpr int goWaitMs = 120000;

// The library opened, its API object and assistant made with the client,
// and the assistant's window shown; any failure ends the program.
struct Shown
{
    void* library = nullptr;
    vq::VqApi* api = nullptr;
    vq::AssistantServer* server = nullptr;
};

Shown openAndShow (const std::string& libraryPath, const vq::ApiConfig& config, Client& client, const std::string& where)
{
    Shown shown;
    shown.library = ::dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (shown.library == nullptr)
        fail (std::string ("dlopen: ") + ::dlerror());

    shown.api = lookUp<CreateApiFunction> (shown.library, "CreateApi") (&config, 4);

    if (shown.api == nullptr)
        fail ("CreateApi refused");

    shown.server = lookUp<CreateServerFunction> (shown.library, "CreateAssistantServer") (
        shown.api, "zstl", "", R"({"type": "object", "properties": {"gainDB": {"type": "number"}}})", "", nullptr,
        freeText, &client);

    if (shown.server == nullptr)
        fail ("CreateAssistantServer refused");

    auto* server = shown.server;
    server->setBounds (40, 40, 420, 640);
    server->setVisible (true);

    if (! waitFor ([&] { return client.visibilityChanges > 0 && server->isVisible(); }, showWaitMs))
        fail ("the window was not shown" + where);

    return shown;
}

[[noreturn]] void showReleaseAndQuit (const std::string& libraryPath, const std::string& baseUrl, const char* goFile)
{
    keepXErrorsQuiet();

    const std::string accountUrl = baseUrl + "/account";
    const vq::ApiConfig config { baseUrl.c_str(), accountUrl.c_str(), "http://127.0.0.1:9", "client", "staging" };
    static Client client;
    const auto shown = openAndShow (libraryPath, config, client, "");

    std::printf ("shown\n");
    std::fflush (stdout);

    if (! waitFor ([&] { return fileExists (goFile); }, goWaitMs))
        fail ("no go file");

    const auto releaseStart = monotonicMs();
    lookUp<ReleaseServerFunction> (shown.library, "ReleaseAssistantServer") (shown.server);
    lookUp<ReleaseApiFunction> (shown.library, "ReleaseApi") (shown.api);
    const auto exitAt = monotonicMs();

    std::printf ("release_ms %.3f\nexit_at %.3f\n", exitAt - releaseStart, exitAt);
    std::fflush (stdout);
    std::exit (0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 5 && std::strcmp (argv[1], "exit") == 0)
        showReleaseAndQuit (argv[2], argv[3], argv[4]);

    if (argc != 6)
        fail ("usage: libvq_unload_host <library> <service base url> <rounds> <held round> <go file>, or exit <library> <service base url> <go file>");

    const std::string libraryPath = argv[1], baseUrl = argv[2];
    const int rounds = std::atoi (argv[3]), heldRound = std::atoi (argv[4]);
    const char* goFile = argv[5];

    keepXErrorsQuiet();

    const std::string assistantUrl = baseUrl, accountUrl = baseUrl + "/account", heldAccountUrl = baseUrl + "/held";

    for (int round = 0; round < rounds; ++round)
    {
        const bool held = round == heldRound;

        const vq::ApiConfig config { assistantUrl.c_str(), held ? heldAccountUrl.c_str() : accountUrl.c_str(),
                              "http://127.0.0.1:9", "client", "staging" };
        Client client;
        const auto [library, api, server] = openAndShow (libraryPath, config, client, " in round " + std::to_string (round));

        if (held && ! waitFor ([&] { return fileExists (goFile); }, goWaitMs))
            fail ("the held request never reached the service");

        const auto releaseServer = lookUp<ReleaseServerFunction> (library, "ReleaseAssistantServer");
        const auto releaseApi = lookUp<ReleaseApiFunction> (library, "ReleaseApi");
        double closeMs = -1.0;

        const auto releaseAndClose = [&]
        {
            releaseServer (server);
            releaseApi (api);

            const auto start = std::chrono::steady_clock::now();
            const int closed = ::dlclose (library);
            closeMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

            if (closed != 0)
                fail (std::string ("dlclose: ") + ::dlerror());
        };

        if (round % 2 == 1)
            std::thread (releaseAndClose).join();
        else
            releaseAndClose();

        std::printf ("round %d dlclose_ms %.3f\n", round, closeMs);
        std::fflush (stdout);
    }

    std::printf ("done\n");
    std::fflush (stdout);
    return 0;
}
