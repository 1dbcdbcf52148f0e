/*
 * Defines the converter interface's destructor out of line.
 */
#include "dsp/StreamingFFTSRCBase.h"

// The class's key function, so its vtable is emitted here.
StreamingFFTSRCBase::~StreamingFFTSRCBase() = default;
