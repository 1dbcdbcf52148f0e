/*
 * Keeps a display's list of sources and reduces the frames waiting in a ring to one minimum,
 * maximum or average. Each read works out its span with walkOf, moves the caller's read position
 * on and folds the span into one value. Because a read consumes its frames, a caller that wants
 * several of these figures for the same frames needs a separate read position for each.
 */
#include "ui/displays/MeterDisplayBase.h"

namespace
{
using Frame = MeterDisplayBase::Frame;

// The frames one read covers: [begin, end), the one before them, and where
// the next read starts.
struct Walk
{
    int previous = 0;
    int begin = 0;
    int end = 0;
    int next = 0;
};

// A read never wraps. With capacity 8, read position 6 and write position 2, it covers frames 6
// and 7 and sets next to 0; the following read then covers 0 and 1. Equal positions give an empty
// span.
Walk walkOf (int capacity, int writePosition, int readPosition)
{
    const int n = juce::jmax (1, capacity);

    // Not a position this ring could have handed out (a source replaced by
    // a smaller one, say): read from the start of the ring.
    const int r = (readPosition >= 0 && readPosition < n) ? readPosition : 0;
    const int w = writePosition;
    // A write position behind the reader means the writer has wrapped; one outside the ring is
    // handled the same way, by reading to the end.
    const bool valid = r <= w && w < n;

    Walk walk;
    // The mask wraps 0 back to the last frame, for example -1 & 7 = 7, and works only when the
    // capacity is a power of two.
    walk.previous = (r - 1) & (n - 1);
    walk.begin = r;
    walk.end = valid ? w : n;
    walk.next = valid ? w : 0;
    return walk;
}

float lowOf (const Frame& frame) noexcept { return frame.lo.load (std::memory_order_relaxed); }
float highOf (const Frame& frame) noexcept { return frame.hi.load (std::memory_order_relaxed); }
float midOf (const Frame& frame) noexcept { return (lowOf (frame) + highOf (frame)) * 0.5f; }

// A NaN frame fails the comparison and is passed over, but a NaN starting value stays to the end.
float smaller (float a, float b) noexcept { return b < a ? b : a; }
float larger (float a, float b) noexcept { return b > a ? b : a; }
float sum (float a, float b) noexcept { return a + b; }

// Folds frames [begin, end) into `start`. With more than 8 frames waiting,
// 8 go per step into two 4-lane accumulators (seeded with `lanesStart`),
// which are combined at the end; the last 1 to 8 frames go one by one.
template <typename Value, typename Combine>
float fold (const Frame* frames, int begin, int end, float start, float lanesStart, Value value, Combine combine) noexcept
{
    int i = begin;
    const int count = end - begin;

    if (count > 8)
    {
        float a[4] = { lanesStart, lanesStart, lanesStart, lanesStart };
        float b[4] = { lanesStart, lanesStart, lanesStart, lanesStart };

        // Using count - 1 always leaves at least one frame for the last loop: 16 frames make one
        // step and leave 8, 17 make two and leave 1.
        for (int step = (count - 1) / 8; step > 0; --step, i += 8)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                a[lane] = combine (a[lane], value (frames[i + lane]));
                b[lane] = combine (b[lane], value (frames[i + 4 + lane]));
            }
        }

        for (int lane = 0; lane < 4; ++lane)
            start = combine (start, combine (a[lane], b[lane]));
    }

    for (; i < end; ++i)
        start = combine (start, value (frames[i]));

    return start;
}
} // namespace

MeterDisplayBase::MeterDisplayBase() = default;
MeterDisplayBase::~MeterDisplayBase() = default;

int MeterDisplayBase::addSource (Source* source)
{
    // A null source is refused with -1; otherwise the result is the index that setSource and
    // removeSource take.
    if (source == nullptr)
        return -1;

    sources.push_back (source);
    return (int) sources.size() - 1;
}

bool MeterDisplayBase::removeSource (int index)
{
    if (index < 0 || index >= (int) sources.size())
        return false;

    // Later sources move down one place, so indices handed out for them earlier no longer fit:
    // after removing 1, the former 2 is 1.
    sources.erase (sources.begin() + index);
    return true;
}

bool MeterDisplayBase::clearSources()
{
    sources.clear();
    return false;
}

void MeterDisplayBase::setSource (int index, Source* source)
{
    // An index outside the list is ignored. Unlike addSource, this does not turn null away.
    if (index >= 0 && index < (int) sources.size())
        sources[(size_t) index] = source;
}

bool MeterDisplayBase::removeAllSources()
{
    sources.clear();
    return true;
}

void MeterDisplayBase::setRange (float minimum, float maximum)
{
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

float MeterDisplayBase::getMinimum (const Frame* frames, int capacity, int writePosition, int& readPosition)
{
    const auto walk = walkOf (capacity, writePosition, readPosition);
    // The frame before the span always takes part, so the result joins up with the last read and
    // exists even when nothing is new. With a previous low of 0.2 and new lows of 0.5 and 0.4, the
    // minimum is 0.2.
    const float previous = lowOf (frames[walk.previous]);
    readPosition = walk.next;
    return fold (frames, walk.begin, walk.end, previous, previous, lowOf, smaller);
}

float MeterDisplayBase::getMaximum (const Frame* frames, int capacity, int writePosition, int& readPosition)
{
    const auto walk = walkOf (capacity, writePosition, readPosition);
    const float previous = highOf (frames[walk.previous]);
    readPosition = walk.next;
    return fold (frames, walk.begin, walk.end, previous, previous, highOf, larger);
}

float MeterDisplayBase::getAverage (const Frame* frames, int capacity, int writePosition, int& readPosition)
{
    const auto walk = walkOf (capacity, writePosition, readPosition);
    readPosition = walk.next;
    const int count = walk.end - walk.begin;

    // The previous frame stands in only when nothing new arrived.
    if (count <= 0)
        return midOf (frames[walk.previous]);

    // Averages the middle of each frame's range: frames 0 to 1 and 0.5 to 1 have middles 0.5 and
    // 0.75, giving 0.625.
    return fold (frames, walk.begin, walk.end, 0.0f, 0.0f, midOf, sum) / (float) count;
}

float MeterDisplayBase::getMinimumOf (const Source& source, int& readPosition)
{
    // The write position is fetched once per call, so frames written after that wait for the next
    // read.
    return getMinimum (source.frames.data(), source.getFrameCount(), source.getWritePosition(), readPosition);
}

float MeterDisplayBase::getMaximumOf (const Source& source, int& readPosition)
{
    return getMaximum (source.frames.data(), source.getFrameCount(), source.getWritePosition(), readPosition);
}

float MeterDisplayBase::getAverageOf (const Source& source, int& readPosition)
{
    return getAverage (source.frames.data(), source.getFrameCount(), source.getWritePosition(), readPosition);
}
