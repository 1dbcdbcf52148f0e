#include "processor/MidiLearn.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameter.h"

void MidiLearn::CandidateList::add (int controller, int lowest, int highest) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        auto& candidate = items[(size_t) i];

        if (candidate.controller == controller)
        {
            candidate.lowest = juce::jmin (candidate.lowest, (std::int32_t) lowest);
            candidate.highest = juce::jmax (candidate.highest, (std::int32_t) highest);
            return;
        }
    }

    if (size < maxCandidates)
        items[(size_t) size++] = { controller, lowest, highest };
}

MidiLearn::MidiLearn (MidiMappingHolder& owner) : holder (&owner)
{
}

void MidiLearn::arm (CorvellParameter* parameter)
{
    armedParameter.store (parameter, std::memory_order_release);
    startTicking();
}

void MidiLearn::disarm (CorvellParameter* parameter)
{
    auto* expected = parameter;

    if (armedParameter.compare_exchange_strong (expected, nullptr, std::memory_order_acq_rel))
        startTicking();
}

void MidiLearn::startTicking()
{
    if (! isTimerRunning())
        startTimer (tickIntervalMs);
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

void MidiLearn::controllerReceived (int controller, int value) noexcept
{
    if (armedParameter.load (std::memory_order_acquire) == nullptr)
        return;

    pendingCandidates.add (controller, value, value);
    controllerSeen.store (true, std::memory_order_release);
    flushPendingCandidates();
}

void MidiLearn::flushPendingCandidates() noexcept
{
    if (pendingCandidates.size == 0)
        return;

    // Nothing armed any more: what is left belongs to a learn that ended.
    if (armedParameter.load (std::memory_order_acquire) == nullptr)
    {
        pendingCandidates.clear();
        return;
    }

    int expected = noOwner;

    if (! candidatesOwner.compare_exchange_strong (expected, audioOwner, std::memory_order_acquire, std::memory_order_relaxed))
        return; // the timer is reading; keep them for the next call

    for (int i = 0; i < pendingCandidates.size; ++i)
    {
        const auto& pending = pendingCandidates.items[(size_t) i];
        candidates.add (pending.controller, pending.lowest, pending.highest);
    }

    pendingCandidates.clear();
    candidatesOwner.store (noOwner, std::memory_order_release);
}

bool MidiLearn::takeCandidates (CandidateList& out) noexcept
{
    int expected = noOwner;

    if (! candidatesOwner.compare_exchange_strong (expected, timerOwner, std::memory_order_acquire, std::memory_order_relaxed))
        return false; // the audio thread is appending; take them next tick

    out = candidates;
    candidates.clear();
    candidatesOwner.store (noOwner, std::memory_order_release);
    return true;
}

void MidiLearn::timerCallback()
{
    auto* armed = armedParameter.load (std::memory_order_acquire);

    if (armed != nullptr)
    {
        CandidateList taken;
        takeCandidates (taken);

        if (taken.size > 0)
        {
            // The controller moved furthest is the one the user meant; on
            // equal spans the later one wins.
            int best = 0;

            for (int i = 1; i < taken.size; ++i)
            {
                const auto& candidate = taken.items[(size_t) i];
                const auto& chosen = taken.items[(size_t) best];

                if (candidate.highest - candidate.lowest >= chosen.highest - chosen.lowest)
                    best = i;
            }

            holder->bindLearnedController (*armed, taken.items[(size_t) best].controller);
        }

        previousParameter = armed;
        return;
    }

    if (previousParameter != nullptr)
    {
        // Armed and released without touching a controller: the user asked
        // to forget the parameter's bindings.
        if (! controllerSeen.load (std::memory_order_acquire))
        {
            holder->removeBindingsOf (previousParameter->getParameterID());
            previousParameter->midiCC.store (-1, std::memory_order_relaxed);
            previousParameter->learnArmed.store (false, std::memory_order_relaxed);
        }

        controllerSeen.store (false, std::memory_order_release);
        previousParameter = nullptr;

        // Controllers that arrived after the last tick of this learn must
        // not bind the next parameter armed.
        CandidateList stale;
        takeCandidates (stale);
    }

    // The learn has ended: nothing to do until a control arms again.
    stopTimer();
}
