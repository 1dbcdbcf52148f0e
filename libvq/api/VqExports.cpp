// The library's C interface: the only symbols it exports (see exports.map).
// No exception may leave these functions, since their caller is C: an
// exception unwinding into a host would end it.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/VqApi.h"

#include <cxxabi.h>

#define VQ_EXPORT extern "C" __attribute__ ((visibility ("default")))

VQ_EXPORT void GetVqAbiVersionRange (int* minOut, int* maxOut)
{
    if (minOut != nullptr)
        *minOut = vq::VqApi::minAbiVersion;

    if (maxOut != nullptr)
        *maxOut = vq::VqApi::maxAbiVersion;
}

VQ_EXPORT vq::VqApi* CreateApi (const vq::ApiConfig* config, int abiVersion)
{
    try
    {
        return vq::VqApi::create (config, abiVersion);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        return nullptr;
    }
}

VQ_EXPORT void ReleaseApi (vq::VqApi* api)
{
    try
    {
        vq::VqApi::release (api);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
    }
}
