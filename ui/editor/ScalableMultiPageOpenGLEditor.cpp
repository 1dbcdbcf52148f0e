/*
 * Runs the editor from construction, through the later building of its pages, to teardown. Size
 * and scale form a loop: applyScale turns the stored scale into bounds, and resized turns the
 * width back into a scale. The loop settles because writeScaleForWidth leaves a scale alone that
 * already yields the width. Pages are swapped through setCurrentPage, which also keeps the
 * navigation bar informed. Timer ticks look only for a failed factory install and show an overlay
 * for it.
 */
#include "ui/editor/ScalableMultiPageOpenGLEditor.h"

#include "platform/DisplayScale.h"
#include "presets/CorvellPresetManager.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/ProcessorIdentifiers.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellPage.h"
#include "ui/controls/ParameterRadioButton.h"
#include "ui/controls/ParameterSlider.h"
#include "ui/controls/ParameterToggleButton.h"
#include "ui/controls/UiScale.h"
#include "ui/editor/CorvellResizableCornerComponent.h"
#include "ui/editor/SyncErrorOverlay.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// One tool-tip window for every editor of the process, made by the first
// editor that finds none alive.
std::shared_ptr<juce::TooltipWindow> shareTooltipWindow()
{
    // The weak pointer does not keep the window alive: it goes with the last editor that holds it,
    // and the next editor makes a new one. The lock spans both the check and the creation, so two
    // callers cannot each make a window.
    static juce::SpinLock lock;
    static std::weak_ptr<juce::TooltipWindow> shared;

    const juce::SpinLock::ScopedLockType hold (lock);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<juce::TooltipWindow>();
    shared = created;
    return created;
}

// These limits apply when the processor has no scale parameter.
struct ScaleRange
{
    float start = 0.5f;
    float end = 4.0f;
};

ScaleRange scaleRangeOf (const CorvellParameterFloat* uiScale)
{
    if (uiScale == nullptr)
        return {};

    return { uiScale->range.start, uiScale->range.end };
}

// The usable area of the display the point lies on, if there is a display.
std::optional<juce::Rectangle<int>> workAreaAt (juce::Point<int> point)
{
    if (const auto display = DisplayScale::displayForPoint (point))
        return display->userArea;

    return std::nullopt;
}
} // namespace

// The timer source is declared before ManagedTimer among the bases, so it is already constructed
// when the timer receives it.
ScalableMultiPageOpenGLEditor::ScalableMultiPageOpenGLEditor (CorvellAudioProcessor& owningProcessor)
    : juce::AudioProcessorEditor (owningProcessor),
      ManagedOpenGLRenderer (this, &owningProcessor, owningProcessor.isOpenGLEnabled()),
      ManagedTimer (static_cast<ManagedTimerSource*> (this)),
      processor (&owningProcessor)
{
    lookAndFeel = std::make_unique<CorvellLookAndFeel> (processor->uiScaleParameter);
    tooltipWindow = shareTooltipWindow();

    // Must exist before setInitialSize, whose setBounds runs resized, which uses the corner
    // without a null check.
    resizableCorner = std::make_unique<CorvellResizableCornerComponent> (this, &constrainer);

    processor->addActionListener (this);

    lookAndFeel->setColourScheme (processor->colourSchemeParameter != nullptr
                                      ? juce::roundToInt (processor->colourSchemeParameter->value.load())
                                      : 0);
    setLookAndFeel (lookAndFeel.get());

    setInitialSize();
}

ScalableMultiPageOpenGLEditor::~ScalableMultiPageOpenGLEditor()
{
    // The render thread paints the whole tree: stop it before any of the
    // tree goes.
    releaseOpenGLContext();

    // The callback uses the look-and-feel, so it is unregistered before that goes. The
    // look-and-feel itself is deleted last, after the components that draw with it.
    processor->removeActionListener (this);
    setLookAndFeel (nullptr);
    shownSyncErrorKey = {};

    syncErrorOverlay.reset();
    resizableCorner.reset();
    mainPage.reset();
    navBar.reset();

    // A tip window still drawing with our look-and-feel would outlive it
    // (the framework asserts on a look-and-feel deleted in use); it falls
    // back to the default look.
    if (tooltipWindow != nullptr && &tooltipWindow->getLookAndFeel() == lookAndFeel.get())
        tooltipWindow->setLookAndFeel (nullptr);

    tooltipWindow.reset();
    lookAndFeel.reset();
}

//==============================================================================
void ScalableMultiPageOpenGLEditor::renderingModeChosen (bool usingOpenGL)
{
    // The main page comes first and the bar second, because showMainPage needs the page and
    // setCurrentPage tells the bar about it.
    mainPage = createMainPage (usingOpenGL);

    auto settings = createSettingsPage();
    // The library and save pages each get a preview of their own, since a component can have only
    // one parent.
    auto libraryPreview = createMainPagePreview();
    auto savePreview = createMainPagePreview();

    navBar = std::make_unique<CorvellNavBar> (*processor, std::move (settings), std::move (libraryPreview),
                                              std::move (savePreview), *this);
    addAndMakeVisible (*navBar);
    // The bar was built outside the tree, so it learns of the editor's look only now.
    navBar->sendLookAndFeelChange();
    navBar->addListener (this);

    showMainPage();
    resized();

    // The window is shared, so these settings reach the tips of every open editor; the last one to
    // get here decides the look.
    tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);
    tooltipWindow->setLookAndFeel (lookAndFeel.get());
}

std::unique_ptr<CorvellPage> ScalableMultiPageOpenGLEditor::createMainPagePreview()
{
    return createMainPage (false);
}

void ScalableMultiPageOpenGLEditor::setCurrentPage (CorvellPage* page)
{
    jassert (page != nullptr);

    if (page == nullptr)
        return;

    // The old page leaves the tree before it is told that it is hidden. The new one is told last,
    // when it already has its look, its bounds and the bar's attention.
    if (currentPage != nullptr)
    {
        removeChildComponent (currentPage);
        currentPage->pageHidden (this);
    }

    currentPage = page;
    addAndMakeVisible (*page);
    // A colour scheme change reaches only components in the tree. A page that was off screen at
    // the time catches up here.
    page->sendLookAndFeelChange();

    resized();

    if (navBar != nullptr)
        navBar->setPage (page, page == mainPage.get());

    page->pageShown (this);
}

void ScalableMultiPageOpenGLEditor::showMainPage()
{
    if (mainPage != nullptr)
        setCurrentPage (mainPage.get());
}

void ScalableMultiPageOpenGLEditor::pageRequested (CorvellNavBar*, CorvellPage* page)
{
    setCurrentPage (page);
}

void ScalableMultiPageOpenGLEditor::backRequested (CorvellNavBar*)
{
    showMainPage();
}

//==============================================================================
void ScalableMultiPageOpenGLEditor::actionListenerCallback (const juce::String& message)
{
    if (message == ProcessorMessages::colorSchemeChanged)
    {
        applyColourScheme();
    }
    else if (message == ProcessorMessages::uiScaleChanged)
    {
        applyScale();
    }
    else if (message == ProcessorMessages::processorStateRestored)
    {
        // A restored state can change both the scheme and the scale, so both are applied again.
        applyColourScheme();
        applyScale();
    }
}

void ScalableMultiPageOpenGLEditor::applyColourScheme()
{
    if (processor->colourSchemeParameter != nullptr)
        lookAndFeel->setColourScheme (juce::roundToInt (processor->colourSchemeParameter->value.load()));

    sendLookAndFeelChange();
}

void ScalableMultiPageOpenGLEditor::applyScale()
{
    // The top left corner stays put. A scale of 1.5 gives 1150 x 1428, and resized then finds that
    // 1.5 already yields 1150 and writes nothing.
    const float s = uiScaleOf (processor->uiScaleParameter);
    setBounds (getX(), getY(), (int) (baseWidth * s), (int) (baseHeight * s));
}

//==============================================================================
void ScalableMultiPageOpenGLEditor::setInitialSize()
{
    const auto range = scaleRangeOf (processor->uiScaleParameter);
    float maxScale = range.end;

    // No parent yet: the centre of our own bounds, on the desktop.
    if (const auto work = workAreaAt (getScreenBounds().getCentre()))
        maxScale = std::min ((float) (int) (maximumHeightShare * (float) work->getHeight()) / baseHeight,
                             (float) work->getWidth() / baseWidth);

    constrainer.setSizeLimits ((int) (baseWidth * range.start), (int) (baseHeight * range.start),
                               (int) (baseWidth * maxScale), (int) (baseHeight * maxScale));
    constrainer.setFixedAspectRatio ((double) baseWidth / (double) baseHeight);

    // Cleared before the setBounds below, so that its resized already stores the scale. On a
    // display too small for the stored scale, opening the editor therefore lowers it.
    initialising = false;
    addAndMakeVisible (*resizableCorner);
    resizableCorner->setAlwaysOnTop (true);

    // With a usable area of 1920 x 1040, the height share is 884 pixels and maxScale about 0.929,
    // so a stored scale of 1 opens 712 wide instead of 767.
    const float s = std::min (maxScale, uiScaleOf (processor->uiScaleParameter));
    setBounds (getX(), getY(), (int) (baseWidth * s), (int) (baseHeight * s));
}

// Called on each resize once the initial size is set up, so limits follow the editor to another
// display at its next resize. Width and height are capped separately, and the fixed aspect ratio
// makes the tighter cap count: with 1920 x 1040 usable and a range ending at 4, the caps are 1920
// and 884, and the height decides.
void ScalableMultiPageOpenGLEditor::updateSizeLimits()
{
    const auto range = scaleRangeOf (processor->uiScaleParameter);
    float maxWidth = baseWidth * range.end;
    float maxHeight = baseHeight * range.end;

    if (const auto work = workAreaAt (getScreenBounds().getCentre()))
    {
        maxWidth = std::min (maxWidth, (float) work->getWidth());
        maxHeight = std::min (maximumHeightShare * (float) work->getHeight(), maxHeight);
    }

    constrainer.setSizeLimits ((int) (baseWidth * range.start), (int) (baseHeight * range.start),
                               (int) maxWidth, (int) maxHeight);
    constrainer.setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
}

// The scale is written only when the width no longer matches it, and then
// as a value that gives this width back exactly once it has been through
// the parameter's normalised form. Writing width / 767 as it comes would
// lose a pixel or two to rounding at many widths, so that every resize (or
// merely opening the editor) would creep the scale down. The value aims at
// the middle of the pixel, (width + 0.5) / 767, rather than at its edge: a
// value on the edge loses the pixel to the smallest error on its way
// through a host's project and back, and the window shrinks on reopening.
void ScalableMultiPageOpenGLEditor::writeScaleForWidth (int width)
{
    auto* uiScale = processor->uiScaleParameter;

    if (uiScale == nullptr)
        return;

    const float current = uiScale->value.load();

    if ((int) (baseWidth * current) == width)
        return;

    const auto range = scaleRangeOf (uiScale);
    // Predicts what the parameter will hold after the trip through its normalised form, so the
    // search below tests the value that applyScale will later read.
    const auto stored = [uiScale] (float scale) { return uiScale->range.convertFrom0to1 (uiScale->convertTo0to1 (scale)); };
    const auto widthOf = [this, &stored] (float scale) { return (int) (baseWidth * stored (scale)); };

    // A width of 900 aims at 900.5 / 767, about 1.17405, which truncates back to 900. Widths
    // outside the range end at its limits.
    float scale = juce::jlimit (range.start, range.end, ((float) width + 0.5f) / baseWidth);

    // A few steps of one unit in the last place at most.
    for (int step = 0; step < 64 && widthOf (scale) < width && scale < range.end; ++step)
        scale = std::nextafter (scale, range.end);

    // Steps back if the value lies too high. Both loops stop at the range's ends and after 64
    // steps, so a width the parameter cannot express ends with a nearby scale, not an endless
    // search.
    for (int step = 0; step < 64 && widthOf (scale) > width && scale > range.start; ++step)
        scale = std::nextafter (scale, range.start);

    // Spares the host a change that would store the same value, as when the width lies beyond a
    // limit the scale has already reached.
    if (stored (scale) == current)
        return;

    // The gesture brackets the write so that the host sees one complete user change.
    uiScale->beginChangeGesture();
    uiScale->setValueNotifyingHost (uiScale->convertTo0to1 (scale));
    uiScale->endChangeGesture();
}

void ScalableMultiPageOpenGLEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    resizableCorner->setBounds (width - CorvellResizableCornerComponent::size, height - CorvellResizableCornerComponent::size,
                                CorvellResizableCornerComponent::size, CorvellResizableCornerComponent::size);

    if (syncErrorOverlay != nullptr)
        syncErrorOverlay->setBounds (0, 0, width, height);

    if (! initialising)
    {
        updateSizeLimits();
        writeScaleForWidth (width);
    }

    // The bar is 32 pixels high at the design size and follows the smaller ratio: 1150 x 1428
    // gives about 1.499 and a bar of 47, leaving 1381 for the page.
    const float k = std::min ((float) width / baseWidth, (float) height / baseHeight);
    const int barHeight = (int) (32.0f * k);

    // Bar and page are still null when the constructor sets the size; renderingModeChosen runs the
    // layout again once they exist.
    if (navBar != nullptr)
        navBar->setBounds (0, 0, width, barHeight);

    if (currentPage != nullptr)
        currentPage->setBounds (0, barHeight, width, height - barHeight);
}

// Nothing is drawn here: once built, the bar and the page together span the whole editor.
void ScalableMultiPageOpenGLEditor::paint (juce::Graphics&) {}

//==============================================================================
void ScalableMultiPageOpenGLEditor::setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
{
    const auto& parameters = processor->getParameters();

    // The index comes from the host, so negative and too large values are ignored, as are
    // parameters without the extender. The page is repainted in either case.
    if (juce::isPositiveAndBelow (info.parameterIndex, parameters.size()))
    {
        if (auto* extender = dynamic_cast<CorvellParameterExtender*> (parameters[info.parameterIndex]))
        {
            extender->highlightColour = info.suggestedColour;
            extender->highlighted.store (info.isHighlighted, std::memory_order_relaxed);
        }
    }

    if (currentPage != nullptr)
        currentPage->repaint();
}

int ScalableMultiPageOpenGLEditor::getControlParameterIndex (juce::Component& control)
{
    const juce::AudioProcessorParameter* parameter = nullptr;

    if (auto* slider = dynamic_cast<ParameterSlider*> (&control))
        parameter = slider->parameter;
    else if (auto* toggle = dynamic_cast<ParameterToggleButton*> (&control))
        parameter = toggle->parameter;
    else if (auto* radio = dynamic_cast<ParameterRadioButton*> (&control))
        parameter = radio->parameter;
    else if (auto* box = dynamic_cast<CorvellComboBox*> (&control))
        parameter = box->parameter;

    // Controls of other kinds, and those bound to no parameter, give -1, JUCE's answer for no
    // parameter.
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

//==============================================================================
void ScalableMultiPageOpenGLEditor::managedTimerCallback()
{
    checkFactorySync();
}

void ScalableMultiPageOpenGLEditor::checkFactorySync()
{
    auto* store = processor->presetManager.get();

    if (store == nullptr)
        return;

    // Copied under the lock, so that the mutex is free again before strings are built and the
    // overlay is laid out.
    FactorySyncResult sync;
    {
        const std::lock_guard<std::mutex> lock (store->syncResultMutex);
        sync = store->syncResult;
    }

    if (sync.state != FactorySyncResult::failed)
        return;

    // The version is part of the key, so a dismissed error is shown again when it occurs with
    // another payload.
    const auto key = getSyncSupportCode (sync.errorNumber) + "@" + sync.payloadVersion;

    // Without this check each tick would show the same failure again, even right after its
    // dismissal.
    if (key == shownSyncErrorKey)
        return;

    // Settings hold a single key, so acknowledging a different failure replaces this one.
    if (processor->settings.getValue (syncErrorAcknowledgedKey) == key)
        return;

    shownSyncErrorKey = key;

    if (syncErrorOverlay == nullptr)
    {
        syncErrorOverlay = std::make_unique<SyncErrorOverlay> (processor->uiScaleParameter);

        // OK acknowledges what is on screen when it is pressed, which is the
        // last failure shown here.
        syncErrorOverlay->onDismiss = [this] { processor->settings.setValue (syncErrorAcknowledgedKey, shownSyncErrorKey); };
        addChildComponent (*syncErrorOverlay);
        syncErrorOverlay->setAlwaysOnTop (true);
    }

    // Sized here because resized passes over the overlay while it does not exist.
    syncErrorOverlay->setBounds (0, 0, getWidth(), getHeight());
    syncErrorOverlay->showResult (sync);
}
