#include "ui/editor/ZestrelMainPage.h"

#include "processor/MidiMappingHolder.h"
#include "processor/ZestrelProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/ManagedOpenGLRenderer.h"
#include "ui/editor/ZestrelEditor.h"

int ZestrelMainPage::NavComponent::getPreferredWidth()
{
    return 10;
}

void ZestrelMainPage::NavComponent::resized() {}

ZestrelMainPage::ZestrelMainPage (ZestrelProcessor& owningProcessor, ZestrelEditor& editor, bool openGL)
    : ModulationGUIComponent (owningProcessor),
      ManagedTimer (&editor),
      usingOpenGL (openGL)
{
    context.processor = &owningProcessor;
    context.timerSource = &editor;
    context.lock = &lock;
    context.showMeters = owningProcessor.showMetersParameter;
    context.meterBrightness = owningProcessor.meterBrightnessParameter;
    context.uiScale = owningProcessor.uiScaleParameter;
    context.page = this;
    context.midiLearn = owningProcessor.midiMappings.get();
}

ZestrelMainPage::~ZestrelMainPage() = default;

void ZestrelMainPage::lookAndFeelChanged()
{
    if (auto* renderer = processor.renderer)
        renderer->setClearColour (findColour (CorvellLookAndFeel::backgroundColourId));
}

void ZestrelMainPage::paint (juce::Graphics& g)
{
    if (! usingOpenGL)
        g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

bool ZestrelMainPage::shouldShowPresetBar()
{
    return true;
}

CorvellPage::NavigationComponent* ZestrelMainPage::getNavigationComponent()
{
    return &navComponent;
}

void ZestrelMainPage::managedTimerCallback() {}
