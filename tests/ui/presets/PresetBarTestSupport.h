#pragma once

// The preset bar on a real store over the browser's fixture tree, with a
// stand-in settings page and a listener that records what the bar asks for.

#include "BrowserTestSupport.h"

#include "processor/CorvellVersionChecker.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/presets/CorvellPresetBar.h"

#include <memory>

namespace bartest
{
using namespace browsertest;

// A page that keeps the preset bar hidden, as the settings page does.
class StandInPage : public CorvellPage
{
public:
    bool shouldShowPresetBar() override { return false; }
    NavigationComponent* getNavigationComponent() override { return &nav; }

    NavigationComponent nav;
};

// What the bar asked its listener for, in order: a page, or null for back.
struct RecordingListener : public CorvellPresetBar::Listener
{
    void presetBarPageRequested (CorvellPresetBar&, CorvellPage* page) override { requests.push_back (page); }
    void presetBarBackRequested (CorvellPresetBar&) override { requests.push_back (nullptr); backs++; }

    std::vector<CorvellPage*> requests;
    int backs = 0;
};

class BarHarness
{
public:
    explicit BarHarness (CorvellVersionChecker* checker = nullptr,
                         const std::function<void (const juce::File&)>& fill = writeFixtureTree)
        : store (fill),
          lookAndFeel (store.processor->uiScaleParameter)
    {
        auto settings = std::make_unique<StandInPage>();
        settingsPage = settings.get();
        auto& processor = *store.processor;

        if (checker != nullptr)
            bar = std::make_unique<CorvellPresetBar> (processor, std::move (settings), nullptr, nullptr, timers, *checker);
        else
            bar = std::make_unique<CorvellPresetBar> (processor, std::move (settings), nullptr, nullptr, timers);

        bar->setLookAndFeel (&lookAndFeel);
        bar->addListener (&listener);
        bar->setSize (767, 32);
    }

    ~BarHarness()
    {
        if (bar != nullptr)
            bar->setLookAndFeel (nullptr);

        bar.reset();
    }

    void setScale (float scale)
    {
        auto* parameter = store.processor->uiScaleParameter;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (scale));
    }

    CorvellPresetManager& manager() { return store.store(); }

    Store store;
    uitest::FixedDisplayScale displayScale;
    CorvellLookAndFeel lookAndFeel;
    ManagedTimerSource timers;
    StandInPage* settingsPage = nullptr;
    RecordingListener listener;
    std::unique_ptr<CorvellPresetBar> bar;
};
} // namespace bartest
