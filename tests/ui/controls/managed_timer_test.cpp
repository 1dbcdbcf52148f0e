#include "ui/controls/ManagedTimer.h"
#include "ui/controls/ManagedTimerSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if defined (__SSE__) || defined (__x86_64__)
 #include <xmmintrin.h>
#endif

#include <functional>
#include <memory>
#include <vector>

namespace
{
// Counts its ticks and runs an optional action on each.
class Probe : public ManagedTimer
{
public:
    explicit Probe (ManagedTimerSource* source, std::function<void (Probe&)> onTick = {})
        : ManagedTimer (source), action (std::move (onTick))
    {
    }

    void managedTimerCallback() override
    {
        ++ticks;

        if (action)
            action (*this);
    }

    int ticks = 0;
    std::function<void (Probe&)> action;
};
} // namespace

TEST (ManagedTimer, EachRegisteredTimerRunsOncePerTick)
{
    ManagedTimerSource source;
    EXPECT_EQ (source.getTimerInterval(), 50);

    Probe a (&source), b (&source), c (&source);

    source.timerCallback();
    source.timerCallback();

    for (auto* probe : { &a, &b, &c })
        EXPECT_EQ (probe->ticks, 2);

    {
        Probe shortLived (&source);
        source.timerCallback();
        EXPECT_EQ (shortLived.ticks, 1);
    }

    // Gone between ticks: not called again, the others still are.
    source.timerCallback();
    EXPECT_EQ (a.ticks, 4);
}

TEST (ManagedTimer, NullSourceNeverTicks)
{
    ManagedTimerSource source;
    auto loose = std::make_unique<Probe> (nullptr);
    Probe registered (&source);

    source.timerCallback();
    EXPECT_EQ (loose->ticks, 0);
    EXPECT_EQ (loose->source, nullptr);

    loose.reset();
    source.timerCallback();
    EXPECT_EQ (registered.ticks, 2);
}

TEST (ManagedTimer, CallbacksMayCreateAndDestroyTimersDuringATick)
{
    ManagedTimerSource source;
    std::vector<std::unique_ptr<Probe>> probes;

    for (int i = 0; i < 6; ++i)
        probes.push_back (std::make_unique<Probe> (&source));

    // Whichever runs first destroys every other probe and puts new ones in
    // their place (perhaps at the same addresses).
    bool done = false;
    std::vector<Probe*> destroyed;
    std::vector<std::unique_ptr<Probe>> added;

    for (auto& probe : probes)
    {
        probe->action = [&] (Probe& self)
        {
            if (done)
                return;

            done = true;

            for (auto& other : probes)
            {
                if (other.get() != &self)
                {
                    destroyed.push_back (other.get());
                    other.reset();
                    added.push_back (std::make_unique<Probe> (&source));
                }
            }
        };
    }

    source.timerCallback();

    // Nothing destroyed was called (that would have crashed or shown in
    // the count below), and nothing added ran in the tick it was added in.
    int survivors = 0;
    for (auto& probe : probes)
        if (probe != nullptr)
            survivors += probe->ticks;

    EXPECT_EQ (survivors, 1);

    for (auto& probe : added)
        EXPECT_EQ (probe->ticks, 0);

    // From the next tick on, every live timer runs once.
    source.timerCallback();

    for (auto& probe : added)
        EXPECT_EQ (probe->ticks, 1);
}

TEST (ManagedTimer, ACallbackMayDestroyItsOwnTimer)
{
    ManagedTimerSource source;
    Probe before (&source), after (&source);
    auto self = std::make_unique<Probe> (&source);
    self->action = [&self] (Probe&) { self.reset(); };

    source.timerCallback();
    EXPECT_EQ (self, nullptr);
    EXPECT_EQ (before.ticks, 1);
    EXPECT_EQ (after.ticks, 1);
}

TEST (ManagedTimer, TicksFlushDenormalsAndRestoreTheMode)
{
   #if defined (__SSE__) || defined (__x86_64__)
    const auto floatingPointMode = [] { return _mm_getcsr(); };
   #else
    GTEST_SKIP() << "reads the SSE control register";
    const auto floatingPointMode = [] { return 0u; };
   #endif

    ManagedTimerSource source;
    const auto modeBefore = floatingPointMode();

    volatile float tiny = 1.0e-30f;
    float product = 1.0f;
    Probe probe (&source, [&] (Probe&) { product = tiny * 1.0e-10f; });

    source.timerCallback();

    EXPECT_EQ (product, 0.0f);
    EXPECT_EQ (floatingPointMode(), modeBefore);

    // Outside a tick the same product is a denormal.
    const float outside = tiny * 1.0e-10f;
    EXPECT_NE (outside, 0.0f);
}

TEST (ManagedTimer, TheSourceTicksOnTheMessageLoop)
{
    ManagedTimerSource source;
    Probe probe (&source);

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (probe.ticks < 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GE (probe.ticks, 3);
}
