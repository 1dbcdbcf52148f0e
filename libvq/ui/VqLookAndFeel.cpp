#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
VqLookAndFeel::VqLookAndFeel() = default;
VqLookAndFeel::~VqLookAndFeel() = default;
} // namespace vq
