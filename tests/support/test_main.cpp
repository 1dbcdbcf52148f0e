#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// Every test executable runs with JUCE initialised, so tests that need the
// message thread can pump it. The main thread is the message thread.
int main (int argc, char** argv)
{
    // JUCE wakes its Linux message loop by writing to a socket pair. A
    // plug-in instance loaded by a test has a JUCE of its own, and a late
    // post into a queue whose reading end is already gone must fail quietly
    // instead of killing the test with SIGPIPE (hosts ignore SIGPIPE too).
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
