// The settings page's update row, driven by the real version checker
// talking to a stand-in for the update service on 127.0.0.1: what the row
// says for each outcome, RETRY checking again without holding up the
// message thread, and UPDATE handing only an https link to the launcher.

#include "PageTestSupport.h"

#include "processor/CorvellVersionChecker.h"
#include "support/FakeService.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace pagetest;

namespace
{
using testsupport::FakeService;

juce::var updateReply (bool alert, const juce::String& offered, const juce::String& followup, const juce::String& messageVersion = "1.0")
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("messageVersion", messageVersion);
    reply->setProperty ("shouldShowAlert", alert);
    reply->setProperty ("tooltip", offered.isEmpty() ? juce::String() : "There is an update available: v" + offered + ". Click to download");
    reply->setProperty ("followupURL", followup);
    return juce::var (reply);
}

juce::var answering (const juce::var& reply, double delaySeconds = 0.0)
{
    return FakeService::behaviour ({ { "json", reply }, { "delay", delaySeconds } });
}

// The reply, held back until `gate` exists: the test opens it once it has
// seen what the row shows while the check is in flight. (A fixed delay
// would race the checker's own time limit on a loaded machine.)
juce::var answeringOnceOpened (const juce::var& reply, const juce::File& gate)
{
    return FakeService::behaviour ({ { "json", reply }, { "hold", gate.getFullPathName() } });
}

constexpr int vst3 = 2;
const juce::String checkingText = "Checking for updates...";
const juce::String failedText = "Could not obtain latest version info!";

// A settings page following a checker of its own, which asks the service
// first and then an address where nobody listens.
class UpdateRow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (service.isRunning()); }

    ZestrelSettingsPage& page()
    {
        if (settings == nullptr)
            settings = std::make_unique<ZestrelSettingsPage> (*built.processor, *built.editor, checker);

        return *settings;
    }

    CorvellLabel& status() { return page().infoSection.updateStatusLabel; }
    FilledButton& button() { return page().infoSection.updateButton; }

    // Starts a check and waits until the row shows `text`. The row is
    // blanked first, so what an earlier check left there does not count.
    bool checkUntilRowReads (const juce::String& text)
    {
        status().setText ({}, juce::dontSendNotification);
        checker.startCheck();
        return controltest::pumpUntil ([&] { return status().getText() == text; }, 15000);
    }

    FakeService service;
    testsupport::TempFolder folder { "update-row" };
    const juce::File gate = folder.child ("answer");
    BuiltEditor built;
    CorvellVersionChecker checker { "Zestrel", "1.5.6", vst3, service.url ("/pluginVersion.php"),
                                    juce::URL (FakeService::refusedBaseUrl() + "/pluginVersion.php") };
    std::unique_ptr<ZestrelSettingsPage> settings;
};
} // namespace

TEST_F (UpdateRow, ShowsEachOutcomeOfTheCheck)
{
    struct Case
    {
        const char* outcome;
        juce::var behaviour;
        juce::String text;
        juce::Justification justification;
        float alpha;
        juce::String buttonText; // empty: the button is hidden
        juce::String tooltip;
    };

    const juce::Justification left (juce::Justification::centredLeft), centred (juce::Justification::centred);

    const Case cases[] = {
        { "newer version", answering (updateReply (true, "1.6.0", "https://corvell.example/zestrel")),
          "Newer version (v1.6.0) is available for download:", left, 1.0f, "UPDATE", "" },
        { "latest version", answering (updateReply (false, "", "")),
          "You are running the latest available version", centred, 0.75f, "", "" },
        { "an older version offered", answering (updateReply (true, "1.5.0", "https://corvell.example/zestrel")),
          "You are running the latest available version", centred, 0.75f, "", "" },
        { "unknown reply format", answering (updateReply (false, "", "", "2.0")),
          failedText, left, 1.0f, "RETRY", "Server returned unsupported message format" },
        { "connection dropped", FakeService::behaviour ({ { "drop", "before_reply" } }),
          failedText, left, 1.0f, "RETRY", "Both primary and fallback URL failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outcome);
        service.reset (c.behaviour);

        ASSERT_TRUE (checkUntilRowReads (c.text)) << status().getText();
        EXPECT_EQ (status().getJustificationType(), c.justification);
        EXPECT_NEAR (status().getAlpha(), c.alpha, 0.5f / 255.0f);
        EXPECT_EQ (button().isVisible(), c.buttonText.isNotEmpty());

        if (c.buttonText.isNotEmpty())
        {
            EXPECT_EQ (button().getButtonText(), c.buttonText);
            EXPECT_EQ (button().getTooltip(), c.tooltip);
        }

        // The thread finishes leaving before the next check.
        ASSERT_TRUE (controltest::pumpUntil ([&] { return ! checker.isThreadRunning(); }));
    }
}

TEST_F (UpdateRow, WhileTheServiceIsSlowTheRowSaysItIsChecking)
{
    service.reset (answeringOnceOpened (updateReply (true, "1.6.0", "https://corvell.example/zestrel"), gate));
    checker.startCheck();
    ASSERT_TRUE (service.waitForEvents ("request", 1, 10000));

    // The request is out and its answer held back.
    const bool sawChecking = controltest::pumpUntil ([&] { return status().getText() == checkingText; }, 60000);
    EXPECT_TRUE (sawChecking) << status().getText();
    EXPECT_EQ (status().getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_NEAR (status().getAlpha(), 0.75f, 0.5f / 255.0f);
    EXPECT_FALSE (button().isVisible());
    ASSERT_TRUE (gate.create());

    EXPECT_TRUE (controltest::pumpUntil ([&] { return button().isVisible(); }, 15000));
    EXPECT_EQ (button().getButtonText(), "UPDATE");
}

TEST_F (UpdateRow, RetryChecksAgainOnTheCheckersThread)
{
    service.reset (FakeService::behaviour ({ { "drop", "before_reply" } }));
    ASSERT_TRUE (checkUntilRowReads (failedText));
    ASSERT_TRUE (controltest::pumpUntil ([&] { return ! checker.isThreadRunning(); }));
    const int requestsBefore = service.requests().size();

    // The service is back, but slow. RETRY returns at once; the row shows
    // the check in flight while the message loop keeps running, then the
    // answer.
    service.reset (answeringOnceOpened (updateReply (true, "1.6.0", "https://corvell.example/zestrel"), gate));
    ASSERT_EQ (button().getButtonText(), "RETRY");
    page().buttonClicked (&button());

    EXPECT_TRUE (controltest::pumpUntil ([&] { return status().getText() == checkingText && ! button().isVisible(); }, 60000));
    ASSERT_TRUE (gate.create());
    EXPECT_TRUE (controltest::pumpUntil ([&] { return status().getText() == "Newer version (v1.6.0) is available for download:"; }, 15000));
    EXPECT_EQ (button().getButtonText(), "UPDATE");
    EXPECT_EQ (service.requests().size(), requestsBefore + 1);
}

TEST_F (UpdateRow, UpdateOpensOnlyAnHttpsLink)
{
    struct Case
    {
        juce::String followup;
        bool opens;
    };

    const Case cases[] = {
        { "https://corvell.example/zestrel/download?from=1.5.6&os=linux", true },
        { "http://corvell.example/zestrel", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.followup);
        RecordingLauncher launcher;
        service.reset (answering (updateReply (true, "1.6.0", c.followup)));
        ASSERT_TRUE (checkUntilRowReads ("Newer version (v1.6.0) is available for download:"));
        ASSERT_TRUE (controltest::pumpUntil ([&] { return ! checker.isThreadRunning(); }));

        page().buttonClicked (&button());

        if (c.opens)
        {
            ASSERT_EQ (launcher.calls.size(), 1u);
            EXPECT_EQ (launcher.calls[0], openerCall (c.followup));
        }
        else
        {
            EXPECT_TRUE (launcher.calls.empty());
        }

        // UPDATE never starts another check.
        EXPECT_FALSE (checker.isThreadRunning());
        EXPECT_EQ (checker.getState(), CorvellVersionChecker::done);
    }
}
