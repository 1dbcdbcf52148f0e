#pragma once

#include <juce_core/juce_core.h>

// The window manager hints of X windows, read through a connection of the
// test's own, as a window manager would read them. Xlib stays in the .cpp.
namespace xstate
{
// Makes these atoms exist on the server. JUCE sets only hints whose atoms
// exist already, and without a window manager nobody else makes them: call
// this before JUCE opens its display. The connection stays open for the
// process, so that the server keeps them.
bool internAtoms (const juce::StringArray& names);

// The names of the atoms in the window's _NET_WM_STATE; empty when it has
// none or the server cannot be reached.
juce::StringArray windowStateOf (unsigned long window);
} // namespace xstate
