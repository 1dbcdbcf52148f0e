#pragma once

// The library's C functions, linked in from the static core: the same code
// the shared library exports.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/VqApi.h"

extern "C"
{
void GetVqAbiVersionRange (int* minOut, int* maxOut);
vq::VqApi* CreateApi (const vq::ApiConfig* config, int abiVersion);
void ReleaseApi (vq::VqApi* api);
}
