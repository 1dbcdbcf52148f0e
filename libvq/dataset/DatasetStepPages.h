#pragma once

#include "libvq/dataset/DatasetGenerateModel.h"
#include "libvq/dataset/DatasetInfoModel.h"
#include "libvq/dataset/DatasetUploadModel.h"
#include "libvq/ui/CopyButton.h"
#include "libvq/ui/CopyTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vq
{
// Step 1: the dataset's name and optional description, each with the
// characters it has left.
class DatasetInfoPage : public juce::Component,
                        public DatasetInfoModel::Listener,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener
{
public:
    static constexpr int maxNameLength = 32;
    static constexpr int maxDescriptionLength = 512;
    static constexpr int formMaxWidth = 300;
    static constexpr int formHeight = 196;
    static constexpr int minimumDescriptionHeight = 40;

    explicit DatasetInfoPage (DatasetInfoModel& model);
    ~DatasetInfoPage() override;

    void lookAndFeelChanged() override;
    void resized() override;
    void datasetDetailsChanged() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void update();

    DatasetInfoModel& model;
    juce::Label titleLabel;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::Label nameCounterLabel;
    juce::Label descriptionLabel;
    juce::TextEditor descriptionEditor;
    juce::Label descriptionCounterLabel;
    juce::TextButton backButton { "BACK" };
    juce::TextButton exitButton { "EXIT" };
    juce::TextButton nextButton { "NEXT" };

    JUCE_DECLARE_NON_COPYABLE (DatasetInfoPage)
};

// Step 2: one line per generated example while the run goes on, STOP
// during the run, BACK and UPLOAD after it.
class DatasetGeneratePage : public juce::Component,
                            public DatasetGenerateModel::Listener,
                            public juce::Button::Listener,
                            public juce::TextEditor::Listener,
                            private juce::Timer
{
public:
    explicit DatasetGeneratePage (DatasetGenerateModel& model);
    ~DatasetGeneratePage() override;

    void resized() override;
    void datasetGenerateChanged() override;
    void buttonClicked (juce::Button*) override;
    void update();

    DatasetGenerateModel& model;
    juce::Label titleLabel;
    juce::Viewport viewport;
    juce::Component contentComponent;
    std::vector<std::unique_ptr<juce::Label>> resultLabels;
    // Laid out with the others but never shown: the step offers no EXIT
    // while it may be generating.
    juce::TextButton exitButton { "EXIT" };
    juce::TextButton stopButton { "STOP" };
    juce::TextButton backButton { "BACK" };
    juce::TextButton uploadButton { "UPLOAD" };

    // STOP and BACK take turns at one place. When a run ends, STOP stays a
    // moment longer, doing nothing, before BACK takes its place: a click
    // made on STOP as the run ended, read only afterwards, must not take
    // the person back a step.
    static constexpr int backAfterRunMs = 100;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (DatasetGeneratePage)
};

// Step 3: the upload's state, the new dataset's id with a copy button, and
// RETRY after a failure.
class DatasetUploadPage : public juce::Component,
                          public DatasetUploadModel::Listener,
                          public juce::Button::Listener
{
public:
    // Shows "COPIED" for a moment after a copy, then its text again.
    class DatasetIdLabel : public juce::Label,
                           public juce::Timer
    {
    public:
        // As long, and in the same word, as a copy button's own notice.
        static constexpr int copiedMilliseconds = CopyTextButton::copiedMilliseconds;
        static constexpr const char* copiedText = CopyTextButton::copiedText;

        void textWasChanged() override;
        void timerCallback() override;
        // Nothing while "COPIED" is already showing: a second copy does
        // not make it last longer.
        void showCopied();
        // The width that shows the id, and "COPIED" in its place, whole.
        int getWholeTextWidth();

        juce::String savedText;
        bool showingCopied = false;
    };

    explicit DatasetUploadPage (DatasetUploadModel& model);
    ~DatasetUploadPage() override;

    void resized() override;
    void datasetUploadChanged() override;
    void buttonClicked (juce::Button*) override;
    void update();

    // What the status line says of a failed upload; the service's own
    // reason goes into its tooltip.
    static juce::String userWordsFor (const juce::String& technical);

    DatasetUploadModel& model;
    juce::Label titleLabel;
    juce::Label statusLabel;
    juce::Label datasetIdCaptionLabel;
    DatasetIdLabel datasetIdLabel;
    CopyButton copyButton { 2 };
    juce::TextButton exitButton { "EXIT" };
    juce::TextButton retryButton { "RETRY" };
    juce::TextButton doneButton { "DONE" };

    JUCE_DECLARE_NON_COPYABLE (DatasetUploadPage)
};
} // namespace vq
