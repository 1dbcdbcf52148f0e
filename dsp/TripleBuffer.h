#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace crv
{
// Hands a plain value from one writer thread to one reader thread without a
// lock and without either side ever waiting. Three copies: the writer's,
// the reader's and one in the middle. The writer publishes by swapping its
// copy with the middle one; the reader, when the middle one is newer than
// its own, swaps the other way. The swaps go through one atomic index with
// acquire-release ordering, so the reader always sees a whole value, never
// one half-written (what a plain shared copy or a torn memcpy would give).
//
// One writer and one reader at a time: each side's calls must not overlap
// with themselves (callers on different threads must hand the role over
// with their own synchronisation).
template <typename T>
class TripleBuffer
{
public:
    explicit TripleBuffer (const T& initial)
        : slots { initial, initial, initial }
    {
    }

    TripleBuffer (const TripleBuffer&) = delete;
    TripleBuffer& operator= (const TripleBuffer&) = delete;

    // Writer: copies value into its slot and makes it the newest.
    void publish (const T& value) noexcept
    {
        slots[writeIndex] = value;
        const auto previous = middle.exchange (static_cast<std::uint8_t> (writeIndex | freshFlag), std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Reader: the newest published value (or the one read last time when
    // nothing new was published). The reference stays valid and unchanged
    // until the reader's next call.
    const T& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshFlag) != 0)
        {
            const auto previous = middle.exchange (static_cast<std::uint8_t> (readIndex), std::memory_order_acq_rel);
            readIndex = previous & indexMask;
        }

        return slots[readIndex];
    }

private:
    static constexpr std::uint8_t indexMask = 0x3;
    static constexpr std::uint8_t freshFlag = 0x4;

    std::array<T, 3> slots;
    std::uint8_t writeIndex = 0;
    std::uint8_t readIndex = 1;
    std::atomic<std::uint8_t> middle { 2 };
};
} // namespace crv
