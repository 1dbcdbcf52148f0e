#pragma once

// The built libvq loaded as the plug-in loads it, with its four functions,
// signed in through a session in its data folder: for the benchmarks that
// run it against the test service. VQ_BENCH_LIBRARY_FOLDER (a folder with
// libvq.so.4) points them at another build, such as an older one.

#include "LibvqBenchSupport.h"
#include "libvq/api/VqDataDirectory.h"
#include "processor/VqLibraryBinding.h"
#include "tests/libvq/LibvqTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>

namespace libvqbench
{
inline juce::File builtLibraryFolder()
{
    const auto* chosen = std::getenv ("VQ_BENCH_LIBRARY_FOLDER");
    return juce::File (chosen != nullptr && *chosen != 0 ? chosen : VQ_LIBRARY_FOLDER);
}

struct SignedInLibvq
{
    SignedInLibvq()
    {
        // A session the library reads from its data folder when it starts.
        const auto session = vq::VqDataDirectory::get().getChildFile (".bench.session");
        session.getParentDirectory().createDirectory();
        session.replaceWithText (vqtest::sessionJson ("ada", "access-ada", vqtest::nowSeconds(), 24 * 3600));
        ::chmod (session.getFullPathName().toRawUTF8(), 0600);
    }

    bool isLoaded() const { return createApi != nullptr && releaseApi != nullptr && createServer != nullptr && releaseServer != nullptr; }

    VqLibraryBinding binding { builtLibraryFolder() };
    CreateApiFunction createApi = reinterpret_cast<CreateApiFunction> (binding.resolveSymbol ("CreateApi"));
    ReleaseApiFunction releaseApi = reinterpret_cast<ReleaseApiFunction> (binding.resolveSymbol ("ReleaseApi"));
    CreateServerFunction createServer = reinterpret_cast<CreateServerFunction> (binding.resolveSymbol ("CreateAssistantServer"));
    ReleaseServerFunction releaseServer = reinterpret_cast<ReleaseServerFunction> (binding.resolveSymbol ("ReleaseAssistantServer"));
};
} // namespace libvqbench
