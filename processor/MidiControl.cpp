#include "processor/MidiControl.h"

#include "processor/MidiMappingHolder.h"
#include "processor/MidiMappingLookup.h"
#include "processor/parameters/CorvellParameter.h"

#include <algorithm>
#include <vector>

MidiControl::MidiControl (MidiMappingHolder& owner, juce::AudioProcessor& processorToControl)
    : holder (&owner),
      processor (&processorToControl),
      wake ([this]
            {
                if (! isTimerRunning())
                    startTimer (tickIntervalMs);
            })
{
    scratch.ensureStorageAllocated (scratchCapacity);
}

MidiControl::~MidiControl()
{
    stopTimer();
}

bool MidiControl::push (float value, const juce::String& parameterID) noexcept
{
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        auto& slot = queue[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        slot.value = value;
        slot.parameterID = parameterID;
    }

    // Published (the scope has ended): the timer may drain it.
    wake.ring();
    return true;
}

void MidiControl::timerCallback()
{
    struct Change
    {
        CorvellParameter* parameter;
        float value;
    };

    std::vector<Change> changes;

    for (;;)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            break;

        auto& slot = queue[(size_t) (size1 > 0 ? start1 : start2)];
        const float value = slot.value;

        // Take the text out and leave the slot empty, so the audio thread
        // never drops the last reference to a text when it reuses the slot.
        juce::String parameterID;
        std::swap (parameterID, slot.parameterID);
        fifo.finishedRead (1);

        if (parameterID.isEmpty())
            break;

        auto* parameter = findCorvellParameterIn (processor->getParameters(), parameterID);

        if (parameter == nullptr || parameter->learnArmed.load (std::memory_order_relaxed))
            continue;

        auto existing = std::find_if (changes.begin(), changes.end(), [parameter] (const Change& c) { return c.parameter == parameter; });

        if (existing != changes.end())
            existing->value = value;
        else
            changes.push_back ({ parameter, value });
    }

    // As the editor does it: one gesture per parameter, the host and every
    // listener told. The host records the move, the processor's own
    // listeners react (an oversampling switch takes effect) and the preset
    // shows as modified.
    for (const auto& change : changes)
    {
        change.parameter->beginChangeGesture();
        change.parameter->setValueNotifyingHost (change.value);
        change.parameter->endChangeGesture();
    }

    // Drained: the timer waits for the next value's wake. One that came
    // while it drained has woken it already, and restarts it.
    if (fifo.getNumReady() == 0)
        stopTimer();
}
