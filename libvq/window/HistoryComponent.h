#pragma once

#include "libvq/assistant/VqAssistantServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The window's history page.
class HistoryComponent : public juce::Component,
                         public VqAssistantServer::Listener
{
public:
    explicit HistoryComponent (VqAssistantServer& engine);
    ~HistoryComponent() override;

private:
    VqAssistantServer& engine;

    JUCE_DECLARE_NON_COPYABLE (HistoryComponent)
};
} // namespace vq
