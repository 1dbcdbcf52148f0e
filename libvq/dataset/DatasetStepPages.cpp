/*
 * Draws the info, generate and upload steps of the dataset builder and passes the user's input to
 * each step's model. Each page fills itself once, then listens to its model until it is destroyed,
 * so the model must outlive the page. A change goes to the model first and comes back as a notice
 * that ends in update(), which derives the view from the model. Two timers hold the only delayed
 * view changes: STOP giving way to BACK after a run, and "COPIED" giving way to the dataset id.
 */
#include "libvq/dataset/DatasetStepPages.h"

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetPageFrame.h"
#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "platform/Clipboard.h"

#include <cmath>

namespace vq
{
namespace
{
void setUpTitle (juce::Component& page, juce::Label& title)
{
    page.addAndMakeVisible (title);
    title.setJustificationType (juce::Justification::centred);
}

void setUpCounter (juce::Component& page, juce::Label& counter)
{
    page.addAndMakeVisible (counter);
    counter.setJustificationType (juce::Justification::centredRight);
    // The counter lies over the editor, so clicks on it must fall through to the text below.
    counter.setInterceptsMouseClicks (false, false);
    counter.setColour (juce::Label::textColourId, VqLookAndFeel::VqVintageAmber);
}

// One field of the info form: its caption above, the editor, and the count
// of characters left inside the editor's right end.
void setUpField (DatasetInfoPage& page, juce::Label& caption, const juce::String& text, juce::TextEditor& editor, bool multiLine,
                 juce::Label& counter)
{
    page.addAndMakeVisible (caption);
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centredLeft);

    page.addAndMakeVisible (editor);
    editor.setMultiLine (multiLine, multiLine);
    editor.setColour (juce::TextEditor::outlineColourId, VqLookAndFeel::VqDarkTurquoise);
    editor.addListener (&page);

    // Added after the editor, so that the counter is drawn in front of it.
    setUpCounter (page, counter);
}
} // namespace

//==============================================================================
DatasetInfoPage::DatasetInfoPage (DatasetInfoModel& m) : model (m)
{
    setUpTitle (*this, titleLabel);
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    titleLabel.setText ("[2/4]: Provide dataset info", juce::dontSendNotification);

    setUpField (*this, nameLabel, "NAME:", nameEditor, false, nameCounterLabel);
    setUpField (*this, descriptionLabel, "DESCRIPTION (optional):", descriptionEditor, true, descriptionCounterLabel);

    DatasetPageFrame::addButtons (*this, *this, { &backButton, &exitButton, &nextButton }, true);

    setWantsKeyboardFocus (true);
    // The first fill comes before listening, and it also sets NEXT according to the name the model
    // already holds.
    update();
    model.addListener (this);
}

DatasetInfoPage::~DatasetInfoPage()
{
    model.removeListener (this);
}

void DatasetInfoPage::lookAndFeelChanged()
{
    // Under another look-and-feel the editors keep the font they have.
    if (auto* vqLookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel()))
    {
        const auto font = vqLookAndFeel->getFont().withHeight (12.0f);
        nameEditor.setFont (font);
        descriptionEditor.setFont (font);
    }
}

void DatasetInfoPage::resized()
{
    const DatasetPageFrame frame (getLocalBounds());
    frame.place (titleLabel, exitButton, { &nextButton });
    backButton.setBounds (frame.beforeRight);

    // At most 300 wide, and the description as much shorter as a low page
    // needs, so that the form never reaches past the page or its strips.
    const int formWidth = std::min (formMaxWidth, getWidth());
    const int x = (getWidth() - formWidth) / 2;
    const int lack = std::max (0, formHeight - frame.middle.getHeight());
    // formHeight counts the description at its full 100. If the middle strip is 30 lower than
    // that, the description shrinks to 70 and the form just fills the strip, unless
    // minimumDescriptionHeight stops it earlier.
    const int descriptionHeight = std::max (minimumDescriptionHeight, 100 - lack);
    const int height = formHeight - 100 + descriptionHeight;
    const int y0 = frame.middle.getY() + (frame.middle.getHeight() - height) / 2;

    nameLabel.setBounds (x, y0, formWidth, 20);
    nameEditor.setBounds (x, y0 + 20, formWidth, 24);
    // The counter takes the editor's right end, and less than 30 pixels if the editor itself is
    // narrower.
    const int nameCounterWidth = std::min (30, nameEditor.getWidth());
    nameCounterLabel.setBounds (nameEditor.getRight() - nameCounterWidth, nameEditor.getY(), nameCounterWidth, nameEditor.getHeight());

    // The name editor ends at y0 + 44, which leaves 32 pixels between the two fields.
    descriptionLabel.setBounds (x, y0 + 76, formWidth, 20);
    descriptionEditor.setBounds (x, y0 + 96, formWidth, descriptionHeight);
    const int counterWidth = std::min (40, descriptionEditor.getWidth());
    const int counterHeight = std::min (20, descriptionEditor.getHeight());
    descriptionCounterLabel.setBounds (descriptionEditor.getRight() - counterWidth, descriptionEditor.getBottom() - counterHeight,
                                       counterWidth, counterHeight);
}

void DatasetInfoPage::datasetDetailsChanged()
{
    update();
}

// The model takes only the first characters up to the limit, while the editor may still show more.
// The notice sent at the end brings update() round, which puts the shortened text back into the
// editor.
void DatasetInfoPage::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        model.name = nameEditor.getText().substring (0, maxNameLength);
    else if (&editor == &descriptionEditor)
        model.description = descriptionEditor.getText().substring (0, maxDescriptionLength);
    else
        return;

    model.sendChanged();
}

void DatasetInfoPage::update()
{
    // Setting the model's text back cuts what went past the limit.
    if (nameEditor.getText() != model.name)
        nameEditor.setText (model.name, false);

    // The text is set only when it differs, so ordinary typing leaves the caret alone. The false
    // keeps the editor from reporting this change, which would otherwise lead back into
    // textEditorTextChanged.
    if (descriptionEditor.getText() != model.description)
        descriptionEditor.setText (model.description, false);

    // The counters show what is left, not what is used: a name of 5 characters shows maxNameLength
    // - 5, and a full one shows 0.
    nameCounterLabel.setText (juce::String (maxNameLength - model.name.length()), juce::dontSendNotification);
    descriptionCounterLabel.setText (juce::String (maxDescriptionLength - model.description.length()), juce::dontSendNotification);
    nextButton.setEnabled (model.isNextAllowed());
}

void DatasetInfoPage::buttonClicked (juce::Button* button)
{
    // The page does not ask isNextAllowed again here; it relies on update() having disabled NEXT
    // while the name is empty.
    if (button == &exitButton)
        model.builder.exit();
    else if (button == &backButton)
        model.builder.back();
    else if (button == &nextButton)
        model.next();
}

//==============================================================================
DatasetGeneratePage::DatasetGeneratePage (DatasetGenerateModel& m) : model (m)
{
    setUpTitle (*this, titleLabel);
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (10);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId, VqLookAndFeel::MiddleGrey);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, VqLookAndFeel::VqVintageGreen);
    // The content is a member of the page, so the viewport must not delete it.
    viewport.setViewedComponent (&contentComponent, false);

    // STOP has to start hidden: update() takes a visible STOP without a run as a run that has just
    // ended, and would start the timer instead of showing BACK.
    DatasetPageFrame::addButtons (*this, *this, { &exitButton, &stopButton, &backButton }, false);
    DatasetPageFrame::addButtons (*this, *this, { &uploadButton }, true);

    setWantsKeyboardFocus (true);
    update();
    model.addListener (this);
}

DatasetGeneratePage::~DatasetGeneratePage()
{
    model.removeListener (this);
    // Detaches the result lines, which resultLabels owns, before the members are destroyed.
    contentComponent.removeAllChildren();
}

void DatasetGeneratePage::resized()
{
    const DatasetPageFrame frame (getLocalBounds());
    frame.place (titleLabel, exitButton, { &uploadButton });
    // BACK and STOP share one place, and update() and timerCallback() show one of them at a time.
    backButton.setBounds (frame.beforeRight);
    stopButton.setBounds (frame.beforeRight);
    viewport.setBounds (frame.middle);

    const int width = viewport.getWidth();

    for (size_t i = 0; i < resultLabels.size(); ++i)
        resultLabels[i]->setBounds (0, 22 * (int) i, width, 20);

    const int n = (int) resultLabels.size();
    // The content keeps its position, so a resize does not by itself scroll the list. Three lines
    // make it 22 * 3 - 2 = 64 high, the last gap left out.
    contentComponent.setBounds (contentComponent.getX(), contentComponent.getY(), width, n == 0 ? 0 : 22 * n - 2);
}

void DatasetGeneratePage::datasetGenerateChanged()
{
    update();
}

void DatasetGeneratePage::update()
{
    // A run only appends results, so fewer results than lines means that the model was emptied
    // since the last update. The old lines go, and the loop below starts again from the first
    // result.
    if (resultLabels.size() > model.results.size())
    {
        contentComponent.removeAllChildren();
        resultLabels.clear();
        contentComponent.setSize (contentComponent.getWidth(), 0);
    }

    // Starts at the number of lines already shown, so each notice builds labels for new results
    // only and leaves the earlier ones untouched.
    for (size_t i = resultLabels.size(); i < model.results.size(); ++i)
    {
        const auto& [result, text] = model.results[i];
        auto line = std::make_unique<juce::Label>();
        // A long preset name is shortened; the tooltip gives it whole.
        FittedText::keepOnOneLine (*line);
        contentComponent.addAndMakeVisible (*line);
        line->setColour (juce::Label::backgroundColourId, VqLookAndFeel::MiddleGrey);

        switch (result)
        {
            case DatasetGenerateModel::success:
                line->setText (text, juce::dontSendNotification);
                line->setAlpha (0.7f);
                break;
            case DatasetGenerateModel::invalidSettings:
                // For this result the text is just the preset's name, so the failure has to be
                // added here. The closing lines of a run come with their full wording.
                line->setText (text + " FAILED!", juce::dontSendNotification);
                line->setColour (juce::Label::textColourId, VqLookAndFeel::ErrorRed);
                break;
            case DatasetGenerateModel::cancelled:
                line->setText (text, juce::dontSendNotification);
                line->setColour (juce::Label::textColourId, VqLookAndFeel::ErrorRed);
                break;
            case DatasetGenerateModel::finished:
            default:
                line->setText (text, juce::dontSendNotification);
                break;
        }

        line->sendLookAndFeelChange();
        // Steps of 22, the same as in resized(), so a later resize leaves the lines where they
        // are: the third line starts at 44.
        const int y = resultLabels.empty() ? 0 : resultLabels.back()->getBottom() + 2;
        line->setBounds (0, y, contentComponent.getWidth(), 20);
        // The content must grow before the view moves, because the viewport does not scroll past
        // the end of its content.
        contentComponent.setSize (contentComponent.getWidth(), line->getBottom());
        resultLabels.push_back (std::move (line));
        // Keeps the newest line in sight: ten lines are 218 high, so a viewport of 150 scrolls to
        // 68. As long as all lines fit, the position stays 0.
        viewport.setViewPosition (0, std::max (0, contentComponent.getHeight() - viewport.getHeight()));
    }

    // The count shows only while examples are missing, such as "(3 out of 10)". It is left out
    // when all are made, before any run (0 of 0), and when the model has a message.
    const int done = model.examples.size();
    const int total = (int) model.presets.size();
    const auto progress = (done == total || model.message.isNotEmpty())
                              ? juce::String()
                              : "(" + juce::String (done) + " out of " + juce::String (total) + ")";
    titleLabel.setText ("[3/4]: Generate examples " + progress, juce::dontSendNotification);

    // While a run goes on, STOP shows and a countdown left from an earlier run is dropped. After
    // the run STOP stays for backAfterRunMs before BACK takes its place, so a late click meant for
    // STOP does not land on BACK.
    if (model.generating)
    {
        stopTimer();
        stopButton.setVisible (true);
        backButton.setVisible (false);
    }
    else if (stopButton.isVisible())
    {
        // Further notices after the end of the run must not start the countdown afresh.
        if (! isTimerRunning())
            startTimer (backAfterRunMs);
    }
    else
    {
        backButton.setVisible (true);
    }

    // Before any run there is nothing to upload, though no example is
    // missing either.
    uploadButton.setEnabled (model.isNextAllowed() && ! model.presets.empty());
}

void DatasetGeneratePage::timerCallback()
{
    // A juce::Timer repeats until stopped, and this change is wanted once.
    stopTimer();

    // If a run is going on again by now, STOP has to stay.
    if (! model.generating)
    {
        stopButton.setVisible (false);
        backButton.setVisible (true);
    }
}

void DatasetGeneratePage::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        model.builder.back();
    else if (button == &stopButton)
    {
        // STOP can still be visible shortly after the run has ended, and a click then does
        // nothing.
        if (model.generating)
            model.requestStop();
    }
    else if (button == &uploadButton)
        model.next();
    else if (button == &exitButton)
        model.builder.exit();
}

//==============================================================================
juce::String DatasetUploadPage::userWordsFor (const juce::String& technical)
{
    // The upload request reports a refused upload as "..., HTTP status
    // code N", with the server's reason after it when it gave one; anything
    // else did not reach the server or got no answer.
    const auto marker = juce::String ("HTTP status code ");
    // From "..., HTTP status code 413: too large" this keeps "413". Without the marker, or without
    // digits right after it, the result is empty and the connection message below is used.
    const auto status = technical.fromFirstOccurrenceOf (marker, false, false).initialSectionContainingOnly ("0123456789");

    if (status.isNotEmpty())
        return "The upload failed (the server answered " + status + "). Try again.";

    return "The upload failed. Check your connection and try again.";
}

// Remembers each text the label is given except "COPIED", so that the timer can bring the id back.
void DatasetUploadPage::DatasetIdLabel::textWasChanged()
{
    if (! showingCopied)
        savedText = getText();
}

void DatasetUploadPage::DatasetIdLabel::timerCallback()
{
    showingCopied = false;
    setText (savedText, juce::dontSendNotification);
    setColour (juce::Label::textColourId, VqLookAndFeel::VqVintageGreen);
    // One shot only; a stopped timer is also what lets showCopied() work again.
    stopTimer();
}

int DatasetUploadPage::DatasetIdLabel::getWholeTextWidth()
{
    // Measured in the font the look-and-feel draws with, inside the label's
    // border, and never narrower than "COPIED": sized to a short id alone,
    // the label cut both its id and the word that replaces it.
    auto& lookAndFeel = getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont (*this);
    // The id is measured even while "COPIED" stands in for it, so the label keeps its width and
    // the copy button its place when the words change.
    const auto id = showingCopied ? savedText : getText();
    const auto textWidth = std::max (font.getStringWidthFloat (id), font.getStringWidthFloat (copiedText));
    return (int) std::ceil (textWidth) + lookAndFeel.getLabelBorderSize (*this).getLeftAndRight();
}

void DatasetUploadPage::DatasetIdLabel::showCopied()
{
    // A second click while the word still shows neither restarts nor prolongs it.
    if (isTimerRunning())
        return;

    // Raised before the text changes: otherwise textWasChanged() would save "COPIED" as the id,
    // and the real one would be lost.
    showingCopied = true;
    setText (copiedText, juce::dontSendNotification);
    setColour (juce::Label::textColourId, VqLookAndFeel::VqVintageGreen);
    startTimer (copiedMilliseconds);
}

DatasetUploadPage::DatasetUploadPage (DatasetUploadModel& m) : model (m)
{
    setUpTitle (*this, titleLabel);
    titleLabel.setText ("[4/4]: Upload dataset", juce::dontSendNotification);

    addAndMakeVisible (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centred);

    // Caption, id and copy button start hidden, and update() shows them once the model has an id.
    addChildComponent (datasetIdCaptionLabel);
    datasetIdCaptionLabel.setText ("Your dataset ID is:", juce::dontSendNotification);
    datasetIdCaptionLabel.setJustificationType (juce::Justification::centred);

    addChildComponent (datasetIdLabel);
    datasetIdLabel.setJustificationType (juce::Justification::centred);

    DatasetPageFrame::addButtons (*this, *this, { &copyButton }, false);
    copyButton.setTooltip ("Copy");
    copyButton.setColour (VqLookAndFeel::iconColourId, VqLookAndFeel::VqVintageGreen.withAlpha ((juce::uint8) 0x80));

    DatasetPageFrame::addButtons (*this, *this, { &exitButton, &retryButton, &doneButton }, true);

    setWantsKeyboardFocus (true);
    update();
    model.addListener (this);
}

DatasetUploadPage::~DatasetUploadPage()
{
    model.removeListener (this);
}

// The layout depends on the status text and on whether there is an id, not on the page's size
// alone, which is why update() calls this too.
void DatasetUploadPage::resized()
{
    const DatasetPageFrame frame (getLocalBounds());
    frame.place (titleLabel, exitButton, { &retryButton, &doneButton });

    const int w = getWidth();
    const bool hasId = model.datasetId.isNotEmpty();

    // A status too long for one line (an error) takes the lines it needs.
    auto& lookAndFeel = getLookAndFeel();
    const auto border = lookAndFeel.getLabelBorderSize (statusLabel);
    const int wrapped = FittedText::wrappedHeight (statusLabel.getText(), lookAndFeel.getLabelFont (statusLabel),
                                                   (float) (w - border.getLeftAndRight()));
    const int statusHeight = std::max (20, wrapped + border.getTopAndBottom());

    // Caption and id add two lines of 20. A one-line status with an id makes a block of 60, which
    // starts 70 below the top of a middle strip 200 high.
    const int block = statusHeight + (hasId ? 40 : 0);
    const int y0 = frame.middle.getY() + (frame.middle.getHeight() - block) / 2;

    statusLabel.setBounds (0, y0, w, statusHeight);
    datasetIdCaptionLabel.setBounds (0, y0 + statusHeight, w, hasId ? 20 : 0);

    // Narrowed, on a narrow page, so that the copy button stays on it.
    const int idWidth = std::max (0, std::min (w - 40, datasetIdLabel.getWholeTextWidth()));
    // The 40 pixels held back leave 20 on each side of the centred id. On a page 300 wide the id
    // takes at most 260, from 20 to 280, and the copy button fills the last 20.
    datasetIdLabel.setBounds ((w - idWidth) / 2, y0 + statusHeight + 20, idWidth, 20);
    copyButton.setBounds (datasetIdLabel.getRight(), datasetIdLabel.getY(), 20, datasetIdLabel.getHeight());
}

void DatasetUploadPage::datasetUploadChanged()
{
    update();
}

void DatasetUploadPage::update()
{
    const bool failed = model.error.isNotEmpty();
    const bool hasId = model.datasetId.isNotEmpty();

    juce::String status;

    // An error outranks an id. With neither, the upload counts as still going on.
    if (failed)
        status = "Error: " + userWordsFor (model.error);
    else
        status = hasId ? "Uploaded successfully." : "Uploading...";

    statusLabel.setText (status, juce::dontSendNotification);
    // The words above are for the user; the reason as the service gave it
    // stays at hand for a support request.
    statusLabel.setTooltip (failed ? model.error : juce::String());
    statusLabel.setColour (juce::Label::textColourId, failed ? VqLookAndFeel::ErrorRed : VqLookAndFeel::VqVintageGreen);

    // EXIT stands alone during the upload and is joined by RETRY after a failure. RETRY and DONE
    // share one place, and their conditions exclude each other.
    exitButton.setVisible (! hasId);
    retryButton.setVisible (failed);
    doneButton.setVisible (hasId && ! failed);
    datasetIdCaptionLabel.setVisible (hasId);
    datasetIdLabel.setVisible (hasId);
    copyButton.setVisible (hasId);

    // While "COPIED" shows, the id waits to come back when the time is up.
    if (datasetIdLabel.showingCopied)
        datasetIdLabel.savedText = model.datasetId;
    else
        datasetIdLabel.setText (model.datasetId, juce::dontSendNotification);

    // Called directly, because new texts leave the page's size unchanged and JUCE would not lay it
    // out again.
    resized();
}

void DatasetUploadPage::buttonClicked (juce::Button* button)
{
    if (button == &exitButton)
        model.builder.exit();
    else if (button == &retryButton)
        model.upload();
    else if (button == &doneButton)
        model.next();
    else if (button == &copyButton)
    {
        // Copied from the model, since the label may be reading "COPIED" at this moment.
        Clipboard::copyText (model.datasetId);
        datasetIdLabel.showCopied();
    }
}
} // namespace vq
