#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace crv
{
// The bits of a set of state variables, taken to tell whether a step of
// processing left them exactly as they were. Bits rather than values: -0
// and +0, or two NaNs, may send the next step different ways, so only
// identical bits count as unchanged. Padding inside a range may differ
// without any value differing; that only makes two images unequal, never
// equal when they are not. An image that did not fit never equals anything.
// Fixed storage: taken on the audio thread.
class StateImage
{
public:
    template <class T>
    void add (const T& value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>);
        addBytes (&value, sizeof (T));
    }

    void addBytes (const void* data, std::size_t size) noexcept
    {
        if (overflowed || size > capacity - used)
        {
            overflowed = true;
            return;
        }
        std::memcpy (bytes.data() + used, data, size);
        used += size;
    }

    void clear() noexcept
    {
        used = 0;
        overflowed = false;
    }

    bool sameAs (const StateImage& other) const noexcept
    {
        return ! overflowed && ! other.overflowed && used == other.used && std::memcmp (bytes.data(), other.bytes.data(), used) == 0;
    }

private:
    static constexpr std::size_t capacity = 4096;
    std::array<std::byte, capacity> bytes {};
    std::size_t used = 0;
    bool overflowed = false;
};
} // namespace crv
