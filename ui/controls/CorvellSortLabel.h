#pragma once

#include "ui/controls/CorvellLabel.h"

// One column title of the preset library's results table: an icon, the
// title and a sort arrow. Without a title it shows only the icon, filled
// while the column is sorted.
class CorvellSortLabel : public CorvellLabel
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sortLabelClicked (CorvellSortLabel&) = 0;
        virtual void sortLabelIconClicked (CorvellSortLabel&) = 0;
    };

    // Like every label it takes no clicks; an owner that wants them turns
    // click interception on and registers a listener.
    CorvellSortLabel (const juce::String& name, const juce::String& text, const juce::Path& icon,
                      CorvellParameterFloat* uiScale);
    ~CorvellSortLabel() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    // With a title, a square at the left end inset by 4; without one, a
    // centred square the height of the label.
    juce::Rectangle<int> getIconArea() const;

    // The arrow for the current sort state (empty when there is none).
    juce::Path getArrow();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Path icon;

    // `icon` fitted into the icon area by the last layout.
    juce::Path fittedIcon;

    // 0 no arrow, 1 ascending (pointing up), 2 descending (pointing down);
    // the owner sets it and repaints.
    int sortState = 0;

private:
    juce::ListenerList<Listener> listeners;
};
