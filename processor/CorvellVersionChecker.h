#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

// Asks the maker's update service, in the background, whether a newer
// version of the product exists: a form POSTed to the update host, then to
// the fallback host if the first cannot be reached, answered with JSON.
// Listeners hear of every change of the result through the change
// broadcaster, on the message thread, and read it through the getters.
//
// The check never outlives its owner and never holds it up for long: each
// request is cut off after requestTimeLimitMs whatever the server does, and
// the destructor cancels the request in flight and waits for the thread to
// leave on its own. The thread is never killed, because a killed thread can
// leave locks held inside libcurl for every later request of the process.
class CorvellVersionChecker : public juce::Thread,
                              public juce::ChangeBroadcaster
{
public:
    enum State
    {
        checking = 0,
        failed   = 1,
        done     = 2
    };

    struct Result
    {
        int state = checking;
        juce::String latestVersion;
        bool updateAvailable = false;
        juce::URL followupUrl;
        juce::String statusText;
    };

    // wrapperType is the running instance's juce::AudioProcessor::WrapperType.
    // An empty URL is never contacted; with both empty the check sends nothing
    // and fails. The thread is not started.
    CorvellVersionChecker (const juce::String& productName,
                           const juce::String& productVersion,
                           int wrapperType,
                           const juce::URL& primaryUrl,
                           const juce::URL& fallbackUrl);
    ~CorvellVersionChecker() override;

    // One complete check, on the calling thread.
    void run() override;

    // Runs a check on the checker's own thread unless one is running already;
    // returns whether it started one. This is how the check is started and
    // retried: it never waits for the network, so it is safe on the message
    // thread.
    bool startCheck();

    // Safe from any thread; each returns the latest value.
    Result getResult() const;
    int getState() const;
    juce::String getLatestVersion() const;
    bool isUpdateAvailable() const;
    juce::URL getFollowupUrl() const;
    juce::String getStatusText() const;

    // The follow-up link when it is an https link fit to hand to the
    // browser, otherwise an empty URL.
    juce::URL getHttpsFollowupUrl() const;

    // "https://<host>/pluginVersion.php", or an empty URL for an empty host.
    static juce::URL makeUpdateUrl (const juce::String& host);

    // The product's update URLs, from the build settings ZESTREL_UPDATE_HOST
    // and ZESTREL_UPDATE_FALLBACK_HOST; empty while they are not set.
    static juce::URL getProductPrimaryUrl();
    static juce::URL getProductFallbackUrl();

    // The form's name of a plug-in format, empty for formats it has no name for.
    static juce::String getPluginTypeName (int wrapperType);

    // Connection time-out of each request.
    static constexpr int timeoutMs = 1000;

    // Longest time one request may take from connecting to the last byte.
    // Two requests plus the cancellation of each stay below ten seconds.
    static constexpr int requestTimeLimitMs = 3000;

private:
    bool fetchReply (const juce::URL& url, juce::String& reply);
    void expireCurrentRequest();
    void parseReply (const juce::String& text);
    void setResult (const Result& newResult);
    void notifyListeners();

    const juce::URL primaryUrl;
    const juce::URL fallbackUrl;
    const juce::String postData;
    const juce::String productVersion;

    mutable juce::CriticalSection resultLock;
    Result result;

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> currentStream;
    bool requestExpired = false;

    juce::CriticalSection checkLock;
    bool checkActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellVersionChecker)
};
