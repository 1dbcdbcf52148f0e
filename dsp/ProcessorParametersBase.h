#pragma once

namespace crv
{
// Root of every effect's parameter set. It only fixes ownership: a set is
// held through shared pointers by the processor and by the effect node, and
// is destroyed through this base. The parameter objects it points at belong
// to the processor, never to the set.
class ProcessorParametersBase
{
public:
    ProcessorParametersBase() = default;
    ProcessorParametersBase (const ProcessorParametersBase&) = delete;
    ProcessorParametersBase& operator= (const ProcessorParametersBase&) = delete;
    virtual ~ProcessorParametersBase() = default;
};
} // namespace crv
