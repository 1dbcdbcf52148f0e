/*
 * Checks the list of sources a meter display keeps and its reads from a ring of low and high
 * frames. A read starts from the frame before the read position, folds in the frames up to the
 * write position and moves the read position on through a reference, so successive calls continue
 * where the last one stopped. When the writer has wrapped, one call goes to the ring's end and the
 * next starts at 0. Fixed examples pin down the edge cases, and a plain loop serves as the
 * reference for all pairs of positions in rings of up to 1024 frames.
 */
#include "ui/displays/MeterDisplayBase.h"

#include "dsp/DisplayChannel.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Frame = MeterDisplayBase::Frame;

// A ring of frames given as {low, high} pairs.
std::vector<Frame> ringOf (std::initializer_list<std::pair<float, float>> values)
{
    // Sized first and filled in place, because the atomic members of a frame can't be copied into
    // a growing vector.
    std::vector<Frame> frames (values.size());
    size_t i = 0;

    for (const auto& [low, high] : values)
    {
        frames[i].lo = low;
        frames[i].hi = high;
        ++i;
    }

    return frames;
}

// The reads done the plain way: one frame after the other.
struct NaiveRead
{
    float minimum, maximum, average;
    int next;
};

// Takes the position by value and returns the next one, so the caller can compare it with what the
// display wrote back. With 8 frames, read 6 and write 2, it folds frames 6 and 7 onto frame 5 and
// gives 0 as the next position.
NaiveRead naiveRead (const std::vector<Frame>& frames, int writePosition, int readPosition)
{
    const int n = (int) frames.size();
    const bool valid = readPosition <= writePosition && writePosition < n;
    const int end = valid ? writePosition : n;
    // Adding n before the remainder keeps the index from going negative: position 0 of 8 gives 7,
    // and a ring of one frame gives that same frame.
    const auto& previous = frames[(size_t) ((readPosition + n - 1) % n)];

    NaiveRead read { previous.lo, previous.hi, 0.0f, valid ? writePosition : 0 };
    double sum = 0.0;

    for (int i = readPosition; i < end; ++i)
    {
        // std::min needs both arguments of one type, so load() turns the atomic into a plain
        // float.
        read.minimum = std::min (read.minimum, frames[(size_t) i].lo.load());
        read.maximum = std::max (read.maximum, frames[(size_t) i].hi.load());
        sum += 0.5 * ((double) frames[(size_t) i].lo + (double) frames[(size_t) i].hi);
    }

    // The previous frame counts in the mean only when there is nothing new, which also avoids
    // dividing by zero.
    read.average = end > readPosition ? (float) (sum / (end - readPosition)) : 0.5f * (previous.lo + previous.hi);
    return read;
}
} // namespace

TEST (MeterDisplayBase, SourceList)
{
    MeterDisplayBase display;
    // The list holds plain pointers to these locals, so it must not delete them.
    DisplayChannel a (1, 0.0f), b (1, 0.0f), c (1, 0.0f);

    EXPECT_EQ (display.rangeMinimum, 0.0f);
    EXPECT_EQ (display.rangeMaximum, 1.0f);

    EXPECT_EQ (display.addSource (nullptr), -1);
    EXPECT_TRUE (display.sources.empty());
    EXPECT_EQ (display.addSource (&a), 0);
    EXPECT_EQ (display.addSource (&b), 1);
    EXPECT_EQ (display.addSource (&c), 2);

    EXPECT_FALSE (display.removeSource (-1));
    EXPECT_FALSE (display.removeSource (3));
    EXPECT_EQ (display.sources.size(), 3u);
    EXPECT_TRUE (display.removeSource (0));
    // Removal closes the gap, so the later sources move down one index.
    EXPECT_EQ (display.sources, (std::vector<MeterDisplayBase::Source*> { &b, &c }));

    // With two sources left, 2 and -1 are both out of range and change nothing. A null is accepted
    // here, although addSource refuses it.
    display.setSource (2, &a);
    display.setSource (-1, &a);
    EXPECT_EQ (display.sources, (std::vector<MeterDisplayBase::Source*> { &b, &c }));
    display.setSource (1, nullptr);
    EXPECT_EQ (display.sources, (std::vector<MeterDisplayBase::Source*> { &b, nullptr }));

    // Empties the list and yet returns false, where removeAllSources below returns true.
    EXPECT_FALSE (display.clearSources());
    EXPECT_TRUE (display.sources.empty());
    display.addSource (&a);
    EXPECT_TRUE (display.removeAllSources());
    EXPECT_TRUE (display.sources.empty());

    // Stored as given, in any order.
    display.setRange (5.0f, -5.0f);
    EXPECT_EQ (display.rangeMinimum, 5.0f);
    EXPECT_EQ (display.rangeMaximum, -5.0f);
}

TEST (MeterDisplayBase, ReadsFoldThePreviousFrameWithTheNewOnes)
{
    MeterDisplayBase display;
    const auto ring = ringOf ({ { 0, 10 }, { 1, 11 }, { 2, 12 }, { 3, 13 }, { 4, 14 }, { 5, 15 }, { 6, 16 }, { 7, 17 } });

    // Nothing new: the previous frame, and the position stays.
    int read = 3;
    EXPECT_EQ (display.getMinimum (ring.data(), 8, 3, read), 2.0f);
    EXPECT_EQ (read, 3);
    EXPECT_EQ (display.getMaximum (ring.data(), 8, 3, read), 12.0f);
    EXPECT_EQ (display.getAverage (ring.data(), 8, 3, read), 7.0f);

    // At position 0 the previous frame is the ring's last.
    read = 0;
    EXPECT_EQ (display.getMaximum (ring.data(), 8, 0, read), 17.0f);

    // The writer wrapped: 6 and 7 now, 0 and 1 next time.
    read = 6;
    EXPECT_EQ (display.getMinimum (ring.data(), 8, 2, read), 5.0f);
    EXPECT_EQ (read, 0);
    // Carries on from the 0 left by the call before. Frames 0 and 1 reach only 11, so the 17 comes
    // from frame 7, the previous one.
    EXPECT_EQ (display.getMaximum (ring.data(), 8, 2, read), 17.0f);
    EXPECT_EQ (read, 2);

    // The mean is of the new frames only.
    const auto small = ringOf ({ { 4, 4 }, { 0, 1 }, { 1, 1 }, { 9, 9 } });
    read = 1;
    // Frames 1 and 2 have midpoints 0.5 and 1, so their mean is 0.75; the 4 before them and the 9
    // at the write position stay out.
    EXPECT_EQ (display.getAverage (small.data(), 4, 3, read), 0.75f);

    // A ring of one frame always reads that frame.
    const auto single = ringOf ({ { -3, 3 } });
    read = 0;
    EXPECT_EQ (display.getMinimum (single.data(), 1, 0, read), -3.0f);
    EXPECT_EQ (display.getAverage (single.data(), 1, 0, read), 0.0f);
    EXPECT_EQ (read, 0);

    // A write position outside the ring reads to its end.
    read = 5;
    EXPECT_EQ (display.getMinimum (ring.data(), 8, 8, read), 4.0f);
    EXPECT_EQ (read, 0);
}

TEST (MeterDisplayBase, EightFrameStepsCoverEveryFrame)
{
    MeterDisplayBase display;
    std::vector<Frame> frames (32);

    for (auto& frame : frames)
    {
        frame.lo = 1.0f;
        frame.hi = 2.0f;
    }

    // 20 new frames, the extreme ones in the 17th.
    frames[16].lo = -5.0f;
    frames[16].hi = 9.0f;

    // From 0, two steps of eight cover frames 0 to 15 and leave frame 16 to the remainder. From 3,
    // the second step covers 11 to 18 and takes it in.
    for (int read : { 0, 3 })
    {
        int position = read;
        EXPECT_EQ (display.getMinimum (frames.data(), 32, read + 20, position), -5.0f);
        position = read;
        EXPECT_EQ (display.getMaximum (frames.data(), 32, read + 20, position), 9.0f);
    }
}

TEST (MeterDisplayBase, ReadsEqualANaiveFoldAtEveryPosition)
{
    MeterDisplayBase display;
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-144.0f, 24.0f);

    for (int n = 1; n <= 1024; n *= 2)
    {
        std::vector<Frame> frames ((size_t) n);

        for (auto& frame : frames)
        {
            const float a = value (random), b = value (random);
            frame.lo = std::min (a, b);
            frame.hi = std::max (a, b);
        }

        for (int write = 0; write < n; ++write)
        {
            for (int read = 0; read < n; ++read)
            {
                const auto expected = naiveRead (frames, write, read);

                int position = read;
                const float minimum = display.getMinimum (frames.data(), n, write, position);
                ASSERT_EQ (position, expected.next) << n << " frames, read " << read << ", write " << write;
                ASSERT_EQ (minimum, expected.minimum) << n << " frames, read " << read << ", write " << write;

                // The read before has moved the position, so it is set back for each one.
                position = read;
                ASSERT_EQ (display.getMaximum (frames.data(), n, write, position), expected.maximum)
                    << n << " frames, read " << read << ", write " << write;

                position = read;
                // Minimum and maximum pick a stored value and must match exactly, while a mean
                // depends on how the sum is rounded and gets a tolerance.
                ASSERT_NEAR (display.getAverage (frames.data(), n, write, position), expected.average, 1.0e-3f)
                    << n << " frames, read " << read << ", write " << write;
            }
        }
    }
}
