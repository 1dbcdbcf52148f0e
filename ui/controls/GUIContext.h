#pragma once

class CorvellParameterBool;
class CorvellParameterFloat;
class ManagedTimerSource;
class MidiMappingHolder;
class ModulationGUIComponent;
class ZestrelProcessor;

namespace juce
{
class CriticalSection;
}

// What the main page hands to every control and display it builds: eight
// non-owning pointers, filled once when the page is made and never changed.
// The page owns the record and outlives everything built from it.
//
// It lives with the controls, the lowest user-interface layer that reads
// it, so that controls and displays need nothing of the editor's pages;
// every type here is only named, never used.
class GUIContext
{
public:
    ZestrelProcessor* processor = nullptr;
    // The editor's timer source; null means the controls are never ticked.
    ManagedTimerSource* timerSource = nullptr;
    // The main page's lock, which reaches the displays' source lists.
    juce::CriticalSection* lock = nullptr;
    CorvellParameterBool* showMeters = nullptr;
    CorvellParameterFloat* meterBrightness = nullptr;
    // Null means scale 1.
    CorvellParameterFloat* uiScale = nullptr;
    ModulationGUIComponent* page = nullptr;
    // The processor's MIDI bindings, which controls arm for learning.
    MidiMappingHolder* midiLearn = nullptr;
};
