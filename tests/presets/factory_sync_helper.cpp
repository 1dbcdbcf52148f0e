// A second process for the factory sync tests: another host starting the
// plug-in at the same time.
//
//   factory_sync_helper sync <base>   waits for <base>/go, runs one sync and
//                                     prints its state number
//   factory_sync_helper hold <base>   takes the sync lock, creates
//                                     <base>/held, waits for <base>/release,
//                                     writes the stamp from <base>/stamp-text
//                                     when that exists, then lets go
#include "FactorySyncLayout.h"
#include "platform/UserProcessLock.h"

#include <atomic>
#include <cstdio>

namespace
{
bool waitFor (const juce::File& file, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! file.exists())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 100;

    const juce::String mode (argv[1]);
    const syncfixture::Layout layout { juce::File (juce::String (argv[2])) };

    if (mode == "sync")
    {
        if (! waitFor (layout.base.getChildFile ("go"), 30000))
            return 101;

        auto context = layout.makeContext();
        const std::atomic<bool> stop { false };
        const auto result = runFactorySync (context, stop);
        std::printf ("%d\n", (int) result.state);
        return 0;
    }

    if (mode == "hold")
    {
        UserProcessLock lock ("CV_FactorySync_" + juce::String (syncfixture::productName), layout.locks);

        if (! lock.enter (5000))
            return 102;

        layout.base.getChildFile ("held").create();

        if (! waitFor (layout.base.getChildFile ("release"), 30000))
            return 103;

        const auto stampText = layout.base.getChildFile ("stamp-text");

        if (stampText.existsAsFile())
            layout.root.getChildFile (".factory_synced-" + juce::String (syncfixture::productName))
                .replaceWithText (stampText.loadFileAsString());

        lock.exit();
        return 0;
    }

    return 104;
}
