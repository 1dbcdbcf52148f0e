#pragma once

#include "dsp/SimdMath.h"

#include <atomic>
#include <cstdint>
#include <vector>

// A meter channel: a ring of frames, each the smallest and the largest of
// samplesPerFrame values that the audio thread pushed. One writer (the audio
// thread) and any number of readers (the editor's timers, the OpenGL render
// thread) share it without a lock:
//  - the writer stores a frame's two values, then publishes the frame by
//    storing writePos with release ordering;
//  - readers load writePos with acquire ordering and only then the frames.
// The writer never waits for a reader, so a reader that falls a whole ring
// behind may see a frame being replaced; a display can live with that.
// accMax (the running high of the frame in progress) is read directly by
// the transfer-curve display, so it is an atomic too.
//
// This base holds everything a reader needs, so displays can take any kind
// of channel through it.
class DisplayChannelMutableBase
{
public:
    struct Frame
    {
        std::atomic<float> lo { 0.0f };
        std::atomic<float> hi { 0.0f };
    };

    virtual ~DisplayChannelMutableBase();

    int getFrameCount() const noexcept { return static_cast<int> (frames.size()); }
    int getWritePosition() const noexcept { return writePos.load (std::memory_order_acquire); }
    float getFrameLow (int index) const noexcept { return frames[(std::size_t) index].lo.load (std::memory_order_acquire); }
    float getFrameHigh (int index) const noexcept { return frames[(std::size_t) index].hi.load (std::memory_order_acquire); }
    // The running high of the frame still accumulating: the latest value of
    // a slowly moving quantity such as a curve setting.
    float getCurrentMaximum() const noexcept { return accMax.load (std::memory_order_acquire); }

    // The reads a display performs with a read position of its own (start
    // at 0). Each folds the frames written since the reader's last visit
    // into the frame just before its read position; with nothing new the
    // answer is that frame, so a one-frame ring reads as a register holding
    // the latest committed frame. When the writer has wrapped, the reader
    // first reads to the end of the ring and starts at 0 next time.
    float readMinimum (int& readPosition) const noexcept;
    float readMaximum (int& readPosition) const noexcept;
    // Mid-points (lo + hi) / 2 of the seed and of the window's frames after
    // its first, divided by the window's length.
    float readAverage (int& readPosition) const noexcept;

    std::vector<Frame> frames;          // size is a power of two
    std::atomic<std::int32_t> writePos { 0 };
    float accMin;                       // writer only
    std::atomic<float> accMax;
    std::int32_t countdown = 0;         // writer only
    std::int32_t samplesPerFrame = 32;
    float initialValue;

protected:
    DisplayChannelMutableBase (int frameCount, float initialValue, float convertedInitialValue);
    DisplayChannelMutableBase (const DisplayChannelMutableBase& other);
    DisplayChannelMutableBase& operator= (const DisplayChannelMutableBase&) = delete;

    // The window of new frames for a reader and the seed index before it.
    struct Window
    {
        int seed;
        int begin;
        int end;
    };
    Window takeWindow (int& readPosition) const noexcept;

    // Stores a committed frame and publishes it.
    void commitFrame (float lo, float hi) noexcept
    {
        const auto w = writePos.load (std::memory_order_relaxed);
        auto& frame = frames[(std::size_t) w];
        frame.lo.store (lo, std::memory_order_release);
        frame.hi.store (hi, std::memory_order_release);
        writePos.store ((w + 1) & (static_cast<std::int32_t> (frames.size()) - 1), std::memory_order_release);
    }
};

// Builds the ring and pushes values through the derived channel's
// conversion (Derived::convert, a static function of one float).
template <typename Derived>
class DisplayChannelBase : public DisplayChannelMutableBase
{
public:
    ~DisplayChannelBase() override = default;

    // Audio thread: one value per processed frame. Every samplesPerFrame-th
    // push commits the frame in progress; the committing value opens the
    // next frame.
    void push (float value) noexcept
    {
        const std::int32_t c = countdown;
        countdown = c - 1;

        if (c > 1)
        {
            accMin = value < accMin ? value : accMin;
            float high = accMax.load (std::memory_order_relaxed);
            high = value > high ? value : high;
            high = accMin > high ? accMin : high;
            accMax.store (high, std::memory_order_release);
            return;
        }

        const float lo = Derived::convert (accMin);
        const float hi = Derived::convert (accMax.load (std::memory_order_relaxed));
        // A dB channel converts magnitudes, so a negative minimum can come
        // out larger than the maximum.
        commitFrame (lo < hi ? lo : hi, lo < hi ? hi : lo);

        countdown = samplesPerFrame;
        accMin = value;
        accMax.store (value, std::memory_order_release);
    }

    // Audio thread: count frames of values for groups of up to four
    // channels of this kind, lane i of values[g][n] for channels[g][i] (a
    // null channel skips its lane). Each channel ends up as if its values
    // had been pushed one by one: the same frames with the same values, the
    // same accumulators and countdown. What differs is only when a reader
    // sees the running high: at the end of the call instead of after every
    // value.
    //
    // Channels that were created together and are always pushed together
    // (the kernel's) count down in step; their accumulators then run as
    // vectors, with minps and maxps, whose choice on a NaN or a tie is that
    // of push, and the groups' chains overlap. (push's last step, raising
    // the high to the low, never changes anything: from construction on the
    // low is at most the high, or both are NaN, and push keeps it so.)
    // Channels out of step are pushed one by one.
    template <int Groups>
    static void pushFrames (Derived* const (&channels)[Groups][4], const crv::simd::Float4* const (&values)[Groups], int count) noexcept
    {
        pushFramesFrom<Groups, false> (channels, [&values] (int g, int n) { return values[g][n]; }, count);
    }

    // The same as pushFrames for one group whose every frame holds value
    // (controls at rest): between two commits the accumulators take value
    // once, as min and max of a value they already hold change nothing.
    static void pushConstantFrames (Derived* const (&channels)[1][4], crv::simd::Float4 value, int count) noexcept
    {
        pushFramesFrom<1, true> (channels, [value] (int, int) { return value; }, count);
    }

private:
    // valueOf (g, n): group g's values of frame n; Constant: they are the
    // same for every frame.
    template <int Groups, bool Constant, class Values>
    [[gnu::always_inline]] static void pushFramesFrom (Derived* const (&channels)[Groups][4], Values valueOf, int count) noexcept
    {
        Derived* first = nullptr;
        bool inStep = true;
        for (const auto& group : channels)
        {
            for (auto* channel : group)
            {
                if (channel == nullptr)
                    continue;
                if (first == nullptr)
                    first = channel;
                inStep = inStep && channel->countdown == first->countdown && channel->samplesPerFrame == first->samplesPerFrame;
            }
        }

        if (first == nullptr)
            return;

        if (! inStep)
        {
            for (int n = 0; n < count; ++n)
                for (int g = 0; g < Groups; ++g)
                    for (int lane = 0; lane < 4; ++lane)
                        if (channels[g][lane] != nullptr)
                            channels[g][lane]->push (valueOf (g, n)[lane]);
            return;
        }

        crv::simd::Float4 low[Groups] {}, high[Groups] {};
        for (int g = 0; g < Groups; ++g)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                if (channels[g][lane] != nullptr)
                {
                    low[g][lane] = channels[g][lane]->accMin;
                    high[g][lane] = channels[g][lane]->accMax.load (std::memory_order_relaxed);
                }
            }
        }

        std::int32_t c = first->countdown;
        const std::int32_t framePushes = first->samplesPerFrame;

        for (int n = 0; n < count;)
        {
            if (c > 1)
            {
                const int end = count - n < c - 1 ? count : n + c - 1;
                c -= end - n;
                if constexpr (Constant)
                {
                    for (int g = 0; g < Groups; ++g)
                    {
                        low[g] = crv::simd::min (valueOf (g, n), low[g]);
                        high[g] = crv::simd::max (valueOf (g, n), high[g]);
                    }
                    n = end;
                }
                else
                {
                    for (; n < end; ++n)
                    {
                        for (int g = 0; g < Groups; ++g)
                        {
                            low[g] = crv::simd::min (valueOf (g, n), low[g]);
                            high[g] = crv::simd::max (valueOf (g, n), high[g]);
                        }
                    }
                }
                continue;
            }

            for (int g = 0; g < Groups; ++g)
            {
                crv::simd::Float4 lo, hi;
                Derived::convertLanes (low[g], high[g], lo, hi);
                for (int lane = 0; lane < 4; ++lane)
                    if (channels[g][lane] != nullptr)
                        channels[g][lane]->commitFrame (lo[lane] < hi[lane] ? lo[lane] : hi[lane], lo[lane] < hi[lane] ? hi[lane] : lo[lane]);
                low[g] = high[g] = valueOf (g, n);
            }
            c = framePushes;
            ++n;
        }

        for (int g = 0; g < Groups; ++g)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                if (channels[g][lane] != nullptr)
                {
                    channels[g][lane]->countdown = c;
                    channels[g][lane]->accMin = low[g][lane];
                    channels[g][lane]->accMax.store (high[g][lane], std::memory_order_release);
                }
            }
        }
    }

protected:
    DisplayChannelBase (int frameCount, float initial)
        : DisplayChannelMutableBase (frameCount, initial, Derived::convert (initial))
    {
    }

    DisplayChannelBase (const DisplayChannelBase&) = default;
};
