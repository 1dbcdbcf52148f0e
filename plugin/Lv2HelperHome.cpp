// Runs before the LV2 description writer's main(): the plug-in it loads
// keeps its folders under $HOME, which must be the build tree's, not the
// builder's.

#include <cstdlib>

namespace
{
const bool homeReady = []
{
    ::setenv ("HOME", ZESTREL_LV2_HELPER_HOME, 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    ::unsetenv ("XDG_MUSIC_DIR");
    return true;
}();
} // namespace
