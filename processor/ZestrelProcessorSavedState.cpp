#include "processor/ZestrelProcessor.h"

//==============================================================================
void ZestrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    CorvellAudioProcessor::setStateInformation (data, sizeInBytes);

    // A project that was just opened has nothing to undo. The undo manager
    // belongs to the message thread, where the parameter tree records the
    // restored values as undo steps of their own: there they are written
    // into the tree first and the history cleared after. A restore on
    // another thread hands this over, posted after its own value writes.
    callOnMessageThread ([] (CorvellAudioProcessor& base)
                         {
                             auto& processor = static_cast<ZestrelProcessor&> (base);
                             // Apart from a later restore on the host's thread,
                             // whose values the flush would otherwise write back.
                             const juce::ScopedLock sl (processor.stateLock);
                             processor.valueTreeState.copyState();
                             processor.undoManager.clearUndoHistory();
                         });
}

