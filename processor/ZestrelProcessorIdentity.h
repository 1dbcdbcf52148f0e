#pragma once

#include "processor/ProductIdentity.h"
#include "processor/ZestrelVersion.h"

// Zestrel's constants, handed to the common processor. The plug-in id is
// what its state records and preset files carry; the version comes from
// the project's (see ZestrelVersion.h).
inline constexpr ProductIdentity zestrelIdentity { "Zestrel", "zstl", ZestrelVersion::text };
