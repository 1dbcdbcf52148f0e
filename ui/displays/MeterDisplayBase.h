#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/DisplayChannelBase.h"

#include <vector>

// The base of every display of values the signal processing produces: a
// display range and an ordered list of meter channels, with the reads that
// fold what a channel's writer produced since the display last looked.
//
// The audio thread writes the channels without a lock; the reads run on the
// message thread with a read position of the display's own per source (the
// index of the first frame it has not read). The caller loads the write
// position once, with acquire ordering, before a read, and a read never
// looks past it, so every frame it folds is complete. A reader a whole ring
// behind may see a frame being replaced; a display can live with that.
class MeterDisplayBase : public juce::Component
{
public:
    using Source = DisplayChannelMutableBase;
    using Frame = DisplayChannelMutableBase::Frame;

    MeterDisplayBase();
    ~MeterDisplayBase() override;

    // Appends a source and returns its index; a null source is refused
    // with -1.
    virtual int addSource (Source* source);
    // False for an index outside the list.
    virtual bool removeSource (int index);
    // Empties the list; false.
    virtual bool clearSources();
    // Replaces an entry (null included); an index outside does nothing.
    virtual void setSource (int index, Source* source);
    // Empties the list; true.
    virtual bool removeAllSources();
    // Stored as given; no check of their order.
    virtual void setRange (float minimum, float maximum);

    // The reads over a ring of `capacity` frames (a power of two, at least
    // 1). Each folds the frame before `readPosition` (the last one this
    // reader consumed) with every frame from `readPosition` up to
    // `writePosition`; when the writer has wrapped since the last read, up
    // to the end of the ring, and the rest is read next time. The read
    // position moves on to where the next read starts.
    virtual float getMinimum (const Frame* frames, int capacity, int writePosition, int& readPosition);
    virtual float getMaximum (const Frame* frames, int capacity, int writePosition, int& readPosition);
    // The mean of (low + high) / 2 over the new frames only; with none, the
    // previous frame's.
    virtual float getAverage (const Frame* frames, int capacity, int writePosition, int& readPosition);

    // The same reads over a source as it stands now.
    float getMinimumOf (const Source& source, int& readPosition);
    float getMaximumOf (const Source& source, int& readPosition);
    float getAverageOf (const Source& source, int& readPosition);

    float rangeMinimum = 0.0f;
    float rangeMaximum = 1.0f;
    std::vector<Source*> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterDisplayBase)
};
