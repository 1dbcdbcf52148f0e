#include "support/MachineIsolation.h"

// Compiled into each program that loads the built plug-in or starts the
// Standalone program: the copies installed on the machine are hidden from it.
namespace
{
[[maybe_unused]] const bool hidesInstalledCopies = testsupport::loadsBuiltBinaries();
}
