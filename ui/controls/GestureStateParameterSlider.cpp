/*
 * Overrides the slider's drag hooks to open and close the parameter's change gesture, with
 * gestureOpen deciding whether a call goes through.
 */
#include "ui/controls/GestureStateParameterSlider.h"

#include "processor/parameters/CorvellParameter.h"

GestureStateParameterSlider::GestureStateParameterSlider (CorvellParameter* boundParameter, ManagedTimerSource* timerSource)
    : ParameterSlider (boundParameter, timerSource)
{
}

GestureStateParameterSlider::~GestureStateParameterSlider()
{
    // Named with its class because a destructor does not dispatch to overrides further down.
    GestureStateParameterSlider::stoppedDragging();
}

void GestureStateParameterSlider::startedDragging()
{
    if (gestureOpen)
        return;

    parameter->beginChangeGesture();
    gestureOpen = true;
}

void GestureStateParameterSlider::stoppedDragging()
{
    if (! gestureOpen)
        return;

    parameter->endChangeGesture();
    gestureOpen = false;
}
