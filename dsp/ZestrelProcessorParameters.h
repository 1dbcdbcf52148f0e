#pragma once

#include "dsp/AudioEffect.h"
#include "dsp/DspMeters.h"
#include "dsp/DspParameters.h"

namespace crv::Zestrel
{
template <int NumChannels>
class ProcessorParameters;

// The product's kind of parameter set: what the product's effect node talks
// to. The processor and the effect node share one through shared pointers.
template <>
class ProcessorParameters<2> : public AudioEffect<float, DspParameters<2>, DspMeters<2>, 2, 1>::ProcessorParameters
{
public:
    ~ProcessorParameters() override = default;
};
} // namespace crv::Zestrel
