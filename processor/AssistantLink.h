#pragma once

#include <string>

// An assistant window that a product may attach to its processor. The
// processor tells it about loaded presets and parameter changes; the main
// page's navigation shows, hides and places it.
class AssistantLink
{
public:
    virtual ~AssistantLink() = default;

    virtual void presetLoaded (const std::string& presetName) = 0;
    virtual void parameterChanged (const std::string& parameterName) = 0;
    virtual bool isVisible() = 0;
    virtual void setVisible (bool shouldBeVisible) = 0;
    virtual void setBounds (int x, int y, int width, int height) = 0;
};
