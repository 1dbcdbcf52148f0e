#include "libvq/window/AssistantWindow.h"

#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
namespace detail
{
AssistantWindowLookAndFeelHolder::AssistantWindowLookAndFeelHolder (std::unique_ptr<VqLookAndFeel> lookAndFeel)
    : ownedLookAndFeel (std::move (lookAndFeel))
{
}

AssistantWindowLookAndFeelHolder::~AssistantWindowLookAndFeelHolder()
{
    if (ownedLookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == ownedLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace detail

AssistantWindow::AssistantWindow (VqAssistantServer& serverToUse, std::unique_ptr<VqLookAndFeel> lookAndFeel,
                                  std::function<void()> closeAction)
    : detail::AssistantWindowLookAndFeelHolder (std::move (lookAndFeel)),
      juce::DocumentWindow ("V.Q.", juce::Colours::black, juce::DocumentWindow::closeButton),
      server (serverToUse),
      onClose (std::move (closeAction))
{
    if (ownedLookAndFeel != nullptr)
        setLookAndFeel (ownedLookAndFeel.get());

    centreWithSize (defaultWidth, defaultHeight);
}

AssistantWindow::~AssistantWindow()
{
    setLookAndFeel (nullptr);
}

void AssistantWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
} // namespace vq
