/*
 * Holds the out-of-line destructor, which places the class's vtable here.
 */
#include "dsp/DisplayChannel.h"

DisplayChannel::~DisplayChannel() = default;
