#include "libvq/window/HistoryComponent.h"

namespace vq
{
HistoryComponent::HistoryComponent (VqAssistantServer& e)
    : engine (e)
{
    engine.addListener (this);
}

HistoryComponent::~HistoryComponent()
{
    engine.removeListener (this);
}
} // namespace vq
