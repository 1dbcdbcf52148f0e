#include "libvq/api/ServiceUrl.h"

namespace vq
{
namespace
{
bool isPortText (const juce::String& text)
{
    // Empty, or ":" and digits.
    return text.isEmpty() || (text.startsWithChar (':') && text.substring (1).containsOnly ("0123456789"));
}
} // namespace

bool isSecureServiceUrl (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    const auto text = url.toString (false);

    // The authority: what lies between "://" and the path, query or anchor.
    auto authority = text.fromFirstOccurrenceOf ("://", false, false);
    const auto end = authority.indexOfAnyOf ("/?#");

    if (end >= 0)
        authority = authority.substring (0, end);

    for (auto p = authority.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isWhitespace (*p) || *p < 0x20 || *p == 0x7f)
            return false;

    if (authority.isEmpty() || authority.startsWithChar (':'))
        return false;

    if (scheme == "https")
        return true;

    if (scheme != "http")
        return false;

    // Plain http only to this computer. The host must be exactly one of
    // the loopback addresses and the rest a port, so that a user part
    // ("127.0.0.1@elsewhere") cannot send the request anywhere else.
    const auto hostLength = authority.startsWithChar ('[') ? authority.indexOfChar (']') + 1
                                                           : (authority.containsChar (':') ? authority.indexOfChar (':') : authority.length());

    if (hostLength <= 0)
        return false;

    const auto host = authority.substring (0, hostLength);
    return (host == "127.0.0.1" || host == "[::1]") && isPortText (authority.substring (hostLength));
}
} // namespace vq
