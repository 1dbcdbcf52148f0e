#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the preset store needs of the processor that owns it, and nothing
// more: the state it saves and restores, the lock that guards it, the
// per-instance settings, the parameter changes, and where to tell the
// assistant. The store knows its processor only through this, so it builds
// and tests without one.
//
// The store keeps a reference from its construction on, which is while the
// processor itself is still being built: it calls nothing here before its
// initialise().
class PresetStoreHost
{
public:
    virtual ~PresetStoreHost() = default;

    // The product's name ("Zestrel"): it names the product's folders and its
    // factory content. Any thread.
    virtual juce::String getProductName() const = 0;

    // The recursive state lock. It guards the processor state and the store's
    // lists; the host's state save and restore hold it too.
    virtual juce::CriticalSection& getStateLock() = 0;

    // The processor state record, as a preset's "processor_state" holds it,
    // and its restore (global parameters kept when asked; a legacy record is
    // the older flat layout). Both take the state lock themselves.
    virtual juce::var getProcessorState() = 0;
    virtual void setProcessorState (const juce::var& state, bool keepGlobalParameters, bool legacyFormat) = 0;

    // A preset's MIDI bindings, as its "midi_mappings" holds them.
    virtual void setMidiMappings (const juce::var& mappings, bool fromPreset) = 0;

    // The per-instance property set, saved with the host's project.
    virtual juce::PropertySet& getSessionProperties() = 0;

    // Parameter changes reach `listener` on whatever thread made them, the
    // host's audio thread included.
    virtual void addParameterListener (juce::AudioProcessorListener* listener) = 0;
    virtual void removeParameterListener (juce::AudioProcessorListener* listener) = 0;

    // Whether the parameter names a global parameter, one that loading a
    // preset or switching a slot leaves alone. Any thread, the audio thread
    // included: neither locks nor allocates.
    virtual bool isGlobalParameter (const juce::String& parameterID) = 0;

    // The assistant's hook: a preset (never the default one) was applied.
    virtual void presetApplied (const juce::String& presetName) = 0;
};
