#pragma once

#include "ui/controls/ParameterSlider.h"

// A parameter slider that holds at most one host gesture open, so an owner
// that drives the gestures itself (the Radar, for three parameters at once)
// can open and close them freely: a second begin and an end without a begin
// do nothing.
class GestureStateParameterSlider : public ParameterSlider
{
public:
    GestureStateParameterSlider (CorvellParameter* parameter, ManagedTimerSource* timerSource);

    // Closes a gesture still open, so a host never keeps one open after
    // the editor went away in the middle of a drag.
    ~GestureStateParameterSlider() override;

    void startedDragging() override;
    void stoppedDragging() override;

    bool gestureOpen = false;
};
