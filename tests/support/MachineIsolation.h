#pragma once

#include "support/HideInstalledCopies.h"

#include <juce_core/juce_core.h>

// Keeps a test program away from what is installed on the machine and from
// the user's own folders, whatever a user or a developer has installed:
// the factory content in the system's shared data folder, an installed
// libvq, and the real home with its Music folder, ~/.config, ~/.vst3 and
// ~/.lv2. test_main calls isolateFromTheMachine before anything else runs.
namespace testsupport
{
// Called from a static initialiser by a program that loads the built
// plug-in or starts the Standalone program: that code has its own folder
// rules, which no override of this process reaches, so the installed
// folders themselves are hidden from the program (see below).
bool loadsBuiltBinaries();

// Everything test_main needs before a test runs:
// - HOME is a fresh private folder, removed at exit, unless a test helper
//   has already made one in a static initialiser;
// - the system's folders (shared data, libraries) lie in an empty private
//   root, also when a test sets a folder override back to the system's;
// - for a program that loads built binaries, the installed factory content
//   and libvq are covered in a mount namespace of its own.
// False, with the reason in `whyNot`, when the program cannot be kept away
// from installed content; it must not run then.
bool isolateFromTheMachine (juce::String& whyNot);

// The HOME the process was started with, read back from /proc.
juce::String homeAtStart();
} // namespace testsupport
