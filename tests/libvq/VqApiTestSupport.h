#pragma once

// The library's C functions, linked in from the static core: the same code
// the shared library exports.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/VqApi.h"

extern "C"
{
void GetVqAbiVersionRange (int* minOut, int* maxOut);
vq::VqApi* CreateApi (const vq::ApiConfig* config, int abiVersion);
void ReleaseApi (vq::VqApi* api);
}

namespace vqtest
{
// ReleaseApi, then the wait for the requests it cancelled to come back:
// the release does not wait for them, and a test that looks at what was
// called afterwards, or ends its program, must find them done. Their
// completions are then queued on the message thread.
inline void releaseApiAndItsRequests (vq::VqApi* api)
{
    ReleaseApi (api);
    vq::RequestScheduler::waitForRetiredWorkers (30000);
}
} // namespace vqtest
