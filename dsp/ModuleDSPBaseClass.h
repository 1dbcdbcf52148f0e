#pragma once

// Root of the gain-computer modules. The one hook does nothing by default
// and no module of this product overrides it; it is where a host of
// modules could give one idle time outside the audio path.
class ModuleDSPBaseClass
{
public:
    virtual void idle() {}
    virtual ~ModuleDSPBaseClass() = default;
};
