#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellTextEditor.h"

#include "ControlTestSupport.h"

#include <thread>

using controltest::pumpUntil;

namespace
{
// Counts the updates that reach the field through its asynchronous path.
class CountingEditor : public CorvellTextEditor
{
public:
    CountingEditor (CorvellParameterFloat* uiScale, std::shared_ptr<int> counter)
        : CorvellTextEditor (uiScale), updates (std::move (counter))
    {
    }

    void handleAsyncUpdate() override
    {
        ++*updates;
        CorvellTextEditor::handleAsyncUpdate();
    }

    std::shared_ptr<int> updates;
};

struct TextEditorTest : public ::testing::Test
{
    // The UI scale inside a processor, so it notifies as the real one does.
    void setScale (float scale)
    {
        uiScale.setValueNotifyingHost (uiScale.convertTo0to1 (scale));
    }

    controltest::TestProcessor processor;
    CorvellParameterFloat& uiScale = *dynamic_cast<CorvellParameterFloat*> (processor.findParameter ("uiscale"));
};
} // namespace

TEST_F (TextEditorTest, FontFollowsTheScaleAfterOneMessageLoopCycle)
{
    setScale (1.5f);
    CorvellTextEditor editor (&uiScale);
    editor.setSize (40, 40); // narrower than the text, so its width shows
    editor.setText ("Warm Bus Glue", false);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 22.5f);

    const int widthBefore = editor.getTextWidth();

    setScale (2.0f);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 22.5f); // nothing yet on this thread
    EXPECT_TRUE (editor.isUpdatePending());

    ASSERT_TRUE (pumpUntil ([&] { return ! editor.isUpdatePending(); }));
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 30.0f);

    // The existing text took the new font too.
    EXPECT_NEAR ((double) editor.getTextWidth() / widthBefore, 30.0 / 22.5, 0.05);
}

TEST_F (TextEditorTest, WithoutAParameterTheHeightStaysFifteen)
{
    CorvellTextEditor editor (nullptr);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 15.0f);
    EXPECT_EQ (editor.getName(), "");

    setScale (3.0f);
    EXPECT_FALSE (editor.isUpdatePending());
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 15.0f);
}

TEST_F (TextEditorTest, AChangeOnAnotherThreadPostsNothingThereAndIsPickedUpOnce)
{
    setScale (1.0f);
    auto updates = std::make_shared<int> (0);
    CountingEditor editor (&uiScale, updates);
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 15.0f);

    // Several changes, as an automation thread would make them.
    std::thread automation ([&] {
        for (float scale : { 2.0f, 3.0f, 2.5f })
            setScale (scale);
    });
    automation.join();

    EXPECT_FALSE (editor.isUpdatePending());
    EXPECT_TRUE (editor.isScaleChangePending());

    ASSERT_TRUE (pumpUntil ([&] { return ! editor.isScaleChangePending(); }));
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 37.5f); // the latest scale
    EXPECT_EQ (*updates, 0); // the timer applied it, nothing was posted
}

TEST_F (TextEditorTest, AFieldDestroyedWithAChangePendingUpdatesNothing)
{
    auto updates = std::make_shared<int> (0);

    {
        CountingEditor editor (&uiScale, updates);
        setScale (2.0f); // posted from the message thread
        ASSERT_TRUE (editor.isUpdatePending());

        std::thread automation ([&] { setScale (3.0f); });
        automation.join();
        ASSERT_TRUE (editor.isScaleChangePending());
    }

    // Two ticks of the field's own timer and any posted message.
    controltest::pumpUntil ([] { return false; }, 3 * CorvellTextEditor::pollIntervalMs);
    EXPECT_EQ (*updates, 0);

    // Later changes reach no listener left behind.
    setScale (1.0f);
    controltest::pumpUntil ([] { return false; }, 3 * CorvellTextEditor::pollIntervalMs);
    EXPECT_EQ (*updates, 0);
}

TEST_F (TextEditorTest, LookAndFeelChangeRecoloursExistingText)
{
    CorvellLookAndFeel lnf (&uiScale);
    lnf.setColourScheme (0);

    CorvellTextEditor editor (&uiScale);
    editor.setLookAndFeel (&lnf);
    editor.setSize (300, 40);
    editor.setText ("MMMMMMMM", false);

    const auto strongestTextPixel = [&]
    {
        // Only the text: the field's own background and outline off.
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        return controltest::strongestPixel (image, image.getBounds());
    };

    for (const int scheme : { 1, 2, 0 })
    {
        SCOPED_TRACE (scheme);
        lnf.setColourScheme (scheme);
        editor.sendLookAndFeelChange();

        const auto expected = lnf.findColour (CorvellLookAndFeel::textColourId);
        EXPECT_TRUE (uitest::sameColour (editor.findColour (juce::TextEditor::textColourId), expected));
        EXPECT_TRUE (uitest::nearColour (strongestTextPixel(), expected, 2));
    }

    editor.setLookAndFeel (nullptr);
}
