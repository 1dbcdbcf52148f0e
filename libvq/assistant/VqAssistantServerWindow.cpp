#include "libvq/assistant/VqAssistantServer.h"

#include "libvq/assistant/MarshalToMessageThread.h"
#include "libvq/ui/VqLookAndFeel.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
std::atomic<VqAssistantServer::WindowFactory>& windowFactory()
{
    static std::atomic<VqAssistantServer::WindowFactory> factory { nullptr };
    return factory;
}
} // namespace

void VqAssistantServer::setWindowFactory (WindowFactory factory)
{
    windowFactory() = factory;
}

bool VqAssistantServer::isVisible() const
{
    return visible.load();
}

void VqAssistantServer::setVisible (bool shouldBeVisible)
{
    marshalToMessageThread (*this, "setVisible", [this, shouldBeVisible] { runSetVisible (shouldBeVisible); });
}

void VqAssistantServer::setBounds (int x, int y, int width, int height)
{
    marshalToMessageThread (*this, "setBounds", [this, bounds = juce::Rectangle<int> (x, y, width, height)]
                            {
                                runSetBounds (bounds);
                            });
}

void VqAssistantServer::runSetVisible (bool shouldBeVisible)
{
    if (window == nullptr)
    {
        if (auto factory = windowFactory().load())
        {
            // The window keeps the look-and-feel; while it exists it is also
            // the default, for menus and pop-ups that have no parent.
            auto lookAndFeel = std::make_unique<VqLookAndFeel>();
            juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

            auto onClose = [this] { static_cast<AssistantServer*> (this)->setVisible (false); };
            window = factory (*this, std::move (lookAndFeel), std::move (onClose));
        }

        if (window != nullptr && pendingBounds.has_value())
        {
            window->setBounds (*pendingBounds);
            pendingBounds.reset();
        }
    }

    if (window != nullptr)
    {
        window->setVisible (shouldBeVisible);
        visible = window->isVisible();
    }

    notifyHostOfVisibility (clientSlot());
    listeners.call ([] (Listener& l) { l.assistantVisibilityChanged(); });

    // Shown again after a start that could not reach the service: what is
    // still missing is asked for once more.
    if (shouldBeVisible)
        fetchWhatIsMissing();
}

void VqAssistantServer::runSetBounds (juce::Rectangle<int> bounds)
{
    if (window != nullptr)
        window->setBounds (bounds);
    else
        pendingBounds = bounds;
}
} // namespace vq
