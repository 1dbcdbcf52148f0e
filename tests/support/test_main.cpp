#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with JUCE initialised, so tests that need the
// message thread can pump it. The main thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
