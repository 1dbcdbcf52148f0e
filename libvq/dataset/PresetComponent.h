#pragma once

#include "libvq/dataset/Preset.h"
#include "libvq/ui/SelectorButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vq
{
// One row of the dataset builder's preset table: a dot showing whether the
// preset is chosen, then its id, name and author. It follows the preset's
// selection and reports clicks with their modifier keys; what a click does
// to the selection is its listener's business.
class PresetComponent : public juce::Component,
                        public Preset::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetComponentClicked (PresetComponent& row, juce::ModifierKeys mods) = 0;
    };

    explicit PresetComponent (std::shared_ptr<Preset> preset);
    ~PresetComponent() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void presetChanged (Preset&) override;

    std::shared_ptr<Preset> preset;
    const int columnGap = 2;
    SelectorButton selectorButton;
    juce::Label idLabel;
    juce::Label nameLabel;
    juce::Label authorLabel;
    // The id, name and author columns as the table header has them; the
    // owner sets them and lays the row out again.
    std::array<int, 3> columnWidths { 0, 0, 0 };
    juce::ListenerList<Listener> listeners;

private:
    void showSelection();

    JUCE_DECLARE_NON_COPYABLE (PresetComponent)
};
} // namespace vq
