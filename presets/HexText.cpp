/*
 * Builds hexadecimal text from one shared digit table, filling a number from its lowest digit
 * backwards and bytes from front to back.
 */
#include "presets/HexText.h"

namespace HexText
{
namespace
{
constexpr char digits[] = "0123456789abcdef";
} // namespace

juce::String ofNumber (std::uint64_t value)
{
    char buffer[16];
    auto* const end = buffer + sizeof (buffer);
    auto* p = end;

    // Runs once even for zero; 0x2f stores 'f' first, then '2' before it.
    do
    {
        *--p = digits[value & 0x0f];
        value >>= 4;
    } while (value != 0);

    return juce::String (p, (size_t) (end - p));
}

juce::String ofBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    juce::String result;
    result.preallocateBytes (size * 2);

    for (size_t i = 0; i < size; ++i)
    {
        result << digits[bytes[i] >> 4];
        result << digits[bytes[i] & 0x0f];
    }

    return result;
}
} // namespace HexText
