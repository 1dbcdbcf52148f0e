#pragma once

#include "ui/controls/CorvellClosedPathButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CorvellParameterFloat;
class Preset;

// One row of the preset library's results: the favourite heart and the
// preset's name, category, author and bank in the table's columns. A click
// on the row loads its preset, a click on the heart marks it as a
// favourite; the page decides (through its listener).
//
// The results list keeps rows only for what shows and gives a row another
// preset as the list scrolls (`showPreset`); what a row shows always comes
// from the preset it was last given.
class CorvellPresetComponent : public juce::Component,
                               public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetComponentClicked (CorvellPresetComponent&) = 0;
        virtual void presetComponentFavoriteClicked (CorvellPresetComponent&) = 0;
    };

    // A text column: one line in the row's font, shortened with an
    // ellipsis; a placeholder ("no category", ...) in italics at half alpha.
    class PresetLabel : public juce::Label
    {
    public:
        explicit PresetLabel (CorvellParameterFloat* uiScale);
        ~PresetLabel() override;

        void paint (juce::Graphics&) override;

        CorvellParameterFloat* const uiScale;
        bool italic = false;
    };

    explicit CorvellPresetComponent (CorvellParameterFloat* uiScale);
    ~CorvellPresetComponent() override;

    // Shows a preset: its file name, and its category, author and bank or
    // the placeholders for the missing ones. `bankName` is empty for a
    // preset in the preset root itself.
    void showPreset (std::shared_ptr<Preset> preset, const juce::String& bankName);

    // Copies the five column widths (unscaled units) and lays the row out.
    void setColumnWidths (const std::vector<int>& widths);

    // The current preset's look: accent text, full alpha.
    void setSelected (bool selected);

    void addListener (Listener*);
    void removeListener (Listener*);

    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    std::shared_ptr<Preset> preset;
    juce::String bankName;
    CorvellParameterFloat* const uiScale;
    bool selected = false;
    CorvellClosedPathButton favouriteButton;
    PresetLabel nameLabel;
    PresetLabel categoryLabel;
    PresetLabel authorLabel;
    PresetLabel bankLabel;
    std::vector<int> columnWidths;

private:
    void applySelectedLook();

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (CorvellPresetComponent)
};
