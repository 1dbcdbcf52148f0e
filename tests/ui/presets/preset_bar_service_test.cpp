// The preset bar's Settings button following the real version checker,
// which asks a stand-in for the update service on 127.0.0.1: once a check
// reports an update while the bar is open, Settings turns filled and
// inverted; a check that finds none leaves it an outline.

#include "PresetBarTestSupport.h"

#include "support/FakeService.h"

#include <gtest/gtest.h>

using namespace bartest;

namespace
{
using testsupport::FakeService;

juce::var updateReply (bool alert, const juce::String& offered)
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("messageVersion", "1.0");
    reply->setProperty ("shouldShowAlert", alert);
    reply->setProperty ("tooltip", "There is an update available: v" + offered + ". Click to download");
    reply->setProperty ("followupURL", "https://corvell.example/zestrel");
    return juce::var (reply);
}

constexpr int vst3 = 2;
} // namespace

TEST (PresetBarUpdate, SettingsTurnsFilledOnceACheckReportsAnUpdate)
{
    FakeService service;
    ASSERT_TRUE (service.isRunning());
    CorvellVersionChecker checker { "Zestrel", "1.5.6", vst3, service.url ("/pluginVersion.php"),
                                    juce::URL (FakeService::refusedBaseUrl() + "/pluginVersion.php") };
    BarHarness harness (&checker);
    auto& settings = harness.bar->settingsButton;
    auto& lookAndFeel = harness.lookAndFeel;

    struct Case
    {
        const char* outcome;
        juce::var reply;
        bool filled;
    };

    const Case cases[] = {
        { "latest version", updateReply (false, "1.5.6"), false },
        { "newer version", updateReply (true, "1.6.0"), true },
    };

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        lookAndFeel.setColourScheme (scheme);
        harness.bar->sendLookAndFeelChange();
        const auto background = lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId);
        const auto text = lookAndFeel.findColour (CorvellLookAndFeel::textColourId);
        const auto secondary = lookAndFeel.findColour (CorvellLookAndFeel::secondaryAccentColourId);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.outcome) + ", scheme " + juce::String (scheme));
            service.reset (FakeService::behaviour ({ { "json", c.reply } }));
            ASSERT_TRUE (checker.startCheck());
            ASSERT_TRUE (pumpUntil ([&] { return ! checker.isThreadRunning() && checker.getState() == CorvellVersionChecker::done; }, 15000));
            pump();

            EXPECT_EQ (settings.fillAlpha, c.filled ? 1.0f : 0.0f);
            EXPECT_EQ (settings.findColour (juce::ToggleButton::tickDisabledColourId), c.filled ? secondary : background);
            EXPECT_EQ (settings.findColour (juce::ToggleButton::textColourId), c.filled ? background : text);

            // What the user sees: the body in the secondary accent and the
            // gear cut out of it in the background colour, or no body.
            settings.setSize (24, 20);
            const auto image = settings.createComponentSnapshot (settings.getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (uitest::nearColour (image.getPixelAt (1, 1), c.filled ? secondary : juce::Colours::transparentBlack, 2))
                << image.getPixelAt (1, 1).toDisplayString (true);
        }
    }
}
