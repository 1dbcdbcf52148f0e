// The one function every plug-in format wrapper calls to make an instance.
// The processor knows nothing of its editor; the plug-in wires it in here.

#include "processor/ZestrelProcessor.h"
#include "ui/editor/ZestrelEditorFactory.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ZestrelProcessor::setEditorFactory (&createZestrelEditor);
    return new ZestrelProcessor();
}
