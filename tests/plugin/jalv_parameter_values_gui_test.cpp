// jalv, the reference LV2 host, runs the built bundle on a dummy JACK server
// of the test's own, with its generic controls (GTK) on the test's display.
// It asks the plug-in for its values (patch:Get) and shows what comes back;
// its dump of what the plug-in sends it must carry the values the plug-in
// holds (gain 6 dB, oversampling HIGH), as a host learns them from nothing
// else. (The console jalv of Debian 12 prints every parameter's control
// from one port's value, whatever a plug-in sends, so the GTK one is used.)

#include "support/ChildRun.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <regex>

#include <gtest/gtest.h>

using testsupport::ChildRun;
using testsupport::runChild;

namespace
{
// jackd with the dummy driver under a name of this process's own, so that
// nothing else on the machine (another test, a user's session) meets it.
class DummyJackServer
{
public:
    DummyJackServer() : name ("zestrel-test-" + std::to_string (::getpid()))
    {
        const std::vector<std::string> arguments { "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512" };
        std::vector<char*> argv;

        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        started = ::posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~DummyJackServer()
    {
        if (started)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    // Whether it answers within the deadline (a client may then connect).
    bool ready() const
    {
        ChildRun wait;
        wait.arguments = { "jack_wait", "-s", name, "-w", "-t", "30" };
        wait.changes["JACK_NO_START_SERVER"] = "1";
        return started && runChild (wait).exitedWith (0);
    }

    const std::string name;

private:
    pid_t pid = -1;
    bool started = false;
};

// The last value of the parameter in the patch:Set messages jalv dumped
// (Turtle, as jalv writes what the plug-in sends its controls).
std::optional<float> lastToldValue (const std::string& dump, const std::string& id)
{
    const std::regex set ("patch:property <urn:corvell-audio:zestrel:" + id + "> ;\\s*patch:value \"([^\"]+)\"\\^\\^xsd:float");
    std::optional<float> value;

    for (auto it = std::sregex_iterator (dump.begin(), dump.end(), set); it != std::sregex_iterator(); ++it)
        value = std::stof ((*it)[1]);

    return value;
}
} // namespace

TEST (JalvParameterValues, TheHostIsToldThePluginsValues)
{
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // A plug-in built with a sanitizer loads only into a process that has
    // the sanitizer's runtime loaded first, and jalv's GTK front end does not
    // start with it preloaded: it deadlocks in gtk_init on glibc's gettext
    // lock, before it loads any plug-in. The plug-in's LV2 code still runs
    // under the sanitizers in the tests that load the bundle through JUCE's
    // LV2 host.
    GTEST_SKIP() << "jalv.gtk3 cannot run with a sanitizer's runtime preloaded";
#endif

    DummyJackServer jack;
    ASSERT_TRUE (jack.ready());

    ChildRun run;
    run.arguments = { "stdbuf", "-oL", "jalv.gtk3", "--generic-ui", "--dump", "--jack-name", "zestrel-test", "urn:corvell-audio:zestrel" };
    run.changes["JACK_DEFAULT_SERVER"] = jack.name;
    run.changes["JACK_NO_START_SERVER"] = "1";
    run.changes["LV2_PATH"] = juce::File (ZESTREL_LV2_BUNDLE_DIR).getParentDirectory().getFullPathName().toStdString();
    run.timeoutMs = 60000;

    // The host runs until the user closes it; here, once both values came.
    run.until = [] (const std::string& output)
    {
        return lastToldValue (output, "gainDB").has_value() && lastToldValue (output, "oversampling").has_value();
    };

    const auto result = runChild (run);
    ASSERT_TRUE (result.started);
    EXPECT_FALSE (result.timedOut) << result.output;
    EXPECT_NE (result.output.find ("a patch:Get"), std::string::npos) << "jalv did not ask\n" << result.output;

    const auto gain = lastToldValue (result.output, "gainDB");
    const auto oversampling = lastToldValue (result.output, "oversampling");
    ASSERT_TRUE (gain.has_value()) << result.output;
    ASSERT_TRUE (oversampling.has_value()) << result.output;
    EXPECT_NEAR (*gain, 6.0f, 1.0e-4f);
    EXPECT_EQ (*oversampling, 1.0f);
}
