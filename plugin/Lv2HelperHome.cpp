// Runs before the LV2 description writer's main(): the plug-in it loads
// keeps its folders under $HOME, which must be the build tree's, not the
// builder's, and it looks for factory content and libvq in the system's
// folders, where a copy the builder installed earlier (an older libvq, a
// build of another kind) has no business in what this build writes. Those
// copies are hidden from the writer where the machine allows it; where it
// does not, the writer runs as it always has.

#include "tests/support/HideInstalledCopies.h"

#include <cstdlib>
#include <string>

namespace
{
const bool homeReady = []
{
    std::string ignored;
    testsupport::hideInstalledCopies (ignored);

    ::setenv ("HOME", ZESTREL_LV2_HELPER_HOME, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");
    return true;
}();
} // namespace
