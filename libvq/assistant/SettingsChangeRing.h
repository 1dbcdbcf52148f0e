#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>

namespace vq
{
// The names of changed host settings on their way from any thread (the
// audio thread included) to the message thread. Writers claim a slot by
// compare-and-swap on the write count, copy the name and publish it with
// the slot's ready flag; they never lock, wait or allocate. The one reader
// takes ready slots in order and stops at the first one still being
// written.
class SettingsChangeRing
{
public:
    static constexpr int slotCount = 256;
    static constexpr int textBytes = 128; // a name of 127 bytes at most, with its NUL

    // Queues the name; false when it is 128 bytes or longer (only that much
    // is read of it) or when every slot is claimed and not yet taken.
    bool push (const char* name) noexcept
    {
        const auto length = ::strnlen (name, (size_t) textBytes);

        if (length >= (size_t) textBytes)
            return false;

        auto claimed = writeCount.load (std::memory_order_relaxed);

        for (;;)
        {
            if (claimed - readCount.load (std::memory_order_acquire) >= (std::uint64_t) slotCount)
                return false;

            if (writeCount.compare_exchange_weak (claimed, claimed + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                break;
        }

        auto& slot = slots[(size_t) (claimed % slotCount)];
        std::memcpy (slot.text, name, length + 1);
        slot.ready.store (true, std::memory_order_release);
        return true;
    }

    // The reader's side: hands each ready name (NUL-terminated), in order,
    // to `take`, and stops at the first slot claimed but not yet written.
    template <typename Take>
    void drain (Take&& take)
    {
        char text[textBytes];

        for (auto read = readCount.load (std::memory_order_relaxed); read != writeCount.load (std::memory_order_acquire); ++read)
        {
            auto& slot = slots[(size_t) (read % slotCount)];

            if (! slot.ready.load (std::memory_order_acquire))
                return;

            std::memcpy (text, slot.text, (size_t) textBytes);
            slot.ready.store (false, std::memory_order_relaxed);
            readCount.store (read + 1, std::memory_order_release);
            text[textBytes - 1] = 0;
            take (static_cast<const char*> (text));
        }
    }

    std::uint64_t getWriteCount() const noexcept { return writeCount.load(); }
    std::uint64_t getReadCount() const noexcept { return readCount.load(); }

private:
    struct Slot
    {
        char text[textBytes] {};
        std::atomic<bool> ready { false };
    };

    std::array<Slot, slotCount> slots;
    std::atomic<std::uint64_t> writeCount { 0 }; // slots claimed by writers; changed only by compare-and-swap
    std::atomic<std::uint64_t> readCount { 0 };  // slots taken; written only by the reader
};

// A message-thread timer that runs a function.
class FunctionTimer : private juce::Timer
{
public:
    explicit FunctionTimer (std::function<void()> onTickToUse) : onTick (std::move (onTickToUse)) {}
    ~FunctionTimer() override { stopTimer(); }

    void start (int intervalMs) { startTimer (intervalMs); }
    void stop() { stopTimer(); }

private:
    void timerCallback() override { onTick(); }

    std::function<void()> onTick;
};
} // namespace vq
