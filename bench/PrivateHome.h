#pragma once

#include "tests/support/PrivateHome.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// A private HOME for benchmarks of libvq, which looks for its session and
// settings there; removed when the benchmark ends.
struct PrivateHome
{
    PrivateHome()
    {
        std::string pattern = "/tmp/libvq-bench-home-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = juce::File (pattern);
        testsupport::usePrivateHome (folder);
    }

    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder;
};
