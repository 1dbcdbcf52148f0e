#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace vq
{
// One of the host's presets as the dataset builder lists it. Shared between
// the content model's list, the run's list of presets to generate and the
// table's rows; the rows follow `selected` through the listener.
class Preset
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetChanged (Preset& preset) = 0;
    };

    // Stores the flag and tells the listeners, only when it changes.
    void setSelected (bool shouldBeSelected);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // The text the host knows the preset by, handed back to load it.
    juce::String id;
    juce::String name;
    juce::String author;
    juce::String category;
    juce::StringArray tags;
    bool selected = false;
    juce::ListenerList<Listener> listeners;
};
} // namespace vq
