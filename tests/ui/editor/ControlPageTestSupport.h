#pragma once

// What the control page tests share: the real product processor, the
// context a main page would fill (with a timer source the test ticks by
// hand), and the pages the effect's parameter set builds over them.

#include "EditorTestSupport.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/editor/LoneUIPage.h"
#include "ui/editor/ModulationGUIComponent.h"
#include "ui/editor/ParameterPage.h"
#include "ui/editor/ZestrelPageBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace controlpagetest
{
// Ticks only when the test says so.
class HandTickedTimers : public ManagedTimerSource
{
public:
    HandTickedTimers() { stopTimer(); }
    void tick() { timerCallback(); }
};

// The main page as the strips see it: the holder of the armed destination.
class StandInMainPage : public ModulationGUIComponent
{
public:
    using ModulationGUIComponent::ModulationGUIComponent;
    bool shouldShowPresetBar() override { return true; }
    NavigationComponent* getNavigationComponent() override { return nullptr; }
};

// A processor and the context a main page over it would hand its product
// page. The modulation page stands in for the main page.
struct ContextRig
{
    explicit ContextRig (std::unique_ptr<ZestrelProcessor> owned = editortest::makeProcessor())
        : processor (std::move (owned)),
          modulationPage (*processor)
    {
        installZestrelPageBuilders();

        context.processor = processor.get();
        context.timerSource = &timers;
        context.lock = &lock;
        context.showMeters = processor->showMetersParameter;
        context.meterBrightness = processor->meterBrightnessParameter;
        context.uiScale = processor->uiScaleParameter;
        context.page = &modulationPage;
        context.midiLearn = processor->midiMappings.get();
    }

    crv::Zestrel::DspMeters<2>& meters() { return processor->effect.getMeters(); }

    CorvellParameter& parameter (const juce::String& id)
    {
        auto* found = ZestrelProcessor::findCorvellParameter (processor->getParameters(), id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    float real (const juce::String& id) { return parameter (id).value.load(); }

    // As a host thread would set it, without telling anyone.
    void setReal (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValue (p.getNormalisableRange().convertTo0to1 (value));
    }

    std::unique_ptr<crv::Zestrel::LoneUIPage> makeControlPage()
    {
        auto* built = processor->parameterSet->createUIPage ("main", &meters(), context);
        auto* page = dynamic_cast<crv::Zestrel::LoneUIPage*> (built);
        EXPECT_NE (page, nullptr);

        if (page == nullptr)
            delete built;

        return std::unique_ptr<crv::Zestrel::LoneUIPage> (page);
    }

    std::unique_ptr<crv::Zestrel::ParameterPage> makeParameterPage()
    {
        auto* built = processor->parameterSet->createParameterPage ("parameters", &meters(), context);
        auto* page = dynamic_cast<crv::Zestrel::ParameterPage*> (built);
        EXPECT_NE (page, nullptr);

        if (page == nullptr)
            delete built;

        return std::unique_ptr<crv::Zestrel::ParameterPage> (page);
    }

    std::unique_ptr<ZestrelProcessor> processor;
    HandTickedTimers timers;
    juce::CriticalSection lock;
    StandInMainPage modulationPage;
    GUIContext context;
};

// A fixed display scale and a rig over a fresh processor, for each test.
class RigTest : public ::testing::Test
{
protected:
    uitest::FixedDisplayScale displayScale;
    ContextRig rig;
};

// Every component below `root`, depth first.
inline void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}
} // namespace controlpagetest
