#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ManagedOpenGLRenderer;

// The layer below every product processor that tells an editor whether it
// should draw with OpenGL. The renderer of an open editor registers itself
// in `renderer` once it has attached its context and clears it again when
// it goes, so pages can reach it without owning it.
class ManagedOpenGLProcessor : public juce::AudioProcessor
{
public:
    explicit ManagedOpenGLProcessor (const BusesProperties& buses);
    ~ManagedOpenGLProcessor() override;

    virtual bool isOpenGLEnabled();

    // Non-owning; null while no editor draws with OpenGL. Set and cleared on
    // the message thread only.
    ManagedOpenGLRenderer* renderer = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManagedOpenGLProcessor)
};
