#pragma once

#include "ui/editor/ScalableMultiPageOpenGLEditor.h"

// The editor layer of a product: the shell over the product's own
// processor type.
template <typename ProcessorType>
class CorvellAudioProcessorEditor : public ScalableMultiPageOpenGLEditor
{
public:
    explicit CorvellAudioProcessorEditor (ProcessorType& processorToEdit)
        : ScalableMultiPageOpenGLEditor (processorToEdit)
    {
    }
};
