#include "ui/displays/ParameterRealValue.h"

#include "processor/parameters/CorvellParameter.h"

void setParameterRealValue (CorvellParameter* parameter, bool notifyHost, float realValue)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();

    // A range of one value would divide by zero; its only value is 0.
    const float normalised = range.end > range.start ? range.convertTo0to1 (realValue) : 0.0f;

    if (notifyHost)
        parameter->setValueNotifyingHost (normalised);
    else
        parameter->setValue (normalised);
}
