#include "processor/CorvellVersionChecker.h"

#include "platform/LinkLauncher.h"
#include "platform/BoundedJson.h"
#include "platform/Watchdog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <climits>

#ifndef ZESTREL_UPDATE_HOST
 #define ZESTREL_UPDATE_HOST ""
#endif

#ifndef ZESTREL_UPDATE_FALLBACK_HOST
 #define ZESTREL_UPDATE_FALLBACK_HOST ""
#endif

namespace
{
constexpr const char* bothFailedText        = "Both primary and fallback URL failed";
constexpr const char* corruptedJsonText     = "Server returned corrupted JSON";
constexpr const char* unsupportedFormatText = "Server returned unsupported message format";

juce::StringArray splitVersion (const juce::String& version)
{
    juce::StringArray fields;

    if (version.isEmpty())
        return fields;

    int start = 0;

    for (;;)
    {
        const auto dot = version.indexOfChar (start, '.');

        if (dot < 0)
        {
            fields.add (version.substring (start));
            return fields;
        }

        fields.add (version.substring (start, dot));
        start = dot + 1;
    }
}

// The leading decimal integer of a field the way the C library's atoi reads
// it (leading white space, an optional sign, digits; 0 when there are none),
// except that a number too large for an int saturates instead of being
// undefined.
long long leadingInteger (const juce::String& field)
{
    auto p = field.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    long long value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');

        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1;
    }

    value = negative ? -value : value;
    return juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

// Dot-separated fields compared as numbers, missing fields counting as 0;
// the first difference decides. Negative when a is older than b.
int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto fieldsA = splitVersion (a);
    const auto fieldsB = splitVersion (b);

    for (int i = 0; i < juce::jmax (fieldsA.size(), fieldsB.size()); ++i)
    {
        const auto numberA = i < fieldsA.size() ? leadingInteger (fieldsA[i]) : 0;
        const auto numberB = i < fieldsB.size() ? leadingInteger (fieldsB[i]) : 0;

        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
    }

    return 0;
}

// JUCE's parser descends once per nesting level on the checker's stack; a
// reply nested deeply enough would overflow it and take the host down.
// Nothing the service sends comes anywhere near this.
constexpr int maximumJsonNesting = 256;

juce::String makePostData (const juce::String& productName, const juce::String& productVersion, int wrapperType)
{
    // Values go in as they are: the service reads them that way.
    juce::String form;
    form << "product=" << productName << "&"
         << "version=" << productVersion << "&"
         << "operatingSystem=" << juce::SystemStats::getOperatingSystemName() << "&"
         << "hostType=" << juce::PluginHostType().getHostDescription() << "&"
         << "pluginType=" << CorvellVersionChecker::getPluginTypeName (wrapperType) << "&"
         << "cmd=CheckForUpdate";
    return form;
}
} // namespace

CorvellVersionChecker::CorvellVersionChecker (const juce::String& productName,
                                              const juce::String& productVersionToUse,
                                              int wrapperType,
                                              const juce::URL& primary,
                                              const juce::URL& fallback)
    : juce::Thread ("VersionCheckerThread"),
      primaryUrl (primary),
      fallbackUrl (fallback),
      postData (makePostData (productName, productVersionToUse, wrapperType)),
      productVersion (productVersionToUse)
{
    result.statusText = "Checking latest plug-in version...";
}

CorvellVersionChecker::~CorvellVersionChecker()
{
    // Asking first, then cancelling under the lock, leaves no gap: a request
    // opened before the cancel is cancelled, one opened after it sees the
    // exit request and is never made.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (currentStream != nullptr)
            currentStream->cancel();
    }

    // A cancelled request lets go within about a second; the time limit
    // bounds everything else. Never a kill (see the class comment).
    stopThread (-1);

    currentStream.reset();
}

void CorvellVersionChecker::run()
{
    {
        const juce::ScopedLock sl (checkLock);
        checkActive = true;
    }

    setResult ({});
    notifyListeners();

    juce::String reply;

    if (fetchReply (primaryUrl, reply) || (! threadShouldExit() && fetchReply (fallbackUrl, reply)))
    {
        // A reply that cannot be used is the service's answer; the fallback
        // would not say anything different.
        parseReply (reply);
    }
    else if (! threadShouldExit())
    {
        Result failure;
        failure.state = failed;
        failure.statusText = bothFailedText;
        setResult (failure);
    }

    notifyListeners();

    const juce::ScopedLock sl (checkLock);
    checkActive = false;
}

bool CorvellVersionChecker::startCheck()
{
    {
        const juce::ScopedLock sl (checkLock);

        if (checkActive)
            return false;

        checkActive = true;
    }

    // A previous check has returned from run() already; its thread only has
    // to finish leaving, which takes microseconds.
    if (waitForThreadToExit (250) && startThread())
        return true;

    const juce::ScopedLock sl (checkLock);
    checkActive = false;
    return false;
}

bool CorvellVersionChecker::fetchReply (const juce::URL& url, juce::String& reply)
{
    // No update host configured: nothing is sent anywhere.
    if (url.isEmpty())
        return false;

    juce::WebInputStream* stream = nullptr;

    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
            return false;

        requestExpired = false;
        currentStream = std::make_unique<juce::WebInputStream> (url.withPOSTData (postData), false);
        currentStream->withConnectionTimeout (timeoutMs)
                      .withNumRedirectsToFollow (0);
        stream = currentStream.get();
    }

    bool received = false;

    {
        const Watchdog watchdog (requestTimeLimitMs, [this] { expireCurrentRequest(); });

        if (stream->connect (nullptr) && ! stream->isError() && ! threadShouldExit())
        {
            // Any status code will do: the body says whether it is an answer.
            reply = stream->readEntireStreamAsString();
            received = true;
        }
    }

    const juce::ScopedLock sl (streamLock);

    // A request cut off by the time limit counts as one that never came back,
    // however much of a reply had trickled in.
    if (requestExpired)
        received = false;

    currentStream.reset();
    return received && ! threadShouldExit();
}

void CorvellVersionChecker::expireCurrentRequest()
{
    const juce::ScopedLock sl (streamLock);
    requestExpired = true;

    if (currentStream != nullptr)
        currentStream->cancel();
}

void CorvellVersionChecker::parseReply (const juce::String& text)
{
    Result parsed;
    juce::var reply;

    if (! BoundedJson::isSafeToParse (text, maximumJsonNesting) || juce::JSON::parse (text, reply).failed())
    {
        parsed.state = failed;
        parsed.statusText = corruptedJsonText;
        setResult (parsed);
        return;
    }

    if (reply["messageVersion"].toString() != "1.0")
    {
        parsed.state = failed;
        parsed.statusText = unsupportedFormatText;
        setResult (parsed);
        return;
    }

    parsed.latestVersion = productVersion;

    if (static_cast<bool> (reply["shouldShowAlert"]))
    {
        const auto offered = reply["tooltip"].toString()
                                 .fromFirstOccurrenceOf ("There is an update available: v", false, true)
                                 .upToFirstOccurrenceOf (". Click to download", false, true);
        const auto comparison = compareVersions (offered, productVersion);

        // The offered text wins a tie, so "1.5.6.0" is shown as offered; only
        // a version that is actually newer is an update.
        if (comparison >= 0)
            parsed.latestVersion = offered;

        parsed.updateAvailable = comparison > 0;
    }

    parsed.followupUrl = juce::URL (reply["followupURL"].toString());
    parsed.state = done;
    setResult (parsed);
}

void CorvellVersionChecker::setResult (const Result& newResult)
{
    const juce::ScopedLock sl (resultLock);
    result = newResult;
}

void CorvellVersionChecker::notifyListeners()
{
    // Once the owner is going away nobody may be told anything more; what is
    // still queued is dropped with the broadcaster.
    if (! threadShouldExit())
        sendChangeMessage();
}

CorvellVersionChecker::Result CorvellVersionChecker::getResult() const
{
    const juce::ScopedLock sl (resultLock);
    return result;
}

int CorvellVersionChecker::getState() const                  { return getResult().state; }
juce::String CorvellVersionChecker::getLatestVersion() const { return getResult().latestVersion; }
bool CorvellVersionChecker::isUpdateAvailable() const        { return getResult().updateAvailable; }
juce::URL CorvellVersionChecker::getFollowupUrl() const      { return getResult().followupUrl; }
juce::String CorvellVersionChecker::getStatusText() const    { return getResult().statusText; }

juce::URL CorvellVersionChecker::getHttpsFollowupUrl() const
{
    const auto url = getFollowupUrl();
    return LinkLauncher::isAcceptable (url.toString (true), LinkLauncher::https) ? url : juce::URL();
}

juce::URL CorvellVersionChecker::makeUpdateUrl (const juce::String& host)
{
    if (host.isEmpty())
        return {};

    return juce::URL ("https://" + host + "/pluginVersion.php");
}

juce::URL CorvellVersionChecker::getProductPrimaryUrl()
{
    return makeUpdateUrl (ZESTREL_UPDATE_HOST);
}

juce::URL CorvellVersionChecker::getProductFallbackUrl()
{
    return makeUpdateUrl (ZESTREL_UPDATE_FALLBACK_HOST);
}

juce::String CorvellVersionChecker::getPluginTypeName (int wrapperType)
{
    static constexpr const char* names[] = { "undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity" };

    if (wrapperType < 0 || wrapperType >= (int) std::size (names))
        return {};

    return names[wrapperType];
}
