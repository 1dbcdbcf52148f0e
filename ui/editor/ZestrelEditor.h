#pragma once

#include "ui/editor/CorvellAudioProcessorEditor.h"

class ZestrelProcessor;

// The product's editor: the shell with Zestrel's main and settings pages.
class ZestrelEditor : public CorvellAudioProcessorEditor<ZestrelProcessor>
{
public:
    explicit ZestrelEditor (ZestrelProcessor& processor);
    ~ZestrelEditor() override;

    std::unique_ptr<CorvellPage> createMainPage (bool usingOpenGL) override;
    std::unique_ptr<CorvellPage> createSettingsPage() override;
    // A main page marked as a preview, which never runs the tutorial.
    std::unique_ptr<CorvellPage> createMainPagePreview() override;

    ZestrelProcessor& processor;
};
