/*
 * Passes the bus layout to JUCE and supplies the default OpenGL answer.
 */
#include "processor/ManagedOpenGLProcessor.h"

ManagedOpenGLProcessor::ManagedOpenGLProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses)
{
}

ManagedOpenGLProcessor::~ManagedOpenGLProcessor() = default;

bool ManagedOpenGLProcessor::isOpenGLEnabled()
{
    // Off unless a subclass overrides this.
    return false;
}
