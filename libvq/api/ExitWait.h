#pragma once

namespace vq
{
// A host that quits right after letting go of the library waits, at exit,
// for the library's message loop to end and for the request threads still
// winding down. Those are two waits in two exit handlers, run in whichever
// order they were registered; together they take at most this long.
constexpr int exitWaitMs = 5000;

// The milliseconds left of that one bound (0 once it has passed). The first
// call, made by whichever handler runs first, starts it.
int exitWaitLeftMs();
} // namespace vq
