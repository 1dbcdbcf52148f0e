/*
 * Builds and copies the frame ring and implements the displays' reads. Each read asks takeWindow
 * for the frames that are new to it, which also advances the caller's position, then folds them
 * into the seed frame. The ring keeps no reader state, so two displays sharing one position
 * variable would take frames from each other.
 */
#include "dsp/DisplayChannelBase.h"

// A count of zero or less becomes one frame, which keeps index 0 and takeWindow's modulo valid.
// The accumulators start from the unconverted value because push converts only when it commits.
DisplayChannelMutableBase::DisplayChannelMutableBase (int frameCount, float initial, float converted)
    : frames ((std::size_t) (frameCount > 0 ? frameCount : 1)),
      accMin (initial),
      accMax (initial),
      initialValue (initial)
{
    for (auto& frame : frames)
    {
        frame.lo.store (converted, std::memory_order_relaxed);
        frame.hi.store (converted, std::memory_order_relaxed);
    }
}

// Copies are made while the meter record is built, before any writer or
// reader runs.
DisplayChannelMutableBase::DisplayChannelMutableBase (const DisplayChannelMutableBase& other)
    : frames (other.frames.size()),
      writePos (other.writePos.load (std::memory_order_acquire)),
      accMin (other.accMin),
      accMax (other.accMax.load (std::memory_order_acquire)),
      countdown (other.countdown),
      samplesPerFrame (other.samplesPerFrame),
      initialValue (other.initialValue)
{
    // Atomics cannot be copied, so the ring is sized first and then filled value by value.
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        frames[i].lo.store (other.frames[i].lo.load (std::memory_order_acquire), std::memory_order_relaxed);
        frames[i].hi.store (other.frames[i].hi.load (std::memory_order_acquire), std::memory_order_relaxed);
    }
}

DisplayChannelMutableBase::~DisplayChannelMutableBase() = default;

DisplayChannelMutableBase::Window DisplayChannelMutableBase::takeWindow (int& readPosition) const noexcept
{
    const int n = getFrameCount();
    const int r = readPosition;
    const int w = writePos.load (std::memory_order_acquire);

    Window window;
    // Stepping back from 0 wraps through unsigned: with n = 8, r = 0 gives 4294967295 % 8 = 7, the
    // last frame. This works because n is a power of two.
    window.seed = (int) ((unsigned) (r - 1) % (unsigned) n);

    if (r < 0 || r >= n)
    {
        // Not a position this ring could have handed out: start over.
        window.begin = window.end = 0;
        readPosition = 0;
    }
    else if (w >= r && w < n)
    {
        // When w equals r the window is empty and the reads return the seed alone.
        window.begin = r;
        window.end = w;
        readPosition = w;
    }
    else
    {
        // With n = 8, r = 6 and w = 2, this visit covers frames 6 and 7; frames 0 and 1 wait for
        // the next.
        window.begin = r;
        window.end = n;
        readPosition = 0;
    }
    return window;
}

float DisplayChannelMutableBase::readMinimum (int& readPosition) const noexcept
{
    const auto window = takeWindow (readPosition);
    float result = getFrameLow (window.seed);
    for (int i = window.begin; i < window.end; ++i)
    {
        const float lo = getFrameLow (i);
        result = lo < result ? lo : result;
    }
    return result;
}

float DisplayChannelMutableBase::readMaximum (int& readPosition) const noexcept
{
    const auto window = takeWindow (readPosition);
    float result = getFrameHigh (window.seed);
    for (int i = window.begin; i < window.end; ++i)
    {
        const float hi = getFrameHigh (i);
        result = hi > result ? hi : result;
    }
    return result;
}

float DisplayChannelMutableBase::readAverage (int& readPosition) const noexcept
{
    const auto window = takeWindow (readPosition);
    float sum = 0.5f * (getFrameLow (window.seed) + getFrameHigh (window.seed));
    if (window.end <= window.begin)
        return sum;

    for (int i = window.begin + 1; i < window.end; ++i)
        sum += 0.5f * (getFrameLow (i) + getFrameHigh (i));
    return sum / (float) (window.end - window.begin);
}
