#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vq
{
class VqAssistantServer;
class VqLookAndFeel;

namespace detail
{
// Holds the window's look-and-feel. A base listed before the window's own
// base, so that it outlives every component of the window.
class AssistantWindowLookAndFeelHolder
{
protected:
    explicit AssistantWindowLookAndFeelHolder (std::unique_ptr<VqLookAndFeel> lookAndFeel);
    ~AssistantWindowLookAndFeelHolder();

    std::unique_ptr<VqLookAndFeel> ownedLookAndFeel;
};
} // namespace detail

// The assistant's top-level window. Made hidden; the server shows it.
class AssistantWindow : private detail::AssistantWindowLookAndFeelHolder,
                        public juce::DocumentWindow
{
public:
    static constexpr int defaultWidth = 500;
    static constexpr int defaultHeight = 500;

    AssistantWindow (VqAssistantServer& server, std::unique_ptr<VqLookAndFeel> lookAndFeel, std::function<void()> onClose);
    ~AssistantWindow() override;

    void closeButtonPressed() override;

    VqAssistantServer& server;
    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE (AssistantWindow)
};
} // namespace vq
