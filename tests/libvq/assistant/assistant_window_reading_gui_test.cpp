#include "libvq/assistant/ChatViewTestSupport.h"
#include "libvq/api/User.h"
#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "libvq/window/RoundComponent.h"
#include "platform/Clipboard.h"
#include "tests/ui/TextFitSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <map>

// The assistant's window as a person reads it, on a private X server over
// an engine talking to the fake service: every page and state (the sign-in
// panel with its errors and without a browser, chat with a failed post and
// with an engine error, history, the settings menu, each dataset step, long
// preset names) drawn at the minimum size, the default size and a large one
// with no text cut, none smaller than a person reads, a single line
// shortened only where its tooltip gives it whole, and nothing reaching past
// what holds it; blocks too tall for their box at that size scroll under
// the wheel; tips show inside the window and off what they explain; every
// text colour against what it is drawn on at 3:1 or better, the prompt's
// hint measured on the page; the window's name as the window manager reads
// it; a tooltip on every icon button. Snapshots of each page at 300 x 300
// and at the default size land in the screenshot folder.
namespace
{
using namespace vqtest;
using vq::AssistantWindow;
using vq::VqLookAndFeel;

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// The smallest text height read without effort at scale 1, in pixels.
constexpr float smallestReadable = 9.0f;

// A preset name longer than any column of the table at the minimum size.
constexpr const char* longPresetName = "Glue Bus Medium Attack mit noch mehr Text im Namen";

struct Recorder : public vq::FittedText::Recorder
{
    Recorder() { vq::FittedText::setRecorder (this); }
    ~Recorder() override { vq::FittedText::setRecorder (nullptr); }

    void textDrawn (const vq::FittedText::Drawn& drawn) override
    {
        ++count;
        const auto description = "\"" + drawn.text + "\" (box " + juce::String (drawn.area.getWidth(), 1) + " x "
                                 + juce::String (drawn.area.getHeight(), 1) + ", at " + juce::String (drawn.fontHeight, 1) + " px)";

        if (drawn.shortened)
            shortened.add (drawn.text);
        else if (! drawn.whole)
            cut.add (description);
        else
            drawnWhole.add (drawn.text);

        if (drawn.fontHeight < smallest)
        {
            smallest = drawn.fontHeight;
            smallestText = description;
        }
    }

    int count = 0;
    // Single lines shortened with an ellipsis, texts cut any other way, and
    // the texts drawn whole.
    juce::StringArray shortened, cut, drawnWhole;
    float smallest = 1000.0f;
    juce::String smallestText;
};

// WCAG's relative luminance and contrast ratio, computed here from the
// definition rather than taken from the code under test.
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 value)
    {
        const auto v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// `top` drawn over the opaque `below`.
juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top).withAlpha (1.0f);
}

// The label's text box: its area inside the border, narrowed to the text
// where a single line of it is narrower.
juce::Rectangle<float> textBox (juce::Label& label)
{
    auto& lookAndFeel = label.getLookAndFeel();
    const auto box = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
    return textfit::narrowedToText (box, lookAndFeel.getLabelFont (label).getStringWidthFloat (label.getText()),
                                    label.getJustificationType());
}

using textfit::collect;
using textfit::visibleWithin;

bool liesInsideItsAncestors (juce::Component& component, juce::Rectangle<float> box, juce::Component& top)
{
    return textfit::liesInsideItsAncestors (component, box, top, true);
}

// The window's name (WM_NAME) as another X client reads it.
juce::String windowManagerName (juce::ComponentPeer& peer)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "<no display>";

    juce::String name = "<none>";
    XTextProperty property {};

    if (XGetTextProperty (display, (Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &property, XA_WM_NAME) != 0
        && property.value != nullptr)
    {
        name = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
        XFree (property.value);
    }

    XCloseDisplay (display);
    return name;
}

class ReadingWindow : public ChatViews
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ChatViews::SetUp();
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());

        vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<VqLookAndFeel> lookAndFeel,
                                                     std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                                 {
                                                     return std::make_unique<AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                                 });

        auto* created = vq::VqAssistantServer::create (api, "zstl", "ada", schemaJson, "You set a compressor.",
                                                       R"({"threshold": -10})", &EngineHost::freeText, &host);
        server = dynamic_cast<vq::VqAssistantServer*> (created);
        ASSERT_NE (server, nullptr);
        settle();
        ASSERT_TRUE (pumpUntil ([this] { return server->user != nullptr; }, 20000));
        ASSERT_TRUE (pumpUntilIdle());

        server->properties.setValue (vq::VqAssistantServer::tutorialKey, "false");
        static_cast<vq::AssistantServer*> (server)->setVisible (true);
        window = dynamic_cast<AssistantWindow*> (server->window.get());
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (guitest::waitFor ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
    }

    void TearDown() override
    {
        if (api != nullptr && api->auth != nullptr)
        {
            api->auth->signingIn = false;
            api->auth->manualSignInAddress.clear();
        }

        window = nullptr;
        ChatViews::TearDown();
    }

    // The window drawn at each size with the state `name` shows: nothing
    // shortened, no label or button reaching past what holds it. The
    // minimum and the default size are saved for a person to look at.
    void expectReadable (const juce::String& name)
    {
        SCOPED_TRACE (name);
        static constexpr std::pair<int, int> sizes[] = { { 300, 300 }, { 500, 500 }, { 1000, 800 } };

        for (const auto& [w, h] : sizes)
        {
            SCOPED_TRACE (name + " at " + juce::String (w) + " x " + juce::String (h));
            window->setSize (w, h);
            settle();

            Recorder recorder;
            const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
            EXPECT_GT (recorder.count, 0);
            EXPECT_TRUE (recorder.cut.isEmpty()) << recorder.cut.joinIntoString ("\n");

            // Nothing smaller than a person reads.
            EXPECT_GE (recorder.smallest, smallestReadable - 0.01f) << recorder.smallestText;

            std::vector<juce::Label*> labels;
            collect (*window, labels);

            // A single line shortened to fit gives its whole text as its tip.
            for (const auto& text : recorder.shortened)
            {
                const auto shown = std::find_if (labels.begin(), labels.end(), [&] (juce::Label* label)
                {
                    return label->getText() == text && visibleWithin (*label, *window) && vq::FittedText::arrangeLabel (*label).shortened;
                });

                ASSERT_NE (shown, labels.end()) << text;
                EXPECT_EQ (tooltip().getTipFor (**shown), text);
            }

            for (auto* label : labels)
                if (label->getText().trim().isNotEmpty() && visibleWithin (*label, *window) && ! label->isBeingEdited())
                    EXPECT_TRUE (liesInsideItsAncestors (*label, textBox (*label), *window))
                        << "\"" << label->getText() << "\" reaches past what holds it";

            std::vector<juce::Button*> buttons;
            collect (*window, buttons);

            for (auto* button : buttons)
                if (visibleWithin (*button, *window) && button->getWidth() > 0)
                    EXPECT_TRUE (liesInsideItsAncestors (*button, button->getLocalBounds().toFloat(), *window))
                        << "button \"" << button->getButtonText() << button->getTooltip() << "\" reaches past what holds it";

            if (w <= 500)
                EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("assistant-reading-" + name + "-"
                                                                                         + juce::String (w) + "x" + juce::String (h) + ".png")));
        }
    }

    // A conversation whose last prompt failed: a described change of the
    // user's own, then the prompt with its failed answer.
    std::shared_ptr<vq::ClientConversation> failedConversation()
    {
        auto change = localRound (Role::user, {}, settingsOf (-20.0),
                                  "You turned the threshold down to -20 dB and the ratio up to 4:1.");
        auto failed = localRound (Role::assistant, "make the drums punchier without losing the room", {}, {});
        auto c = conversation ({}, "Drums", Intent::create, {}, { change, failed });
        c->error = "The assistant service did not answer (HTTP status code 503)";
        return c;
    }

    vq::Auth& auth() { return *api->auth; }

    // A view taller than its box scrolls to its end under the mouse wheel,
    // turned over `target` as a person would.
    void expectWheelScrollsToTheEnd (juce::Viewport& view, juce::Component& target)
    {
        auto* viewed = view.getViewedComponent();
        ASSERT_NE (viewed, nullptr);
        ASSERT_GT (viewed->getHeight(), view.getViewHeight());
        EXPECT_TRUE (view.getVerticalScrollBar().isVisible());

        guitest::XTestInput input;
        ASSERT_TRUE (input.isAvailable());
        input.moveTo (target, target.getLocalBounds().getCentre().toFloat());
        const auto atEnd = [&] { return view.getViewPositionY() + view.getViewHeight() >= viewed->getHeight(); };
        constexpr auto wheelDown = (guitest::XTestInput::Button) 5;

        for (int turn = 0; turn < 60 && ! atEnd(); ++turn)
        {
            input.press (wheelDown);
            input.release (wheelDown);
            settle();
        }

        EXPECT_TRUE (atEnd()) << view.getViewPositionY() << " + " << view.getViewHeight() << " of " << viewed->getHeight();
    }

    // Rests the pointer on `target` until the window's tip shows, as a
    // person waits for it. False when it never shows.
    bool hoverUntilTipShows (juce::Component& target, juce::Point<float> where)
    {
        guitest::XTestInput input;

        if (! input.isAvailable())
            return false;

        // Off the window first, so that the tip of whatever was under the
        // pointer goes.
        input.moveTo (*window, { -40.0f, -40.0f });

        if (! guitest::waitFor ([this] { return ! tooltip().isVisible(); }))
            return false;

        input.moveTo (target, where);
        return guitest::waitFor ([this] { return tooltip().isVisible() && tooltip().getWidth() > 0; });
    }

    // The tip, in the coordinates of the page it is drawn in, lies inside
    // the page away from its edges and off the area of what it explains.
    void expectTipInsideAndOff (juce::Component& explained)
    {
        auto& tip = tooltip();
        auto* page = tip.getParentComponent();
        ASSERT_NE (page, nullptr);
        const auto bounds = tip.getBounds();
        const auto area = page->getLocalArea (&explained, explained.getLocalBounds());

        EXPECT_TRUE (page->getLocalBounds().reduced (vq::WindowTooltip::edgeMargin).contains (bounds))
            << bounds.toString() << " in " << page->getLocalBounds().toString();
        EXPECT_FALSE (bounds.intersects (area)) << bounds.toString() << " over " << area.toString();
    }

    vq::WindowTooltip& tooltip()
    {
        // The window holds it while it is shown, which it is throughout.
        return **window->tooltipWindow;
    }

    AssistantWindow* window = nullptr;
};

TEST_F (ReadingWindow, EveryPageAndStateIsDrawnWholeFromTheMinimumSizeUp)
{
    // Chat: a conversation whose post failed, its reason under the round.
    select (failedConversation());
    ASSERT_EQ (window->getContentComponent(), &window->chatComponent);
    expectReadable ("chat-failed-post");

    auto& view = *window->chatComponent.conversationComponent;
    auto& answer = view.roundComponents.back()->descriptionComponent;
    EXPECT_TRUE (answer.reasonLabel.isVisible());
    EXPECT_EQ (answer.reasonLabel.getText(), server->selectedConversation->error);

    // The engine's own error over the page.
    server->error = "The assistant service could not be reached: the connection to 127.0.0.1 was refused";
    server->sendErrorChanged();
    expectReadable ("chat-error");
    server->clearError();
    settle();

    server->setPage (vq::VqAssistantServer::historyPage);
    settle();
    ASSERT_EQ (window->getContentComponent(), &window->historyComponent);
    expectReadable ("history");
    server->setPage (vq::VqAssistantServer::chatPage);
    settle();

    // The settings menu stays on the screen at the window's minimum size.
    window->setSize (300, 300);
    settle();
    window->showSettingsMenu();
    settle();
    bool menuSeen = false;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
    {
        auto* c = juce::Desktop::getInstance().getComponent (i);

        if (c != window && c->isShowing() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
        {
            menuSeen = true;
            EXPECT_TRUE (screen.contains (c->getScreenBounds())) << c->getScreenBounds().toString();
            EXPECT_TRUE (guitest::savePng (c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f),
                                           screenshotFolder().getChildFile ("assistant-reading-settings-menu.png")));
        }
    }

    EXPECT_TRUE (menuSeen);
    juce::PopupMenu::dismissAllActiveMenus();
    settle();

    // Each dataset step, the first one in its three states.
    auto& builder = server->datasetBuilder;
    auto& content = *builder.contentModel;
    content.replacePresets (vq::DatasetBuilder::readPresetList (juce::JSON::parse (
        "[{\"id\": \"1\", \"name\": \"Glue Bus Medium Attack\", \"author\": \"Ana Lovelace\"},"
        " {\"id\": \"2\", \"name\": \"Drum Smash\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"3\", \"name\": \"Gentle Master\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"4\", \"name\": \"Vocal Leveller\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"5\", \"name\": \"Parallel Crush\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"6\", \"name\": \"Mix Bus Glue\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"7\", \"name\": \"Piano Tamer\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"8\", \"name\": \"Bass Hold\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"9\", \"name\": \"Room Pump\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"10\", \"name\": \"Slow Opto\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"11\", \"name\": \"Fast Peak\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"12\", \"name\": \"Soft Knee\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"13\", \"name\": \"" + juce::String (longPresetName) + "\", \"author\": \"Kristiina Oksanen-Halvorsen\"}]")));
    server->setPage (vq::VqAssistantServer::datasetBuilderPage);
    settle();
    ASSERT_EQ (window->getContentComponent(), &window->datasetComponent);
    expectReadable ("dataset-presets");

    content.selectPreset (*content.presets[2], true, true);
    settle();
    EXPECT_EQ (window->datasetComponent.contentPage.reasonLabel.getText(), "Select at least 10 presets");
    expectReadable ("dataset-too-few-presets");

    const auto presets = content.presets;
    content.replacePresets ({});
    settle();
    EXPECT_EQ (window->datasetComponent.contentPage.reasonLabel.getText(), "The host has no presets");
    expectReadable ("dataset-no-presets");
    content.replacePresets (presets);
    settle();

    builder.next();
    settle();
    ASSERT_EQ (builder.step, 1);
    builder.infoModel->name = "Bus compression";
    builder.infoModel->description = "Twelve settings for buses, from gentle glue to a hard smash.";
    builder.infoModel->sendChanged();
    expectReadable ("dataset-info");

    auto& generate = *builder.generateModel;
    builder.step = 2;
    builder.sendChanged();
    generate.results = { { vq::DatasetGenerateModel::success, "Glue Bus Medium Attack" },
                         { vq::DatasetGenerateModel::invalidSettings, "Drum Smash" },
                         { vq::DatasetGenerateModel::success, longPresetName },
                         { vq::DatasetGenerateModel::invalidSettings, longPresetName } };
    generate.sendChanged();
    expectReadable ("dataset-generate");

    auto& upload = *builder.uploadModel;
    builder.step = 3;
    builder.sendChanged();
    upload.error = "Upload failed, HTTP status code 500: storage unavailable";
    upload.sendChanged();
    EXPECT_EQ (window->datasetComponent.uploadPage.statusLabel.getText(), "Error: The upload failed (the server answered 500). Try again.");
    expectReadable ("dataset-upload-failed");

    upload.error.clear();
    upload.datasetId = "ds-7f3a9c2e-41b0-4d6e-9a55-0c1f2e3d4b5a";
    upload.sendChanged();
    expectReadable ("dataset-uploaded");
    upload.datasetId.clear();
    builder.exit();
    settle();

    // Signed out: the panel, a refused sign-in, and no browser to start.
    auth().signOut (false);
    settle();
    ASSERT_EQ (window->getContentComponent(), &window->loginComponent);
    expectReadable ("signin");

    auth().error = "The login server refused the sign-in: access_denied: The user denied the request (redirect port 49152)";
    auth().sendErrorChanged();
    expectReadable ("signin-refused");
    auth().error.clear();
    auth().sendErrorChanged();

    auth().signingIn = true;
    auth().manualSignInAddress = "http://127.0.0.1:9/login?client_id=client&response_type=code&code_challenge="
                                 "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG&code_challenge_method=S256&scope=email+openid"
                                 "&redirect_uri=http%3A%2F%2Flocalhost%3A49152&state=abcdefghijklmnopqrstuvwxyzABCDEFG0123456789";
    auth().sendSessionChanged();
    ASSERT_TRUE (window->loginComponent.account.addressEditor.isVisible());
    expectReadable ("signin-no-browser");

    // COPY says it copied, whole, at the minimum and the default size.
    {
        const auto previous = Clipboard::setSink ([] (const juce::String&) {});
        auto& copy = window->loginComponent.account.copyAddressButton;

        for (const auto size : { 300, 500 })
        {
            window->setSize (size, size);
            settle();
            ASSERT_TRUE (pumpUntil ([&copy] { return ! copy.isShowingCopied(); }, 5000));
            copy.triggerClick();
            ASSERT_TRUE (pumpUntil ([&copy] { return copy.isShowingCopied(); }, 5000));

            Recorder recorder;
            const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (recorder.cut.isEmpty()) << recorder.cut.joinIntoString ("\n");
            EXPECT_TRUE (recorder.drawnWhole.contains ("COPIED")) << recorder.drawnWhole.joinIntoString ("|");
            EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("assistant-reading-signin-address-copied-"
                                                                                   + juce::String (size) + "x" + juce::String (size) + ".png")));
        }

        Clipboard::setSink (previous);
    }

    // The logo stays below the title bar at the minimum size.
    window->setSize (300, 300);
    settle();
    EXPECT_GE (window->loginComponent.logoArea.getY(), vq::LoginComponent::margin);

    // There the address is taller than its field, and the introduction than
    // its box at the smallest readable size: both scroll to their ends.
    auto& address = window->loginComponent.account.addressEditor;
    auto* addressView = [&address]() -> juce::Viewport*
    {
        for (auto* child : address.getChildren())
            if (auto* view = dynamic_cast<juce::Viewport*> (child))
                return view;
        return nullptr;
    }();
    ASSERT_NE (addressView, nullptr);
    expectWheelScrollsToTheEnd (*addressView, address);

    auto& introduction = window->loginComponent.introductionText;
    ASSERT_TRUE (introduction.isScrolling());
    expectWheelScrollsToTheEnd (introduction.viewport, introduction);
    EXPECT_TRUE (guitest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                   screenshotFolder().getChildFile ("assistant-reading-signin-no-browser-scrolled-300x300.png")));
}

// Tips show inside the window, a little away from its edges, and never
// over what they explain: the close and send buttons', the failed upload's
// reason under a two-line error at the minimum size, a shortened preset
// name in its table.
TEST_F (ReadingWindow, TipsStayInsideTheWindowAndOffWhatTheyExplain)
{
    auto& builder = server->datasetBuilder;
    auto& content = *builder.contentModel;
    content.replacePresets (vq::DatasetBuilder::readPresetList (juce::JSON::parse (
        "[{\"id\": \"1\", \"name\": \"Drum Smash\", \"author\": \"Corvell Audio\"},"
        " {\"id\": \"2\", \"name\": \"" + juce::String (longPresetName) + "\", \"author\": \"Corvell Audio\"}]")));

    for (const auto size : { 300, 500 })
    {
        SCOPED_TRACE (size);
        window->setSize (size, size);
        server->setPage (vq::VqAssistantServer::chatPage);
        settle();

        // The title bar's close button and the chat's send button.
        ASSERT_NE (window->getCloseButton(), nullptr);
        const std::pair<juce::Button*, const char*> buttons[] = { { window->getCloseButton(), "close" },
                                                                  { &window->chatComponent.postButton, "send" } };

        for (const auto& [button, name] : buttons)
        {
            SCOPED_TRACE (name);
            ASSERT_TRUE (button->isShowing());
            ASSERT_TRUE (hoverUntilTipShows (*button, button->getLocalBounds().getCentre().toFloat()));
            EXPECT_EQ (tooltip().getTipFor (*button), button->getTooltip());
            expectTipInsideAndOff (*button);
            EXPECT_TRUE (guitest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                           screenshotFolder().getChildFile ("assistant-reading-" + juce::String (name) + "-tip-"
                                                                            + juce::String (size) + "x" + juce::String (size) + ".png")));
        }

        server->setPage (vq::VqAssistantServer::datasetBuilderPage);
        settle();

        // The table's long name: its whole text, below or above its row.
        ASSERT_EQ (builder.step, 0);
        auto& row = *window->datasetComponent.contentPage.presetComponents[1];
        ASSERT_EQ (row.nameLabel.getText(), longPresetName);

        if (vq::FittedText::arrangeLabel (row.nameLabel).shortened)
        {
            ASSERT_TRUE (hoverUntilTipShows (row, row.nameLabel.getBounds().getCentre().toFloat()));
            EXPECT_EQ (tooltip().getTipFor (row), longPresetName);
            expectTipInsideAndOff (row);
            EXPECT_TRUE (guitest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                           screenshotFolder().getChildFile ("assistant-reading-long-name-tip-" + juce::String (size)
                                                                            + "x" + juce::String (size) + ".png")));
        }
        else
        {
            EXPECT_GT (size, 300) << "the long name is shortened at the minimum size";
        }

        // The failed upload: the service's reason, off the two-line error.
        builder.step = 3;
        builder.sendChanged();
        auto& upload = *builder.uploadModel;
        upload.error = "Upload failed, HTTP status code 500: storage unavailable";
        upload.sendChanged();
        settle();
        auto& status = window->datasetComponent.uploadPage.statusLabel;
        ASSERT_TRUE (hoverUntilTipShows (status, status.getLocalBounds().getCentre().toFloat()));
        EXPECT_EQ (tooltip().getTipFor (status), upload.error);
        expectTipInsideAndOff (status);
        EXPECT_TRUE (guitest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f),
                                       screenshotFolder().getChildFile ("assistant-reading-upload-error-tip-" + juce::String (size)
                                                                        + "x" + juce::String (size) + ".png")));

        upload.error.clear();
        upload.sendChanged();
        builder.step = 0;
        builder.sendChanged();
        settle();
    }
}

// Every colour pair the window draws text in, composed as it is drawn: at
// least 3:1, hints and dimmed states included.
TEST_F (ReadingWindow, EveryTextReadsAgainstWhatItIsDrawnOn)
{
    auto& lf = dynamic_cast<VqLookAndFeel&> (window->getLookAndFeel());
    const auto colour = [&lf] (int id) { return lf.findColour (id); };

    const auto page = colour (VqLookAndFeel::chatBackgroundColourId);
    const auto field = over (colour (juce::TextEditor::backgroundColourId), page);
    const auto dimmedField = over (colour (juce::TextEditor::backgroundColourId).withMultipliedAlpha (vq::ChatComponent::dimmedPromptAlpha), page);
    const auto hint = over (colour (juce::TextEditor::textColourId).withAlpha (vq::ChatComponent::placeholderAlpha), field);
    const auto conversation = colour (VqLookAndFeel::conversationBackgroundColourId);
    const auto bubble = over (colour (VqLookAndFeel::promptBackgroundColourId).withAlpha ((juce::uint8) 0x80), conversation);
    const auto login = colour (VqLookAndFeel::loginBackgroundColourId);
    const auto dataset = colour (VqLookAndFeel::datasetBackgroundColourId);
    const auto button = colour (juce::TextButton::buttonColourId);
    const auto disabledButton = over (button.withMultipliedAlpha (0.5f), dataset);
    const auto label = colour (juce::Label::textColourId);
    const auto resultLine = over (VqLookAndFeel::MiddleGrey, dataset);

    const struct { const char* what; juce::Colour text, background; } pairs[] = {
        { "prompt hint, dimmed field", over (hint.withAlpha (vq::ChatComponent::dimmedPromptAlpha), page), dimmedField },
        { "prompt text", colour (juce::TextEditor::textColourId), field },
        { "prompt text, dimmed field", over (colour (juce::TextEditor::textColourId).withAlpha (vq::ChatComponent::dimmedPromptAlpha), page), dimmedField },
        { "answer text", colour (VqLookAndFeel::messageTextColourId), conversation },
        { "status text at half opacity", over (colour (VqLookAndFeel::messageTextColourId).withAlpha (0.5f), conversation), conversation },
        { "prompt bubble", colour (VqLookAndFeel::messageTextColourId), bubble },
        { "failure reason", colour (VqLookAndFeel::errorColourId), conversation },
        { "model line", label, conversation },
        { "error strip", label, page },
        { "label on the sign-in panel", label, login },
        { "introduction", over (VqLookAndFeel::VqVintageGreen.withAlpha ((juce::uint8) 0xcc), login), login },
        { "sign-in address", colour (juce::TextEditor::textColourId), over (colour (juce::TextEditor::backgroundColourId), login) },
        { "button text", colour (juce::TextButton::textColourOffId), button },
        { "disabled button text", over (colour (juce::TextButton::textColourOffId).withAlpha (0.5f), disabledButton), disabledButton },
        { "disabled label", over (label.withAlpha (0.5f), dataset), dataset },
        { "dataset title", colour (VqLookAndFeel::tableHeaderTextColourId), dataset },
        { "table header", colour (VqLookAndFeel::tableHeaderTextColourId), colour (VqLookAndFeel::tableHeaderBackgroundColourId) },
        { "preset row", over (colour (VqLookAndFeel::presetTextColourId), dataset), dataset },
        { "selected preset row", colour (VqLookAndFeel::presetSelectedTextColourId), dataset },
        { "step reason", VqLookAndFeel::VqVintageAmber, dataset },
        { "character counter", VqLookAndFeel::VqVintageAmber, over (colour (juce::TextEditor::backgroundColourId), dataset) },
        { "upload status", VqLookAndFeel::VqVintageGreen, dataset },
        { "upload error", VqLookAndFeel::ErrorRed, dataset },
        { "generated line", over (label.withAlpha (0.7f), resultLine), resultLine },
        { "failed line", VqLookAndFeel::ErrorRed, resultLine },
        { "history entry", VqLookAndFeel::VqVintageAmber, conversation },
        { "history age", over (VqLookAndFeel::VqVintageGreen.withAlpha (0.7f), conversation), conversation },
        { "tooltip", colour (juce::TooltipWindow::textColourId), colour (juce::TooltipWindow::backgroundColourId) },
    };

    for (const auto& pair : pairs)
        EXPECT_GE (contrast (pair.text, pair.background), 3.0) << pair.what;

    // And the hint as the page really draws it: its strokes' cores against
    // the field around them.
    window->setSize (500, 500);
    settle();
    auto& chat = window->chatComponent;
    ASSERT_TRUE (chat.promptEditor.isEmpty());
    ASSERT_FALSE (chat.postButton.isEnabled());
    const auto image = chat.createComponentSnapshot (chat.getLocalBounds(), true, 1.0f);
    const auto area = chat.promptEditor.getBounds().reduced (2);

    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).withAlpha (1.0f).getARGB()];
    const auto fieldColour = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                             [] (auto& a, auto& b) { return a.second < b.second; })->first);
    double strongest = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = std::max (strongest, contrast (image.getPixelAt (x, y).withAlpha (1.0f), fieldColour));

    EXPECT_GE (strongest, 3.0);
    EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("assistant-reading-prompt-hint.png")));
}

TEST_F (ReadingWindow, TheWindowIsNamedForTheWindowManagerAndItsIconButtonsSayWhatTheyDo)
{
    EXPECT_EQ (window->getName(), "V.Q.");
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (guitest::waitFor ([this] { return windowManagerName (*window->getPeer()) == "V.Q."; }))
        << windowManagerName (*window->getPeer());

    // The title bar shows the logo, not the name: the strip left of the
    // logo and right of the buttons is one flat colour.
    window->setSize (500, 500);
    settle();
    const auto image = window->createComponentSnapshot ({ 0, 0, 500, 32 }, true, 1.0f);
    const auto background = image.getPixelAt (80, 16);
    int others = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 76; x < 196; ++x)
            others += image.getPixelAt (x, y) != background ? 1 : 0;
    EXPECT_EQ (others, 0);

    const auto shortTip = [] (juce::Button& button)
    {
        const auto tip = button.getTooltip();
        return tip.isNotEmpty() && tip.length() <= 24;
    };

    EXPECT_TRUE (shortTip (window->newConversationButton));
    EXPECT_TRUE (shortTip (window->historyButton));
    EXPECT_TRUE (shortTip (window->settingsButton));
    ASSERT_NE (window->getCloseButton(), nullptr);
    EXPECT_TRUE (shortTip (*window->getCloseButton()));
    EXPECT_TRUE (shortTip (window->chatComponent.postButton));

    // The answer view's buttons, on a stored round and on a user round.
    auto stored = storedRound ("rd-1", Role::assistant, "glue the bus", settingsOf (-3.0), "Gentle glue.");
    auto mine = localRound (Role::user, {}, settingsOf (-4.0), "Your own change.");
    auto c = conversation ("cv-tips", "Tips", Intent::create, { "rd-1" }, { mine });
    auto& v = view (c);
    auto& storedAnswer = answerOf (v, 0);
    auto& userAnswer = answerOf (v, 1);

    for (auto* button : { (juce::Button*) &storedAnswer.selectButton, (juce::Button*) &storedAnswer.continueButton,
                          (juce::Button*) &storedAnswer.redoButton, (juce::Button*) &userAnswer.discardButton })
        EXPECT_TRUE (shortTip (*button)) << button->getTooltip();

    EXPECT_TRUE (shortTip (window->datasetComponent.uploadPage.copyButton));

    // Whatever page shows, the tooltip window is in it, so the tips show
    // there too (it draws only for components of its own window).
    const auto tooltipParent = [&]() -> juce::Component*
    {
        return window->tooltipWindow.has_value() ? (*window->tooltipWindow)->getParentComponent() : nullptr;
    };

    EXPECT_EQ (tooltipParent(), window->getContentComponent());
    server->setPage (vq::VqAssistantServer::historyPage);
    settle();
    EXPECT_EQ (tooltipParent(), &window->historyComponent);
    auth().signOut (false);
    settle();
    EXPECT_EQ (tooltipParent(), &window->loginComponent);
}

// Opening the builder from the settings menu reads the host's presets
// again: a list set by hand since is replaced by what the host has now.
TEST_F (ReadingWindow, OpeningTheBuilderReadsTheHostsPresetsAgain)
{
    auto& content = *server->datasetBuilder.contentModel;
    content.replacePresets (vq::DatasetBuilder::readPresetList (juce::JSON::parse ("[{\"id\": \"1\", \"name\": \"Old\"}]")));
    ASSERT_EQ (content.presets.size(), 1u);

    window->settingsMenuClosed (AssistantWindow::menuItemId (AssistantWindow::datasetsGroup, 0), true);
    settle();
    EXPECT_EQ (server->page, vq::VqAssistantServer::datasetBuilderPage);
    EXPECT_TRUE (content.presets.empty()); // this host has none
    EXPECT_EQ (window->datasetComponent.contentPage.reasonLabel.getText(), "The host has no presets");
}
} // namespace
