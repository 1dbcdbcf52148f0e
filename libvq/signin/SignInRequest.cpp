/*
 * Interprets the request line a browser sends when the sign-in redirects it, and builds the HTML
 * answer. parseRedirect and redact split the line with the same helpers, one to judge it against
 * the expected state, the other to give a form of it without parameter values. For the answer,
 * resultPage wraps a plain message in a page and responseText puts the HTTP headers before it. The
 * functions share no state and do no input or output themselves.
 */
#include "libvq/signin/SignInRequest.h"

#ifndef VQ_SIGNIN_PAGE_ICON_URL
 #define VQ_SIGNIN_PAGE_ICON_URL ""
#endif
#ifndef VQ_SIGNIN_PAGE_LOGO_URL
 #define VQ_SIGNIN_PAGE_LOGO_URL ""
#endif

namespace vq::SignInRequest
{
namespace
{
// Deployment settings: the page's icon and the logo beside the message.
constexpr const char* signInPageIconUrl = VQ_SIGNIN_PAGE_ICON_URL;
constexpr const char* signInPageLogoUrl = VQ_SIGNIN_PAGE_LOGO_URL;

// A request target taken apart. names and values run in parallel: the value at an index belongs to
// the name at the same index.
struct Target
{
    juce::String path;
    juce::StringArray names;
    juce::StringArray values;   // form-decoded

    // The first value of the parameter with exactly this name.
    juce::String valueOf (const juce::String& name, bool& found) const
    {
        // The comparison is case-sensitive and made with the name as sent, since names are not
        // decoded.
        const auto index = names.indexOf (name);
        found = index >= 0;
        return found ? values[index] : juce::String();
    }

    juce::String valueOf (const juce::String& name) const
    {
        bool found = false;
        return valueOf (name, found);
    }
};

// The request line at every space, LF, CR and tab; two separators in a row
// give an empty piece.
juce::StringArray piecesOf (const juce::String& requestLine)
{
    juce::StringArray pieces;
    pieces.addTokens (requestLine, " \n\r\t", "");
    return pieces;
}

Target splitTarget (const juce::String& target)
{
    Target result;
    const auto withoutFragment = target.upToFirstOccurrenceOf ("#", false, false);
    result.path = withoutFragment.upToFirstOccurrenceOf ("?", false, false);

    if (! withoutFragment.containsChar ('?'))
        return result;

    const auto query = withoutFragment.fromFirstOccurrenceOf ("?", false, false);

    // The query is split before values are decoded, so an escaped "&" stays inside its value:
    // "a=1%262" gives "1&2". Only the first "=" separates, so "code=ab=cd" has the value "ab=cd",
    // and a parameter without "=" has an empty one.
    for (const auto& parameter : juce::StringArray::fromTokens (query, "&", ""))
    {
        if (parameter.isEmpty())
            continue;

        result.names.add (parameter.upToFirstOccurrenceOf ("=", false, false));
        result.values.add (juce::URL::removeEscapeChars (parameter.fromFirstOccurrenceOf ("=", false, false)));
    }

    return result;
}
} // namespace

// Each mismatch returns the Redirect just as it was constructed, so the caller cannot tell a wrong
// state from a wrong path or method. Once the state matches, a code is looked for first, then an
// error, and noCode is what remains.
Redirect parseRedirect (const juce::String& requestLine, const juce::String& expectedState)
{
    Redirect redirect;
    const auto pieces = piecesOf (requestLine);

    // The line must come without its line ending: a trailing CR would add a fourth, empty piece.
    // An empty expected state is refused, as a bare "state=" would otherwise match it.
    if (pieces.size() != 3 || pieces[0] != "GET" || expectedState.isEmpty())
        return redirect;

    const auto target = splitTarget (pieces[1]);
    bool hasState = false;
    const auto state = target.valueOf ("state", hasState);

    // A browser also asks for other paths, such as an icon; those requests do not count as the
    // redirect.
    if (target.path != "/" || ! hasState || state != expectedState)
        return redirect;

    // An empty code is treated like a missing one, so an error beside it is still reported.
    redirect.code = target.valueOf ("code");

    if (redirect.code.isNotEmpty())
    {
        redirect.kind = Redirect::Kind::code;
        return redirect;
    }

    redirect.error = target.valueOf ("error");

    if (redirect.error.isNotEmpty())
    {
        redirect.description = target.valueOf ("error_description");
        redirect.kind = Redirect::Kind::refused;
        return redirect;
    }

    redirect.kind = Redirect::Kind::noCode;
    return redirect;
}

// Keeps the method, the path and the parameter names, and drops the fragment and the HTTP version.
// "GET /?code=abc&state=xyz HTTP/1.1" becomes "GET /?code=*&state=*".
juce::String redact (const juce::String& requestLine)
{
    const auto pieces = piecesOf (requestLine);

    if (pieces.isEmpty())
        return {};

    juce::String result = pieces[0];

    if (pieces.size() < 2)
        return result;

    const auto target = splitTarget (pieces[1]);
    result << " " << target.path;

    if (target.names.isEmpty())
        return result;

    juce::StringArray hidden;

    for (const auto& name : target.names)
        hidden.add (name + "=*");

    return result + "?" + hidden.joinIntoString ("&");
}

juce::String escapeHtml (const juce::String& text)
{
    // "&" has to go first, or the "&" of the entities made by the later steps would be escaped
    // again. Single quotes stay, so an attribute filled with the result must use double quotes.
    return text.replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .replace ("\"", "&quot;");
}

// The message is escaped here, so callers pass plain text; markup in it would show as text.
juce::String resultPage (const juce::String& message)
{
    // The page fills the browser's window exactly (no margin, so no scroll
    // bars); a build without a logo or an icon sends no element for it,
    // rather than an empty box or a request for nothing.
    const auto icon = juce::String (signInPageIconUrl).isEmpty()
                          ? juce::String()
                          : "<link rel=\"icon\" type=\"image/x-icon\" href=\"" + escapeHtml (signInPageIconUrl) + "\">";
    const auto logo = juce::String (signInPageLogoUrl).isEmpty()
                          ? juce::String()
                          : "<div><img style=\"width: 350px; height: 350px\" src=\"" + escapeHtml (signInPageLogoUrl) + "\"></div>";

    return "<html><head>" + icon + "</head>"
           "<body style=\"margin: 0; background-color: rgb(26, 26, 26)\">"
           "<div style=\"display: flex; flex-flow: column; align-items: center; justify-content: center; gap: 0px; width: 100vw; height: 100vh\">"
           "<div style=\"display: flex; align-items: center; flex-flow: row; \">"
         + logo
         + "<div><p style=\"color: rgb(24,160,175); font-size: 16px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
         + escapeHtml (message)
         + "</p></div></div>"
           "<div><p style=\"" + juce::String (logo.isEmpty() ? "" : "margin-left: 50px; ") + "color: rgb(100, 100, 100); font-size: 14px; font-family: Arial, Helvetica, sans-serif; text-align: center;\">"
           "This tab can be closed</p></div>"
           "</div></body></html>";
}

juce::String responseText (const juce::String& statusLine, const juce::String& body)
{
    // The status line comes without its line ending. Content-Length counts UTF-8 bytes, not
    // characters: "é" counts as two, and a smaller number would cut the page short. The empty line
    // after the last header separates it from the body.
    return statusLine
         + "\r\nContent-Type: text/html; charset=utf-8"
         + "\r\nContent-Length: " + juce::String ((juce::int64) body.getNumBytesAsUTF8())
         + "\r\nConnection: close\r\n\r\n"
         + body;
}
} // namespace vq::SignInRequest
