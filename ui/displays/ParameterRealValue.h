#pragma once

class CorvellParameter;

// Sets a parameter from a value in its own units (Hz, dB), converted to
// 0..1 through the parameter's range and clamped there. With `notifyHost`
// the host and the listeners hear of it; the caller owns the gesture around
// it. A null parameter is ignored.
void setParameterRealValue (CorvellParameter* parameter, bool notifyHost, float realValue);
