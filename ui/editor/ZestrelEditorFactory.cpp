/*
 * Creates the editor with a plain new and hands it over.
 */
#include "ui/editor/ZestrelEditorFactory.h"

#include "ui/editor/ZestrelEditor.h"

juce::AudioProcessorEditor* createZestrelEditor (ZestrelProcessor& processor)
{
    return new ZestrelEditor (processor);
}
