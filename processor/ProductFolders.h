#pragma once

// The product folders moved to platform/, where the preset store can reach
// them too. Kept so that sources not yet pointed there still build.
#include "platform/ProductFolders.h"
