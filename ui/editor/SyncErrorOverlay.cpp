/*
 * Turns a failed preset sync into a panel for the user and a text report for support. showResult
 * stores the failure and builds the visible lines once; paint only draws those stored lines,
 * inside the rectangles that resized worked out from the current scale. The report is built from
 * the stored failure when the copy button is clicked, so it carries the log file as it is at that
 * moment. Dismissing hides the panel but keeps the stored failure.
 */
#include "ui/editor/SyncErrorOverlay.h"

#include "platform/Clipboard.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

namespace
{
// Every product k·s of the layout is truncated toward zero.
int scaled (float k, float s)
{
    // At a scale of 1.25, 110 becomes 137 (from 137.5) and 6 becomes 7 (from 7.5).
    return (int) (k * s);
}
} // namespace

SyncErrorOverlay::SyncErrorOverlay (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      titleLabel ("TITLE", "PRESET INSTALL PROBLEM", uiScaleParameter),
      copyButton ("COPY DETAILS", uiScaleParameter),
      okButton ("OK", uiScaleParameter)
{
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (copyButton);
    addAndMakeVisible (okButton);

    copyButton.onClick = [this] { copyDetails(); };
    okButton.onClick = [this] { dismiss(); };
}

SyncErrorOverlay::~SyncErrorOverlay() = default;

juce::String SyncErrorOverlay::explain (int errorNumber)
{
    switch (errorNumber)
    {
        case 1: return "Windows did not report a Documents folder for this account.";
        case 2: return "The preset folder is not writable. Ransomware protection (Controlled Folder Access) or folder "
                       "permissions may be blocking your audio application; allowing it usually fixes this.";
        case 3:
        case 4: return "The installed factory content is unreadable. Reinstalling the plug-in should repair it.";
        case 5: return "Your older presets could not be backed up, so they were left untouched.";
        case 6: return "A file could not be copied. Another program may have it open.";
        case 7: return "Presets were installed, but the update marker could not be saved.";
        default: return {};
    }
}

juce::StringArray SyncErrorOverlay::buildLines (const FactorySyncResult& failure)
{
    juce::StringArray result;
    result.add ("Some factory presets or documentation could not be installed.");
    // An unknown error number adds an empty line here, so the support code stays in the fourth
    // row.
    result.add (explain (failure.errorNumber));
    result.add ({});
    result.add ("Support code: " + getSyncSupportCode (failure.errorNumber));

    if (failure.path.isNotEmpty())
        result.add ("Location: " + failure.path);

    if (failure.systemError.isNotEmpty())
        result.add ("System error: " + failure.systemError);

    if (failure.logFile.isNotEmpty())
        result.add ("Details saved to: " + failure.logFile);

    result.add ({});
    result.add ("Your saved presets are not affected. If this keeps happening,");
    result.add ("send the support code and the details file to support.");
    return result;
}

juce::String SyncErrorOverlay::buildReport (const FactorySyncResult& failure)
{
    juce::StringArray report;
    report.add ("Corvell Audio preset sync report");
    report.add ("support code: " + getSyncSupportCode (failure.errorNumber));
    // Unlike the panel's lines, the report keeps a row for a field that is empty, so the rows up
    // to the log tail are the same for every failure.
    report.add ("step: " + failure.step);
    report.add ("path: " + failure.path);
    report.add ("system error: " + failure.systemError);
    report.add ("detail: " + failure.detail);
    report.add ("payload version: " + failure.payloadVersion);
    report.add ("log file: " + failure.logFile);

    // The report file is one the sync wrote itself, so its name is a full
    // path; anything else names no file here.
    if (juce::File::isAbsolutePath (failure.logFile))
    {
        const juce::File log (failure.logFile);

        if (log.existsAsFile())
        {
            const auto text = log.loadFileAsString();
            const int length = text.length();
            // A log of 10000 characters is taken from character 6000 on, which can fall in the
            // middle of a line; one of 4000 or fewer goes in whole.
            report.add ("log tail:\n" + (length > logTailCharacters ? text.substring (length - logTailCharacters) : text));
        }
    }

    return report.joinIntoString ("\n");
}

void SyncErrorOverlay::showResult (const FactorySyncResult& failure)
{
    result = failure;
    lines = buildLines (failure);
    setVisible (true);
    toFront (true);
    // Showing the component does not lay it out, so this is called by hand. It picks up the
    // current scale, and its repaint brings up the new lines when the panel was already showing.
    resized();
}

void SyncErrorOverlay::copyDetails()
{
    Clipboard::copyText (buildReport (result));
}

void SyncErrorOverlay::dismiss()
{
    setVisible (false);

    if (onDismiss != nullptr)
        onDismiss();
}

void SyncErrorOverlay::mouseDown (const juce::MouseEvent&) {}

void SyncErrorOverlay::resized()
{
    const float s = uiScaleOf (uiScale);
    const int width = getWidth();
    const int height = getHeight();

    const int pw = scaled (480.0f, s);
    const int ph = scaled (300.0f, s);
    // At scale 1 in an 800 x 600 editor the panel is 480 x 300 at (160, 150).
    panelBounds = { width / 2 - pw / 2, height / 2 - ph / 2, pw, ph };

    titleBounds = { panelBounds.getX(), panelBounds.getY(), pw, std::max (0, scaled (24.0f, s)) };
    titleLabel.setBounds (titleBounds);

    const int m = scaled (24.0f, s);
    const int gap = scaled (18.0f, s);
    const int buttonsReserve = scaled (30.0f, s);
    // At scale 1 the text gets 432 x 204: the height is 300 less two margins of 24, the gap of 18
    // and the 30 kept for the buttons. Each subtraction stops at zero, so the size can't turn
    // negative.
    textBounds = { panelBounds.getX() + m,
                   panelBounds.getY() + m + gap,
                   std::max (0, pw - 2 * m),
                   std::max (0, std::max (0, std::max (0, ph - 2 * m) - gap) - buttonsReserve) };

    const int bw = scaled (110.0f, s);
    const int bh = scaled (20.0f, s);
    // At scale 1 the buttons start 32 above the panel's bottom edge and are 20 high, which leaves
    // 12 below them. They stand 12 apart, 6 on each side of the centre line.
    const int by = panelBounds.getY() + ph - scaled (32.0f, s);
    const int centre = panelBounds.getX() + pw / 2;
    copyButton.setBounds (centre - bw - scaled (6.0f, s), by, bw, bh);
    okButton.setBounds (centre + scaled (6.0f, s), by, bw, bh);

    repaint();
}

void SyncErrorOverlay::paint (juce::Graphics& g)
{
    const float s = uiScaleOf (uiScale);
    const auto background = findColour (CorvellLookAndFeel::backgroundColourId);
    const auto foreground = findColour (CorvellLookAndFeel::foregroundColourId);

    g.fillAll (juce::Colour (0xcc000000u));
    g.setColour (background);
    g.fillRect (panelBounds);
    g.setColour (background.interpolatedWith (foreground, 0.2f));
    g.fillRect (titleBounds);

    g.setColour (foreground);
    g.setFont (getLookAndFeel().getAlertWindowFont().withHeight (13.0f * s));

    const int rowHeight = scaled (16.0f, s);
    int y = textBounds.getY();
    int remaining = textBounds.getHeight();

    for (const auto& line : lines)
    {
        // The panel has ten lines at most, 160 of the 204 pixels at scale 1. Should the height run
        // out, a row shrinks to what is left and later ones get none. A line too long for its
        // single row is squeezed, then shortened with an ellipsis.
        const int h = std::min (remaining, rowHeight);
        g.drawFittedText (line, textBounds.getX(), y, textBounds.getWidth(), h, juce::Justification::centredLeft, 1);
        y += h;
        remaining -= h;
    }
}
