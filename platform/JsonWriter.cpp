/*
 * Turns a juce::var tree into JSON by appending to one std::string, which toText converts to a
 * juce::String at the end. The recursive write picks a branch by the value's type and calls itself
 * for array elements and property values. Strings and property names go through appendString and
 * doubles through formatDouble, so both public helpers give the same text as a whole document
 * would.
 */
#include "platform/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace JsonWriter
{
namespace
{
constexpr int indentSize = 2;

void writeEscapedUnit (std::string& out, juce::uint32 unit)
{
    static constexpr char digits[] = "0123456789abcdef";
    const char text[] = { '\\', 'u', digits[(unit >> 12) & 15], digits[(unit >> 8) & 15], digits[(unit >> 4) & 15], digits[unit & 15] };
    out.append (text, sizeof (text));
}

void lineBreak (std::string& out, int indent)
{
    out += "\r\n";
    out.append ((size_t) indent, ' ');
}

// The indent is that of the line the value starts on: contents go one step deeper, and the closing
// bracket returns to it. The caller has already placed the value, so no break is written before
// it.
void write (std::string& out, const juce::var& value, int indent, bool oneLine)
{
    if (value.isString())
    {
        appendString (out, value.toString().getCharPointer());
    }
    else if (value.isBool())
    {
        out += (bool) value ? "true" : "false";
    }
    else if (value.isInt() || value.isInt64())
    {
        out += juce::String ((juce::int64) value).toRawUTF8();
    }
    else if (value.isDouble())
    {
        out += formatDouble ((double) value).toRawUTF8();
    }
    else if (auto* array = value.getArray())
    {
        out += '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out += oneLine ? ", " : ",";

            if (! oneLine)
                lineBreak (out, indent + indentSize);

            write (out, array->getReference (i), indent + indentSize, oneLine);
        }

        if (! oneLine && ! array->isEmpty())
            lineBreak (out, indent);

        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        // Unlike an array, an empty object still breaks the line.
        out += '{';
        const auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out += oneLine ? ", " : ",";

            if (! oneLine)
                lineBreak (out, indent + indentSize);

            appendString (out, properties.getName (i).toString().getCharPointer());
            out += ": ";
            write (out, properties.getValueAt (i), indent + indentSize, oneLine);
        }

        if (! oneLine)
            lineBreak (out, indent);

        out += '}';
    }
    else
    {
        // Void, undefined, and what JSON cannot hold (methods, binary data).
        out += "null";
    }
}
} // namespace

void appendString (std::string& out, juce::CharPointer_UTF8 text)
{
    out += '"';

    for (auto p = text; ! p.isEmpty();)
    {
        // Printable ASCII, most of any text, goes over in one piece.
        const auto* run = p.getAddress();
        auto* end = run;

        // The terminating zero is below 32, so the scan ends there without a length. Bytes of
        // multi-byte characters fail the range test whether char is signed or not, so a run ends
        // on a character boundary.
        while (*end >= 32 && *end < 127 && *end != '"' && *end != '\\')
            ++end;

        if (end != run)
        {
            out.append (run, (size_t) (end - run));
            p = juce::CharPointer_UTF8 (end);
            continue;
        }

        const auto c = (juce::uint32) p.getAndAdvance();

        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;

            default:
                if (c > 0xffff)
                {
                    const auto offset = c - 0x10000;
                    writeEscapedUnit (out, 0xd800 + (offset >> 10));
                    writeEscapedUnit (out, 0xdc00 + (offset & 0x3ff));
                }
                else
                {
                    writeEscapedUnit (out, c);
                }
                break;
        }
    }

    out += '"';
}

juce::String formatDouble (double value)
{
    if (! std::isfinite (value))
        return "null";

    // Zero is settled here because the integer branch below would lose the sign of -0.0.
    if (value == 0.0)
        return std::signbit (value) ? "-0.0" : "0.0";

    const auto magnitude = std::abs (value);

    // Under a million the cast to int is exact, and the added ".0" keeps the number a double when
    // read back: 250 becomes "250.0".
    if (magnitude < 1.0e6 && std::trunc (value) == value)
        return juce::String ((int) value) + ".0";

    // The shortest digits that read back to this double, as d.ddde[-]x.
    char buffer[64];
    // Without a precision argument to_chars picks the shortest exact digits. It writes no
    // terminator, so the end comes from result.ptr.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific);
    const std::string scientific (buffer, result.ptr);

    const auto ePos = scientific.find ('e');
    const bool negative = scientific[0] == '-';
    std::string digits;

    // Sign and point are dropped here and put back below: -1.25e-03 gives the digits "125" and the
    // exponent -3.
    for (size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];

    const int exponent = std::atoi (scientific.c_str() + ePos + 1);

    // JUCE's reader takes any exponent below -308 as zero; written as what
    // it will read, such a double keeps its text through a save and a read.
    if (exponent < -308)
        return negative ? "-0.0" : "0.0";

    std::string text;

    if (negative)
        text.push_back ('-');

    // Plain notation where it stays short and where JUCE's reader, which
    // counts zeros after the point against its 18 digits, reads it exactly;
    // otherwise the exponent form JUCE writes itself ("1.5e-7", "2.0e12").
    if (magnitude >= 1.0e-2 && magnitude < 1.0e6)
    {
        // The exponent tells how many digits stand before the point: 1234.5 has the digits "12345"
        // and exponent 3, so four go before it and "5" after.
        if (exponent >= 0)
        {
            const auto integerDigits = (size_t) exponent + 1;

            if (digits.size() <= integerDigits)
                digits.append (integerDigits - digits.size() + 1, '0');

            text.append (digits, 0, integerDigits);
            text.push_back ('.');
            text.append (digits, integerDigits, std::string::npos);
        }
        else
        {
            // For 0.0125 the digits are "125" and the exponent is -2, so one zero goes between the
            // point and the digits.
            text.append ("0.");
            text.append ((size_t) (-exponent - 1), '0');
            text.append (digits);
        }
    }
    else
    {
        text.push_back (digits[0]);
        text.push_back ('.');
        // A lone digit still gets a fraction, so 1e-7 is written "1.0e-7".
        text.append (digits.size() > 1 ? digits.substr (1) : std::string ("0"));
        text.push_back ('e');
        text.append (std::to_string (exponent));
    }

    return juce::String (text);
}

juce::String toText (const juce::var& value, bool allOnOneLine)
{
    std::string out;
    write (out, value, 0, allOnOneLine);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace JsonWriter
