#pragma once

namespace juce
{
class AudioProcessorEditor;
}

class ZestrelProcessor;

// What the plug-in's entry point installs as the processor's editor
// factory: a new ZestrelEditor, owned by the caller.
juce::AudioProcessorEditor* createZestrelEditor (ZestrelProcessor& processor);
