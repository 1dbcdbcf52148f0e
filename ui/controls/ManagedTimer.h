#pragma once

class ManagedTimerSource;

// The periodic work of a control or display, ticked by the editor's one
// ManagedTimerSource instead of a system timer of its own. Registered from
// construction to destruction; a null source means never ticked.
class ManagedTimer
{
public:
    explicit ManagedTimer (ManagedTimerSource* source);
    virtual ~ManagedTimer();

    // Called once per tick of the source, on the message thread.
    virtual void managedTimerCallback() = 0;

    ManagedTimerSource* const source;

    ManagedTimer (const ManagedTimer&) = delete;
    ManagedTimer& operator= (const ManagedTimer&) = delete;
};
