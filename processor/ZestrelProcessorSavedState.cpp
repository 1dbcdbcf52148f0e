#include "processor/ZestrelProcessor.h"

//==============================================================================
void ZestrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    CorvellAudioProcessor::setStateInformation (data, sizeInBytes);

    // A project that was just opened has nothing to undo. The parameter tree
    // records the restored values on the message thread, as undo steps of
    // their own, so they are written into it first and the history cleared
    // after; from another thread that happens on the message thread.
    undoManager.clearUndoHistory();

    callOnMessageThread ([] (ZestrelProcessor& processor)
                         {
                             processor.valueTreeState.copyState();
                             processor.undoManager.clearUndoHistory();
                         });
}

